// Finds the triggers of triggered blocks: rising edges of one channel through a level. After a
// trigger the detector re-arms only once that trigger's block is complete.
#pragma once

#include <cstdint>
#include <vector>

#include "simhost/sample_history.hpp"

namespace simhost {

struct TriggerWindow {
  std::int32_t preSamples = 0;  // samples of the block before the trigger sample
  std::int32_t total = 0;       // samples per block
};

class TriggerDetector {
 public:
  void Configure(TriggerWindow window, float level);
  // Forgets all triggers and starts looking again at sample `from`.
  void Reset(std::int64_t from);
  // Examines the samples of `history` not yet seen.
  void Scan(const SampleHistory& history);

  const TriggerWindow& Window() const { return window_; }
  float Level() const { return level_; }
  bool Active() const { return window_.total > 0; }
  // Trigger sample indexes in ascending order.
  const std::vector<std::int64_t>& Triggers() const { return triggers_; }

 private:
  TriggerWindow window_;
  float level_ = 0;
  std::int64_t scanned_ = 0;  // next sample to examine
  std::int64_t armedFrom_ = 0;
  bool havePrevious_ = false;
  float previous_ = 0;
  std::vector<std::int64_t> triggers_;
};

}  // namespace simhost
