#pragma once

#include <string>

namespace gyrobal {

// What the procedure needs of the host's channels. The visual control implements it over the
// channels assigned to it, in the order of assignment: single plane vibration, angle, speed;
// dual plane vibration 1, angle 1, vibration 2, angle 2, speed.
class ChannelSource {
 public:
  virtual ~ChannelSource() = default;

  // Number of channels assigned to the control.
  virtual int Count() const = 0;
  // Current value of channel `index` (0 <= index < Count()).
  virtual double Value(int index) const = 0;
  virtual std::string Unit(int index) const = 0;
  // Time stamp in seconds of the newest sample of channel 0.
  virtual double NewestSampleTime() const = 0;
  // True while the host acquires; false while it analyses stored data.
  virtual bool Acquiring() const = 0;
};

}  // namespace gyrobal
