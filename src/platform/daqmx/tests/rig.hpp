// Three simulated cards for the library tests, and small helpers around the C calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "daqmx.h"
#include "daqmx_sim.h"

namespace daqmx::testing {

// Each test starts from a reset simulation with Dev1 (4 outputs), Dev2 (16) and Dev3 (2) added in
// that order. It ends with another reset, so tasks, cards and injections never carry over into the
// next test.
class Rig : public ::testing::Test {
 protected:
  void SetUp() override {
    DAQmxSim_Reset();
    ASSERT_EQ(DAQmxSim_AddCard("Dev1", "PCI-6229", 4, 1001), DAQMX_SUCCESS);
    ASSERT_EQ(DAQmxSim_AddCard("Dev2", "PCI-6703", 16, 1002), DAQMX_SUCCESS);
    ASSERT_EQ(DAQmxSim_AddCard("Dev3", "USB-6008", 2, 1003), DAQMX_SUCCESS);
  }
  void TearDown() override { DAQmxSim_Reset(); }

  // A task with ±10 V channels on `physical`; fails the test when it cannot be made.
  static DAQmxTaskHandle taskWith(const char* physical) {
    // EXPECT is used instead of ASSERT because ASSERT cannot be used in a function that returns a
    // value. A failure is reported and the handle is returned anyway. The empty task name keeps
    // repeated calls from clashing.
    DAQmxTaskHandle t = 0;
    EXPECT_EQ(DAQmxCreateTask("", &t), DAQMX_SUCCESS);
    EXPECT_EQ(DAQmxCreateAOVoltageChan(t, physical, "", -10.0, 10.0, DAQmx_Val_Volts, nullptr),
              DAQMX_SUCCESS);
    return t;
  }

  // Writes one sample per channel with a 10 s timeout, grouped by channel, so `values` needs one
  // entry per channel of the task. The count of samples written is thrown away.
  static int32_t writeOne(DAQmxTaskHandle t, const double* values, bool autoStart = true) {
    int32_t written = -1;
    return DAQmxWriteAnalogF64(t, 1, autoStart ? 1u : 0u, 10.0, DAQmx_Val_GroupByChannel, values,
                               &written);
  }

  static double volts(const char* device, int index) {
    // The preset -99 lies outside ±10 V, so a failed query cannot pass for a real reading.
    double v = -99.0;
    EXPECT_EQ(DAQmxSim_GetOutput(device, index, &v, nullptr, nullptr, nullptr), DAQMX_SUCCESS);
    return v;
  }
  static uint32_t writes(const char* device, int index) {
    uint32_t n = 0;
    EXPECT_EQ(DAQmxSim_GetOutput(device, index, nullptr, nullptr, &n, nullptr), DAQMX_SUCCESS);
    return n;
  }
  static DAQmxTaskHandle owner(const char* device, int index) {
    DAQmxTaskHandle o = 0;
    EXPECT_EQ(DAQmxSim_GetOutput(device, index, nullptr, nullptr, nullptr, &o), DAQMX_SUCCESS);
    return o;
  }
  static std::string extendedInfo() {
    char buf[512];
    EXPECT_EQ(DAQmxGetExtendedErrorInfo(buf, sizeof buf), DAQMX_SUCCESS);
    return buf;
  }
};

inline constexpr double kLsb = 20.0 / 65535.0;

}  // namespace daqmx::testing
