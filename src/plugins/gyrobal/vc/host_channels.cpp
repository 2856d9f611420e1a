/*
 * Reads the host's channel buffers for the control. The values come either from the newest sample,
 * while the host acquires unfrozen, or from the sample at the start of a one-second draw window
 * around the display position. Positions are (block, offset) pairs, converted to flat sample
 * numbers as block × blockSize + offset. Every public reader catches host exceptions and answers
 * 0, an empty string or false instead.
 */
#include "host_channels.hpp"

#include <cmath>

namespace gyrobal::vc {
namespace {

// Holds a frozen channel's buffer still during a search and lets it go on every path.
class BufferHold {
 public:
  // Locks the buffer only when `hold` is true. The destructor unlocks it on every path and
  // swallows a failing unlock, since a destructor must not throw.
  BufferHold(const host::IChannel& channel, bool hold)
      : channel_(hold ? const_cast<host::IChannel*>(&channel) : nullptr) {
    if (channel_) channel_->LockData(-1);
  }
  ~BufferHold() {
    if (channel_) {
      try {
        channel_->LockData(0);
      } catch (...) {
      }
    }
  }
  BufferHold(const BufferHold&) = delete;
  BufferHold& operator=(const BufferHold&) = delete;

 private:
  host::IChannel* channel_;
};

// With a block size of 100, block 5 offset 20 is sample 520.
std::int64_t Sample(const host::BlockPosition& p, std::int64_t block) {
  return p.block * block + p.offset;
}

}  // namespace

std::array<std::int32_t, 4> DrawWindow(const host::IData& data) {
  const std::int64_t a = data.BlockSize();
  const double rate = data.SampleRate();
  // The `!(rate > 0)` form also rejects a NaN rate.
  if (a <= 0 || !(rate > 0) || !std::isfinite(rate)) return {0, 0, 0, 0};
  const std::int64_t p = Sample(data.DisplayPosition(), a);
  const std::int64_t lo = Sample(data.FirstPosition(), a);
  const std::int64_t hi = Sample(data.LastPosition(), a);
  // w is one second of samples at the sample rate.
  const std::int64_t w = std::llround(rate * 1.0);
  // The window is centred on the display position and then shifted back inside [lo, hi]. Rate
  // 1000, block 100, position 520, lo 0, hi 10000: start is clamped from −480 to 0, end is 1000,
  // giving (0, 0, 10, 0). When less than w samples exist, start stays at lo and end at hi, so the
  // window is shorter.
  std::int64_t start = p - w / 2;
  if (start < lo) start = lo;
  std::int64_t end = start + w;
  if (end > hi) end = hi;
  start = end - w;
  if (start < lo) start = lo;
  return {static_cast<std::int32_t>(start / a), static_cast<std::int32_t>(start % a),
          static_cast<std::int32_t>(end / a), static_cast<std::int32_t>(end % a)};
}

std::int32_t FindSampleAtTime(const host::IChannel& channel, double target) {
  const std::int64_t size = channel.BufferSize();
  const std::int64_t count = std::min<std::int64_t>(channel.SampleCount(), size);
  if (size <= 0 || count <= 0) return -1;
  // The double modulo keeps the index non-negative. Size 8, write 3, count 8: (−5 % 8 + 8) % 8 =
  // 3, so sample 0 in time order is at index 3 and sample 5 at index 0.
  const std::int64_t oldest = ((channel.WritePosition() - count) % size + size) % size;
  auto at = [&](std::int64_t k) { return static_cast<std::int32_t>((oldest + k) % size); };
  std::int64_t lo = 0, hi = count;  // the answer lies in [lo, hi]; hi = none
  // Lower-bound search. lo ends at the first k whose time is at least target, or at count when
  // every time is earlier.
  while (lo < hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (channel.TimeAt(at(mid)) >= target) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return lo < count ? at(lo) : -1;
}

void HostChannels::SetHost(std::shared_ptr<host::IApp> app,
                           std::shared_ptr<host::IVCContext> context) {
  app_ = std::move(app);
  context_ = std::move(context);
}

// Answers null without a context, without a channel list, or for an index outside [0, Count).
std::shared_ptr<host::IChannel> HostChannels::Channel(int index) const {
  if (!context_) return nullptr;
  auto list = context_->Channels();
  if (!list || index < 0 || index >= list->Count()) return nullptr;
  return list->Item(index);
}

int HostChannels::Count() const {
  try {
    auto list = context_ ? context_->Channels() : nullptr;
    return list ? list->Count() : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string HostChannels::Unit(int index) const {
  try {
    auto channel = Channel(index);
    return channel ? channel->Unit() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

std::string HostChannels::Name(int index) const {
  try {
    auto channel = Channel(index);
    return channel ? channel->Name() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

bool HostChannels::Acquiring() const {
  try {
    auto data = app_ ? app_->Data() : nullptr;
    return data && data->Acquiring();
  } catch (const std::exception&) {
    return false;
  }
}

double HostChannels::Value(int index) const { return Read(index, false); }
double HostChannels::NewestSampleTime() const { return Read(0, true); }

double HostChannels::Read(int index, bool time) const {
  try {
    auto channel = Channel(index);
    auto data = app_ ? app_->Data() : nullptr;
    if (!channel || !data) return 0;
    const bool frozen = data->Frozen();
    // Live case: the newest sample sits just before the write position, which wraps to size − 1
    // when the write position is 0.
    if (data->Acquiring() && !frozen) {
      const std::int32_t size = channel->BufferSize();
      if (size <= 0 || channel->SampleCount() <= 0) return 0;
      std::int32_t i = channel->WritePosition() - 1;
      if (i < 0) i += size;
      return time ? channel->TimeAt(i) : channel->ValueAt(i);
    }
    const auto window = DrawWindow(*data);
    const std::int64_t block = data->BlockSize();
    const double rate = data->SampleRate();
    if (block <= 0 || !(rate > 0)) return 0;
    // Otherwise the target is the time of the draw window's first sample, in seconds. Block 10,
    // offset 20, block size 100 at 1000 Hz gives 1.02 s.
    const double target = static_cast<double>(window[0] * block + window[1]) / rate;
    // The buffer is held only while the host is frozen, across both the search and the read that
    // follows it.
    BufferHold hold(*channel, frozen);
    const std::int32_t i = FindSampleAtTime(*channel, target);
    if (i < 0) return 0;
    return time ? channel->TimeAt(i) : channel->ValueAt(i);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace gyrobal::vc
