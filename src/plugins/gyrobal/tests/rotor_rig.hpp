#pragma once

#include <gtest/gtest.h>

#include "balance_math.hpp"
#include "balancing_procedure.hpp"
#include "fake_channel_source.hpp"

namespace gyrobal::testing {

// A linear rotor on a test bench: each sensor reads its unbalance response plus the influence of
// the weights fixed in the two planes. Single plane uses plane 1 and sensor A only.
class RotorRig {
 public:
  RotorRig(InfluenceCoefficients k, Complex oa, Complex ob = {}) : k_(k), oa_(oa), ob_(ob) {}

  void Fix(int plane, double mass, double angle) { weights_[plane] += FromPolar(mass, angle); }
  void Remove(int plane, double mass, double angle) { weights_[plane] -= FromPolar(mass, angle); }

  Complex SensorA() const { return oa_ + k_.kaa * weights_[0] + k_.kba * weights_[1]; }
  Complex SensorB() const { return ob_ + k_.kab * weights_[0] + k_.kbb * weights_[1]; }

  // Puts the current readings into the host channels, single or dual plane layout.
  void Publish(FakeChannelSource& source, bool dual, double speed = 1480.0) const {
    source.SetVector(0, SensorA());
    if (dual) {
      source.SetVector(1, SensorB());
      source.values[4] = speed;
    } else {
      source.values[2] = speed;
    }
  }

 private:
  InfluenceCoefficients k_;
  Complex oa_, ob_;
  Complex weights_[2]{};
};

// One measurement of steady readings: settle, press MEASURE, average, let it stop by itself.
inline void MeasureRun(BalancingProcedure& procedure, FakeChannelSource& source) {
  source.time += 1.0;
  procedure.ReadChannels();
  ASSERT_TRUE(procedure.PressMeasure());
  source.time += 1.0;
  procedure.ReadChannels();
  ASSERT_TRUE(procedure.State().Measuring);
  source.time += procedure.State().AutoStopSeconds;
  procedure.ReadChannels();
  ASSERT_FALSE(procedure.State().Measuring);
}

}  // namespace gyrobal::testing
