// The host's start and stop triggers: watches the channels their conditions name and reports
// every value at which a condition fires. docs/simhost.md lists the condition kinds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "host/app.hpp"

namespace simhost {

class ChannelStore;

// Condition kinds this host evaluates (ITriggerCondition::Kind); other kinds never fire.
inline constexpr std::int32_t kConditionRises = 0;   // previous < level ≤ value
inline constexpr std::int32_t kConditionFalls = 1;   // previous > level ≥ value
inline constexpr std::int32_t kConditionCrosses = 2; // either of the two
inline constexpr std::int32_t kConditionReaches = 6; // value ≥ level, previous below or none

struct TriggerFiring {
  std::int32_t trigger = 0;    // 0 the start trigger, 1 the stop trigger
  std::int32_t list = 0;       // condition list 0 or 1
  std::int32_t condition = 0;  // index in that list
  std::int64_t position = 0;   // run sample at which the value arrived
};

// True when a condition of `kind` fires for `value` after `previous` (none: the run's first).
bool ConditionFires(std::int32_t kind, double level, std::optional<double> previous, double value);

class ConditionMonitor {
 public:
  // A new run: every condition starts without a previous value.
  void Reset() { watched_.clear(); }
  // Examines what the run's chunk [first, first + count) added to the condition channels and
  // returns the firings ordered by position (start before stop, then list and condition order).
  std::vector<TriggerFiring> Scan(const host::ITrigger& trigger, const ChannelStore& store,
                                  std::int64_t first, std::int32_t count, double sampleRate);

 private:
  struct Watch {
    std::weak_ptr<host::ITriggerCondition> condition;
    const void* channel = nullptr;
    std::int64_t next = 0;  // next value of the channel to examine
    std::optional<double> previous;
  };
  std::map<const void*, Watch> watched_;
};

}  // namespace simhost
