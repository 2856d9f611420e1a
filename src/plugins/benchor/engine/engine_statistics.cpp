// The outputs' values: the newest sample (Actual) or a statistic over a window of cycles.
#include <algorithm>

#include "engine/benchor_engine.hpp"
#include "engine/engine_state.hpp"
#include "engine/statistics.hpp"

namespace benchor {

// The newest sample becomes the value; a channel with no samples yet (a negative newest index)
// keeps the previous value, just as an unbound output does.
void BenchorEngine::ComputeActual(ChannelOut& out) const {
  if (!out.channel) return;  // an unbound output keeps its value
  const std::int32_t newest = NewestIndex(*out.channel);
  if (newest >= 0) out.value = out.channel->ValueAt(newest);
}

// Non-Actual outputs gather their samples into `scratch` according to the output's mode and then
// reduce them with the output's statistic type; mode 0 gathers N samples by ring index from the
// window end, mode 2 by the channel's own sample times, and every other mode by times derived from
// the sample rate.
void BenchorEngine::ComputeStatistic(ChannelOut& out, const StatWindow& window) const {
  if (!out.channel) return;
  if (out.type == kActual) {
    ComputeActual(out);
    return;
  }
  const host::IChannel& channel = *out.channel;
  switch (out.mode) {
    case 0:
      GatherByIndex(channel, window.endIndex, cycles_, out.scratch);
      break;
    case 2:
      GatherByTime(
          channel, window.startTime, window.endTime,
          [&channel](std::int32_t index, std::int32_t) { return channel.TimeAt(index); },
          out.scratch);
      break;
    default: {
      const auto data = app_->Data();
      const host::BlockPosition position = data->CurrentPosition();
      // Acquired samples come from the block position, e.g. block 3 of size 1000 at offset 250
      // gives 3250; `written` takes the larger of that and the channel's sample count.
      const std::int64_t acquired =
          static_cast<std::int64_t>(position.block) * data->BlockSize() + position.offset;
      const std::int64_t written = std::max<std::int64_t>(acquired, channel.SampleCount());
      GatherByTime(channel, window.startTime, window.endTime,
                   SynchronousSampleTime{written, data->SampleRate()}, out.scratch);
      break;
    }
  }
  out.value = Summarize(out.scratch, out.type);
}

double BenchorEngine::CycleValue() const {
  // With no cycle-count channel, or one without samples, the cycle value is 0.
  if (!cycleChannel_) return 0;
  const std::int32_t newest = NewestIndex(*cycleChannel_);
  return newest < 0 ? 0 : cycleChannel_->ValueAt(newest);
}

}  // namespace benchor
