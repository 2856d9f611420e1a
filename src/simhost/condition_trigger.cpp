/*
 * Evaluates the start and stop trigger conditions one chunk at a time. ConditionFires decides, for
 * a single value, whether a condition kind fires given the previous value. ConditionMonitor::Scan
 * walks both triggers, both condition lists of each, and the first channel of each condition. For
 * every condition it keeps a Watch holding the next history index to examine and the last value
 * seen, so a crossing split across two chunks is still detected. Watches are keyed by the
 * condition object's address and rebuilt on every scan, so Reset, or a condition no longer listed,
 * drops that condition's state.
 */
#include "simhost/condition_trigger.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "simhost/channel.hpp"
#include "simhost/channel_store.hpp"

namespace simhost {

// Rises and falls need a previous value, so the run's first value never fires them. With level 5,
// going from 4 to 5 rises, but going from 5 to 6 does not, because the previous value must lie
// strictly below the level. Reaches fires on a first value at or above the level even when there
// is no previous value.
bool ConditionFires(std::int32_t kind, double level, std::optional<double> previous, double value) {
  const bool rises = previous && *previous < level && value >= level;
  const bool falls = previous && *previous > level && value <= level;
  switch (kind) {
    case kConditionRises:
      return rises;
    case kConditionFalls:
      return falls;
    case kConditionCrosses:
      return rises || falls;
    case kConditionReaches:
      return value >= level && (!previous || *previous < level);
    default:
      return false;
  }
}

std::vector<TriggerFiring> ConditionMonitor::Scan(const host::ITrigger& trigger,
                                                  const ChannelStore& store, std::int64_t first,
                                                  std::int32_t count, double sampleRate) {
  std::vector<TriggerFiring> fired;
  // Gathers the watches of the conditions found in this scan; it replaces watched_ at the end.
  std::map<const void*, Watch> seen;
  const std::int64_t end = first + count;
  for (std::int32_t t = 0; t < 2; ++t) {
    const auto event = t == 0 ? trigger.StartTrigger() : trigger.StopTrigger();
    if (!event) continue;
    for (std::int32_t l = 0; l < 2; ++l) {
      const auto list = event->Conditions(l);
      for (std::int32_t i = 0; list && i < list->Count(); ++i) {
        const auto condition = list->Item(i);
        const auto channels = condition->Channels();
        if (!channels || channels->Count() == 0) continue;
        // Only the first channel of a condition is watched, and only if it is this host's Channel
        // type and still in the store; other conditions are skipped without state.
        auto channel = std::dynamic_pointer_cast<Channel>(channels->Item(0));
        if (!channel || !store.Find(channel->Key())) continue;
        auto it = watched_.find(condition.get());
        Watch watch;
        // The expired check means that a new condition allocated at a deleted one's address starts
        // fresh instead of inheriting the old state.
        if (it != watched_.end() && it->second.channel == channel.get() &&
            !it->second.condition.expired()) {
          watch = it->second;
        } else {
          // A condition seen for the first time starts with what this chunk added.
          watch.condition = condition;
          watch.channel = channel.get();
          // A synchronous channel is indexed by run sample, so it starts at the chunk's first
          // sample. An asynchronous one must first be located by the times of its values.
          watch.next = channel->IsAsync() ? -1 : first;  // -1: resolved below
        }
        const SampleHistory& h = channel->History();
        const std::int32_t kind = condition->Kind();
        const double level = condition->Level();
        auto report = [&](std::int64_t position) {
          fired.push_back(TriggerFiring{t, l, i, position});
        };
        if (channel->IsAsync()) {
          if (watch.next < 0) {
            // Values added before this chunk are not examined; those of this chunk are.
            std::int64_t from = h.End();
            // Walks back from the newest value while its time, rounded to a run sample, is at or
            // after first. At 1000 S/s with first 2000, a time of 2.0004 s maps to 2000 and is
            // kept, while 1.999 s maps to 1999 and stops the walk.
            while (from > h.Begin()) {
              // The history is a ring, so a value's slot is its index modulo the capacity.
              const double time = channel->TimeAt(static_cast<std::int32_t>((from - 1) % h.Capacity()));
              if (std::llround(time * sampleRate) < first) break;
              --from;
            }
            watch.next = from;
          }
          // The max with Begin skips values the ring has already overwritten since the last scan.
          for (std::int64_t k = std::max(watch.next, h.Begin()); k < h.End(); ++k) {
            const double value = h.At(k);
            const double time = channel->TimeAt(static_cast<std::int32_t>(k % h.Capacity()));
            if (ConditionFires(kind, level, watch.previous, value)) {
              // Clamping places every firing inside the chunk, even when the value's time rounds
              // to a sample before first or past end - 1.
              report(std::clamp<std::int64_t>(std::llround(time * sampleRate), first, end - 1));
            }
            watch.previous = value;
          }
          watch.next = h.End();
        } else {
          for (std::int64_t k = std::max({watch.next, h.Begin(), first}); k < std::min(end, h.End());
               ++k) {
            const double value = h.At(k);
            if (ConditionFires(kind, level, watch.previous, value)) report(k);
            watch.previous = value;
          }
          watch.next = end;
        }
        seen[condition.get()] = watch;
      }
    }
  }
  watched_ = std::move(seen);  // conditions deleted since the last chunk are forgotten
  // Sorts by position, then with the start trigger before the stop trigger. The sort is stable, so
  // ties keep the list, condition and value order in which they were pushed.
  std::stable_sort(fired.begin(), fired.end(), [](const TriggerFiring& a, const TriggerFiring& b) {
    return std::tie(a.position, a.trigger) < std::tie(b.position, b.trigger);
  });
  return fired;
}

}  // namespace simhost
