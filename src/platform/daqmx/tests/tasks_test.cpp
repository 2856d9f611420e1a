// Tasks: lifecycle, channel checks, output ownership, writes, and injected statuses.
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "rig.hpp"

namespace daqmx::testing {
namespace {

using TaskTest = Rig;

TEST_F(TaskTest, LifecycleFromCreateToClear) {
  DAQmxTaskHandle a = 0, b = 0;
  ASSERT_EQ(DAQmxCreateTask("", &a), DAQMX_SUCCESS);
  ASSERT_EQ(DAQmxCreateTask("", &b), DAQMX_SUCCESS);  // unnamed tasks never clash
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);

  // clash is preset to 77 so the test can check that a refused create leaves the caller's handle
  // unchanged.
  DAQmxTaskHandle named = 0, clash = 77;
  ASSERT_EQ(DAQmxCreateTask("outputs", &named), DAQMX_SUCCESS);
  EXPECT_EQ(DAQmxCreateTask("outputs", &clash), DAQMX_ERR_DUPLICATE_TASK_NAME);
  EXPECT_EQ(clash, 77u);
  EXPECT_EQ(DAQmxCreateTask("x", nullptr), DAQMX_ERR_NULL_POINTER);

  // A task with no channels cannot start.
  EXPECT_EQ(DAQmxStartTask(a), DAQMX_ERR_NO_CHANNELS);
  ASSERT_EQ(DAQmxCreateAOVoltageChan(a, "Dev1/ao0", "AO0", -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_SUCCESS);
  // done is preset to 7 so the test sees the call overwrite it with 1 for a task that has not
  // started.
  DAQmxBool32 done = 7;
  ASSERT_EQ(DAQmxIsTaskDone(a, &done), DAQMX_SUCCESS);
  EXPECT_EQ(done, 1u);
  ASSERT_EQ(DAQmxStartTask(a), DAQMX_SUCCESS);
  ASSERT_EQ(DAQmxIsTaskDone(a, &done), DAQMX_SUCCESS);
  EXPECT_EQ(done, 0u);
  // Channels can only be added while the task is not running.
  EXPECT_EQ(DAQmxCreateAOVoltageChan(a, "Dev1/ao1", "", -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_ERR_TASK_RUNNING);
  ASSERT_EQ(DAQmxStopTask(a), DAQMX_SUCCESS);
  ASSERT_EQ(DAQmxGetTaskComplete(a, &done), DAQMX_SUCCESS);
  EXPECT_EQ(done, 1u);

  uint32_t count = 0;
  ASSERT_EQ(DAQmxSim_GetTaskCount(&count), DAQMX_SUCCESS);
  // Three tasks are live at this point: a, b and named.
  EXPECT_EQ(count, 3u);
  ASSERT_EQ(DAQmxClearTask(a), DAQMX_SUCCESS);
  // Clearing a task frees its outputs for other tasks.
  EXPECT_EQ(owner("Dev1", 0), 0u);
  EXPECT_EQ(DAQmxClearTask(a), DAQMX_ERR_INVALID_TASK);
  EXPECT_EQ(DAQmxStartTask(a), DAQMX_ERR_INVALID_TASK);
  const double v[1] = {1.0};
  EXPECT_EQ(writeOne(a, v), DAQMX_ERR_INVALID_TASK);
  // Handle 0 is never given out, because task numbering starts at 1.
  EXPECT_EQ(DAQmxStopTask(0), DAQMX_ERR_INVALID_TASK);
  ASSERT_EQ(DAQmxSim_GetTaskCount(&count), DAQMX_SUCCESS);
  EXPECT_EQ(count, 2u);

  // A cleared name is free again, and handles are not reused.
  ASSERT_EQ(DAQmxClearTask(named), DAQMX_SUCCESS);
  DAQmxTaskHandle again = 0;
  ASSERT_EQ(DAQmxCreateTask("outputs", &again), DAQMX_SUCCESS);
  EXPECT_NE(again, named);
  EXPECT_NE(again, a);
}

// Each row gets a fresh task. Ranges joined by ':' may run in either direction, and list entries
// are separated by ", ". The minimum must be below the maximum, both within ±10 V, and NaN is
// refused. Only volts are accepted as units. A named scale is unsupported, while a null or empty
// one is accepted. The last row names ao1 twice in one request.
TEST_F(TaskTest, ChannelChecks) {
  const struct {
    const char* physical;
    double minVal, maxVal;
    int32_t units;
    const char* scale;
    int32_t status;
  } cases[] = {
      {"Dev1/ao0", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_SUCCESS},
      {"/Dev1/ao0", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_SUCCESS},
      {"/Dev2/ao15", -10, 10, DAQmx_Val_Volts, "", DAQMX_SUCCESS},
      {"Dev1/ao0:3", -5, 5, DAQmx_Val_Volts, nullptr, DAQMX_SUCCESS},
      {"Dev1/ao3:0", 0, 10, DAQmx_Val_Volts, nullptr, DAQMX_SUCCESS},
      {"Dev1/ao0, Dev2/ao1:2", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_SUCCESS},
      {"Dev1/ao4", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_CHANNEL_NOT_ON_DEVICE},
      {"Dev1/ao2:4", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_CHANNEL_NOT_ON_DEVICE},
      {"Dev9/ao0", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_NO_SUCH_DEVICE},
      {"Dev1/ai0", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_CHANNEL},
      {"Dev1/ao", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_CHANNEL},
      {"Dev1/ao0:", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_CHANNEL},
      {"Dev1", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_CHANNEL},
      {"", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_CHANNEL},
      {"Dev1/ao0,", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_CHANNEL},
      {"Dev1/ao0", -10.5, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_RANGE},
      {"Dev1/ao0", -10, 10.01, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_RANGE},
      {"Dev1/ao0", 5, 5, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_RANGE},
      {"Dev1/ao0", 5, -5, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_RANGE},
      {"Dev1/ao0", std::nan(""), 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_INVALID_RANGE},
      {"Dev1/ao0", -10, 10, 10134, nullptr, DAQMX_ERR_INVALID_UNITS},
      {"Dev1/ao0", -10, 10, DAQmx_Val_Volts, "myScale", DAQMX_ERR_NOT_SUPPORTED},
      {"Dev1/ao0:1, Dev1/ao1", -10, 10, DAQmx_Val_Volts, nullptr, DAQMX_ERR_RESOURCE_RESERVED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.physical + "\" " + std::to_string(c.minVal) + ".." +
                 std::to_string(c.maxVal));
    DAQmxTaskHandle t = 0;
    ASSERT_EQ(DAQmxCreateTask("", &t), DAQMX_SUCCESS);
    EXPECT_EQ(DAQmxCreateAOVoltageChan(t, c.physical, "", c.minVal, c.maxVal, c.units, c.scale),
              c.status);
    // A refused request adds nothing: no output of any card belongs to the task.
    if (c.status != DAQMX_SUCCESS) {
      // Checking ao0 to ao3 of Dev1 and Dev2 covers every output that a refused row names on those
      // cards, such as the ao2 and ao3 that "Dev1/ao2:4" would have taken before reaching ao4.
      for (const char* dev : {"Dev1", "Dev2"})
        for (int i = 0; i < 4; ++i) EXPECT_NE(owner(dev, i), t) << dev << " ao" << i;
    }
    ASSERT_EQ(DAQmxClearTask(t), DAQMX_SUCCESS);
  }
  // 12345 is not among the few handles this test created, so the task lookup fails before the
  // channel text is read.
  EXPECT_EQ(DAQmxCreateAOVoltageChan(12345, "Dev1/ao0", "", -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_ERR_INVALID_TASK);
}

// Channels follow the order of the text. The descending range Dev1/ao2:0 gives ao2, ao1 and ao0,
// and Dev2/ao7 comes after them, so the values 1 to 4 land there in that order and ao3 is never
// written. The tolerance is half a step because each value is rounded to the nearest code.
TEST_F(TaskTest, RangesAndListsMapChannelsInOrder) {
  DAQmxTaskHandle t = 0;
  ASSERT_EQ(DAQmxCreateTask("", &t), DAQMX_SUCCESS);
  ASSERT_EQ(DAQmxCreateAOVoltageChan(t, "Dev1/ao2:0, /Dev2/ao7", "", -10, 10, DAQmx_Val_Volts,
                                     nullptr),
            DAQMX_SUCCESS);
  const double v[4] = {1.0, 2.0, 3.0, 4.0};
  ASSERT_EQ(writeOne(t, v), DAQMX_SUCCESS);
  EXPECT_NEAR(volts("Dev1", 2), 1.0, kLsb / 2);
  EXPECT_NEAR(volts("Dev1", 1), 2.0, kLsb / 2);
  EXPECT_NEAR(volts("Dev1", 0), 3.0, kLsb / 2);
  EXPECT_NEAR(volts("Dev2", 7), 4.0, kLsb / 2);
  EXPECT_EQ(writes("Dev1", 3), 0u);
}

TEST_F(TaskTest, AnOutputBelongsToOneTaskAtATime) {
  DAQmxTaskHandle first = taskWith("Dev1/ao1");
  DAQmxTaskHandle second = 0;
  ASSERT_EQ(DAQmxCreateTask("", &second), DAQMX_SUCCESS);
  EXPECT_EQ(DAQmxCreateAOVoltageChan(second, "Dev1/ao0:2", "", -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_ERR_RESOURCE_RESERVED);
  EXPECT_EQ(owner("Dev1", 0), 0u);  // nothing of the refused range was taken
  EXPECT_EQ(owner("Dev1", 1), first);
  // The extended text names the output that is already owned.
  EXPECT_NE(extendedInfo().find("Dev1/ao1"), std::string::npos);
  // The same output twice in one task is refused as well.
  EXPECT_EQ(DAQmxCreateAOVoltageChan(first, "Dev1/ao1", "", -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_ERR_RESOURCE_RESERVED);

  ASSERT_EQ(DAQmxClearTask(first), DAQMX_SUCCESS);
  // Once first is cleared, the same range that was refused before is accepted in full.
  EXPECT_EQ(DAQmxCreateAOVoltageChan(second, "Dev1/ao0:2", "", -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_SUCCESS);
  EXPECT_EQ(owner("Dev1", 1), second);
}

// A code counts steps of kLsb up from -10 V. For example, 1.0 V lies 11 V above -10 V, and 11 ×
// 65535 / 20 = 36044.25 rounds to code 36044. 0 V gives 32767.5, which lround rounds away from
// zero to 32768.
TEST_F(TaskTest, WritesAreQuantisedTo16BitCodes) {
  DAQmxTaskHandle t = taskWith("Dev2/ao0:4");
  const double v[5] = {-10.0, 10.0, 1.0, 0.0, 5.00005};
  int32_t written = 0;
  ASSERT_EQ(DAQmxWriteAnalogF64(t, 1, 1, 10.0, DAQmx_Val_GroupByChannel, v, &written),
            DAQMX_SUCCESS);
  EXPECT_EQ(written, 1);
  const uint16_t expected[5] = {0, 65535, static_cast<uint16_t>(std::lround(11.0 / kLsb)),
                                static_cast<uint16_t>(std::lround(10.0 / kLsb)),
                                static_cast<uint16_t>(std::lround(15.00005 / kLsb))};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    uint16_t code = 0;
    double out = 0;
    ASSERT_EQ(DAQmxSim_GetOutput("Dev2", i, &out, &code, nullptr, nullptr), DAQMX_SUCCESS);
    EXPECT_EQ(code, expected[i]);
    // The reported voltage is exactly the voltage of the stored code, and it lies within half a
    // step of the value written.
    EXPECT_DOUBLE_EQ(out, -10.0 + code * kLsb);
    EXPECT_LE(std::fabs(out - v[i]), kLsb / 2 + 1e-12);
    EXPECT_EQ(writes("Dev2", i), 1u);
  }
}

TEST_F(TaskTest, WriteOutsideTheChannelRangeChangesNothing) {
  DAQmxTaskHandle t = 0;
  ASSERT_EQ(DAQmxCreateTask("", &t), DAQMX_SUCCESS);
  ASSERT_EQ(DAQmxCreateAOVoltageChan(t, "Dev1/ao0", "", -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_SUCCESS);
  // The second channel's narrow 0 to 5 V range is checked separately from the first channel's ±10
  // V.
  ASSERT_EQ(DAQmxCreateAOVoltageChan(t, "Dev1/ao1", "narrow", 0, 5, DAQmx_Val_Volts, nullptr),
            DAQMX_SUCCESS);
  const double good[2] = {2.0, 5.0};
  ASSERT_EQ(writeOne(t, good), DAQMX_SUCCESS);

  // Each pair has one value that breaks its own channel's range: 5.1 and -0.1 fall outside 0 to 5
  // V, 10.5 falls outside ±10 V, and NaN and minus infinity are refused.
  const double bad[][2] = {{3.0, 5.1}, {3.0, -0.1}, {10.5, 1.0}, {3.0, std::nan("")},
                           {-std::numeric_limits<double>::infinity(), 1.0}};
  for (const auto& b : bad) {
    SCOPED_TRACE(std::to_string(b[0]) + ", " + std::to_string(b[1]));
    // written is preset to 9 to show that a refused write leaves the count untouched.
    int32_t written = 9;
    EXPECT_EQ(DAQmxWriteAnalogF64(t, 1, 1, 10.0, 0, b, &written), DAQMX_ERR_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(written, 9);
    EXPECT_NEAR(volts("Dev1", 0), 2.0, kLsb);  // the valid first value was not applied either
    EXPECT_NEAR(volts("Dev1", 1), 5.0, kLsb);
    // The count stays at the single write of the good values, so no refused write counted.
    EXPECT_EQ(writes("Dev1", 0), 1u);
  }
  EXPECT_NE(extendedInfo().find("DAQmxWriteAnalogF64"), std::string::npos);
}

// A sample count other than one, a layout value of 2, a timeout of -2 or null data is refused, and
// none of them writes. A timeout of -1 with DAQmx_Val_GroupByScanNumber is accepted, and so is a
// null pointer for the written count.
TEST_F(TaskTest, WriteArgumentsOtherThanOneOnDemandSampleAreRefused) {
  DAQmxTaskHandle t = taskWith("Dev1/ao0");
  const double v[2] = {1.0, 1.0};
  EXPECT_EQ(DAQmxWriteAnalogF64(t, 2, 1, 10.0, 0, v, nullptr), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxWriteAnalogF64(t, 0, 1, 10.0, 0, v, nullptr), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxWriteAnalogF64(t, 1, 1, 10.0, 2, v, nullptr), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxWriteAnalogF64(t, 1, 1, -2.0, 0, v, nullptr), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxWriteAnalogF64(t, 1, 1, 10.0, 0, nullptr, nullptr), DAQMX_ERR_NULL_POINTER);
  EXPECT_EQ(writes("Dev1", 0), 0u);
  EXPECT_EQ(DAQmxWriteAnalogF64(t, 1, 1, -1.0, DAQmx_Val_GroupByScanNumber, v, nullptr),
            DAQMX_SUCCESS);
  EXPECT_EQ(writes("Dev1", 0), 1u);

  DAQmxTaskHandle empty = 0;
  ASSERT_EQ(DAQmxCreateTask("", &empty), DAQMX_SUCCESS);
  // A task with no channels refuses the write itself, not only the start.
  EXPECT_EQ(writeOne(empty, v), DAQMX_ERR_NO_CHANNELS);
}

TEST_F(TaskTest, AutoStartRunsTheTaskAndWithoutItAStoppedTaskRefuses) {
  DAQmxTaskHandle t = taskWith("Dev1/ao0");
  const double v[1] = {4.0};
  // Without autoStart, a task that has not started refuses the write and the output is not counted
  // as written.
  EXPECT_EQ(writeOne(t, v, /*autoStart=*/false), DAQMX_ERR_TASK_NOT_RUNNING);
  EXPECT_EQ(writes("Dev1", 0), 0u);

  ASSERT_EQ(writeOne(t, v, /*autoStart=*/true), DAQMX_SUCCESS);
  DAQmxBool32 done = 1;
  ASSERT_EQ(DAQmxIsTaskDone(t, &done), DAQMX_SUCCESS);
  EXPECT_EQ(done, 0u);
  const double w[1] = {-4.0};
  ASSERT_EQ(writeOne(t, w, /*autoStart=*/false), DAQMX_SUCCESS);  // already running
  EXPECT_NEAR(volts("Dev1", 0), -4.0, kLsb);

  ASSERT_EQ(DAQmxStopTask(t), DAQMX_SUCCESS);
  EXPECT_EQ(writeOne(t, v, false), DAQMX_ERR_TASK_NOT_RUNNING);
  ASSERT_EQ(DAQmxStartTask(t), DAQMX_SUCCESS);
  EXPECT_EQ(writeOne(t, v, false), DAQMX_SUCCESS);
  // Three writes landed: the autostarted 4.0, the -4.0 written while running, and 4.0 after the
  // explicit start.
  EXPECT_EQ(writes("Dev1", 0), 3u);
  EXPECT_NEAR(volts("Dev1", 0), 4.0, kLsb);  // the output holds after stop
  ASSERT_EQ(DAQmxStopTask(t), DAQMX_SUCCESS);
  EXPECT_NEAR(volts("Dev1", 0), 4.0, kLsb);
}

TEST_F(TaskTest, InjectedErrorFailsTheNextCallsAndDoesNothing) {
  DAQmxTaskHandle t = taskWith("Dev1/ao0");
  // For the next two calls, Simulation::call answers the negative status without running the body,
  // so no write reaches the output.
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxWriteAnalogF64", -4711, 2), DAQMX_SUCCESS);
  const double v[1] = {3.0};
  EXPECT_EQ(writeOne(t, v), -4711);
  EXPECT_EQ(writeOne(t, v), -4711);
  EXPECT_EQ(writes("Dev1", 0), 0u);
  // The extended text carries the number of the injected status.
  EXPECT_NE(extendedInfo().find("-4711"), std::string::npos);
  EXPECT_EQ(writeOne(t, v), DAQMX_SUCCESS);
  EXPECT_EQ(writes("Dev1", 0), 1u);

  // Other functions are not affected; 0 calls removes an injection.
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxCreateTask", DAQMX_ERR_INVALID_ARGUMENT, 5),
            DAQMX_SUCCESS);
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxCreateTask", DAQMX_ERR_INVALID_ARGUMENT, 0),
            DAQMX_SUCCESS);
  DAQmxTaskHandle other = 0;
  EXPECT_EQ(DAQmxCreateTask("", &other), DAQMX_SUCCESS);

  // An injection is refused for an unknown function name, a status of 0 or a negative call count.
  EXPECT_EQ(DAQmxSim_InjectStatus("DAQmxNoSuchCall", -1, 1), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxSim_InjectStatus("DAQmxStopTask", 0, 1), DAQMX_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(DAQmxSim_InjectStatus("DAQmxStopTask", -1, -1), DAQMX_ERR_INVALID_ARGUMENT);
}

// A positive injected status lets the body run. Simulation::call then replaces only a nonnegative
// result with it, so the write lands and the warning is returned instead of success.
TEST_F(TaskTest, InjectedWarningLetsTheCallWorkAndAnswersTheWarning) {
  DAQmxTaskHandle t = taskWith("Dev1/ao0");
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxWriteAnalogF64", 200, 1), DAQMX_SUCCESS);
  const double v[1] = {3.0};
  EXPECT_EQ(writeOne(t, v), 200);
  EXPECT_EQ(writes("Dev1", 0), 1u);
  EXPECT_NEAR(volts("Dev1", 0), 3.0, kLsb);
  EXPECT_EQ(writeOne(t, v), DAQMX_SUCCESS);

  // A warning does not hide an error of the call itself.
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxWriteAnalogF64", 200, 1), DAQMX_SUCCESS);
  const double bad[1] = {11.0};
  // The body's own error is negative, so it is kept and the injected warning is not shown for it.
  EXPECT_EQ(writeOne(t, bad), DAQMX_ERR_VALUE_OUT_OF_RANGE);

  // Injections also reach the enumeration calls and survive nothing but DAQmxSim_Reset.
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxGetSysDevNames", 300, 1), DAQMX_SUCCESS);
  char names[64] = "";
  // The list is still filled, because a warning does not stop the body.
  EXPECT_EQ(DAQmxGetSysDevNames(names, sizeof names), 300);
  EXPECT_STREQ(names, "Dev1, Dev2, Dev3");
  ASSERT_EQ(DAQmxSim_InjectStatus("DAQmxResetDevice", -9, 1), DAQMX_SUCCESS);
  // DAQmxSim_Reset drops all injections, so the -9 never reaches the reset below.
  DAQmxSim_Reset();
  ASSERT_EQ(DAQmxSim_AddCard("Dev1", "PCI-6229", 4, 1), DAQMX_SUCCESS);
  EXPECT_EQ(DAQmxResetDevice("Dev1"), DAQMX_SUCCESS);
}

// Calls outside the simulated set answer DAQMX_ERR_NOT_SUPPORTED and leave the task usable.
// Simulation::call records extended text only for a nonzero status, so after the successful serial
// number read the text still names the unsupported call.
TEST_F(TaskTest, UnsupportedCallsSaySoAndChangeNothing) {
  DAQmxTaskHandle t = taskWith("Dev1/ao0");
  EXPECT_EQ(DAQmxCfgSampClkTiming(t, "", 1000.0, 10280, 10123, 100), DAQMX_ERR_NOT_SUPPORTED);
  EXPECT_EQ(DAQmxCreateAIVoltageChan(t, "Dev1/ai0", "", -1, -10, 10, DAQmx_Val_Volts, nullptr),
            DAQMX_ERR_NOT_SUPPORTED);
  uint32_t serial = 0;
  EXPECT_EQ(DAQmxGetDevSerialNum("Dev1", &serial), DAQMX_SUCCESS);
  EXPECT_NE(extendedInfo().find("DAQmxCreateAIVoltageChan"), std::string::npos);
  const double v[1] = {1.0};
  EXPECT_EQ(writeOne(t, v), DAQMX_SUCCESS);
}

// Four threads each own a task on their own Dev2 output, and the simulation mutex serialises their
// calls. The last value written, with k = 499, is i + 0.499, and each output must show exactly its
// thread's 500 writes.
TEST_F(TaskTest, ConcurrentTasksOnSeparateOutputsKeepTheirOwnValues) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([i] {
      DAQmxTaskHandle t = 0;
      ASSERT_EQ(DAQmxCreateTask("", &t), DAQMX_SUCCESS);
      std::string ch = "Dev2/ao" + std::to_string(i);
      ASSERT_EQ(DAQmxCreateAOVoltageChan(t, ch.c_str(), "", -10, 10, DAQmx_Val_Volts, nullptr),
                DAQMX_SUCCESS);
      for (int k = 0; k < 500; ++k) {
        // i + k/1000 stays below i + 0.5, so all values stay inside ±10 V and never reach another
        // thread's value.
        const double v[1] = {i + k / 1000.0};
        ASSERT_EQ(DAQmxWriteAnalogF64(t, 1, 1, 10.0, 0, v, nullptr), DAQMX_SUCCESS);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(writes("Dev2", i), 500u);
    EXPECT_NEAR(volts("Dev2", i), i + 0.499, kLsb);
  }
}

}  // namespace
}  // namespace daqmx::testing
