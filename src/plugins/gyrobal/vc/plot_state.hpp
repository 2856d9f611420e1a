// The polar plot's memory between paints: the trace of the current vector(s) and the scale.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "angle_rules.hpp"
#include "channel_source.hpp"

namespace gyrobal::vc {

// Ring of 200 points. Dual plane appends the two current vectors one after the other, so even
// positions belong to sensor A and odd ones to sensor B.
class TraceRing {
 public:
  static constexpr std::size_t kPoints = 200;

  // Appends when the vector(s) differ from the last ones appended.
  void Append(Complex a);
  void AppendPair(Complex a, Complex b);
  void Clear();

  std::size_t Size() const { return full_ ? kPoints : write_; }
  bool Full() const { return full_; }
  // The points in the order they were appended.
  std::vector<Complex> Points() const;

 private:
  void Put(Complex v);
  std::array<Complex, kPoints> ring_{};
  std::size_t write_ = 0;
  bool full_ = false;
};

// The plot scale: follows the largest component upwards at once and downwards only when it
// dropped far enough, then rounded to 0.5, 1, 2, 5 or a multiple of 10.
class PlotScale {
 public:
  double Next(double largest);
  double Last() const { return last_; }

 private:
  double last_ = 0.0;
};

// The channels of a control as it paints them: the procedure's view plus the channel names.
class ControlChannels : public ChannelSource {
 public:
  virtual std::string Name(int index) const = 0;
};

}  // namespace gyrobal::vc
