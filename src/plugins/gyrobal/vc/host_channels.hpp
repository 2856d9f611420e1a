// The control's channels as the host gives them: the channels assigned to the display, read
// live (the newest sample) while the host acquires unfrozen, otherwise at the display time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/app.hpp"
#include "host/visual_control.hpp"
#include "plot_state.hpp"

namespace gyrobal::vc {

// The samples a display draws, (start block, start offset, end block, end offset): one second
// of samples around the display position, kept within the data. A block size of 0 or less, or
// no sample rate, gives the empty window (0, 0, 0, 0).
std::array<std::int32_t, 4> DrawWindow(const host::IData& data);

// Index of the first sample, in time order from the oldest one held, whose time is at least
// `target`; −1 when there is none. The ring may have wrapped: sample k in time order sits at
// (WritePosition − SampleCount + k) mod BufferSize. Time stamps rise in time order, so the
// search halves the range.
std::int32_t FindSampleAtTime(const host::IChannel& channel, double target);

class HostChannels : public ControlChannels {
 public:
  void SetHost(std::shared_ptr<host::IApp> app, std::shared_ptr<host::IVCContext> context);

  int Count() const override;
  double Value(int index) const override;
  std::string Unit(int index) const override;
  std::string Name(int index) const override;
  double NewestSampleTime() const override;
  bool Acquiring() const override;

 private:
  std::shared_ptr<host::IChannel> Channel(int index) const;
  // Reads `channel` live or at the display time; `time` picks TimeAt instead of ValueAt.
  double Read(int index, bool time) const;

  std::shared_ptr<host::IApp> app_;
  std::shared_ptr<host::IVCContext> context_;
};

}  // namespace gyrobal::vc
