// The exported C calls of the library: each checks its arguments and runs against the
// simulation through Simulation::call.
#include <cmath>
#include <string>

#include "daqmx.h"
#include "simulation.hpp"

using daqmx::Simulation;
using daqmx::Task;
using daqmx::TaskState;

namespace {

// Every exported call reaches the single process-wide Simulation through this accessor, so all of
// them share the same cards, tasks and injections.
Simulation& sim() { return Simulation::instance(); }

// A null C string becomes an empty string. A null task name therefore asks for an unnamed task, a
// null channel name asks for the default names, and a null custom scale name means no scale.
std::string text(const char* s) { return s == nullptr ? std::string() : std::string(s); }

// Runs `body(task, detail)` for a valid task handle.
template <typename Body>
std::int32_t withTask(const char* function, DAQmxTaskHandle handle, Body&& body) {
  // The handle is looked up inside the body given to Simulation::call, so an unknown or already
  // cleared handle ends as DAQMX_ERR_INVALID_TASK with "task N" as detail. The caller's body then
  // runs on the task found, with the same detail string to fill.
  return sim().call(function, [&](std::string& detail) -> std::int32_t {
    Task* task = sim().findTask(handle);
    if (task == nullptr) {
      detail = "task " + std::to_string(handle);
      return DAQMX_ERR_INVALID_TASK;
    }
    return body(*task, detail);
  });
}

// Each stub answers DAQMX_ERR_NOT_SUPPORTED through Simulation::call without looking at its
// arguments, so even null pointers or invalid handles give that status.
std::int32_t notSupported(const char* function) {
  return sim().call(function, [](std::string&) { return DAQMX_ERR_NOT_SUPPORTED; });
}

}  // namespace

// The stub's exported name is stringified and passed as the function name, so
// DAQmxSim_InjectStatus can target stubs by the same name a caller links to. The parameter lists
// carry types only, since no argument is used.
#define DAQMX_NOT_SUPPORTED(name, params) \
  extern "C" DAQMX_API int32_t name params { return notSupported(#name); }

// ---- Tasks ----

extern "C" DAQMX_API int32_t DAQmxCreateTask(const char* taskName, DAQmxTaskHandle* task) {
  // The handle comes from a local and is copied to *task only on success, so a failed create
  // leaves the caller's handle as it was. A duplicate name reports that name as detail.
  return sim().call("DAQmxCreateTask", [&](std::string& detail) -> std::int32_t {
    if (task == nullptr) return DAQMX_ERR_NULL_POINTER;
    DAQmxTaskHandle handle = 0;
    std::int32_t s = sim().createTask(text(taskName), handle);
    if (s != 0) {
      detail = text(taskName);
      return s;
    }
    *task = handle;
    return DAQMX_SUCCESS;
  });
}

// The checks run in a fixed order: a task without channels fails first, then an aborted one, then
// one whose card was removed. Starting a task that is already running, or restarting a stopped
// one, just sets Running and succeeds.
extern "C" DAQMX_API int32_t DAQmxStartTask(DAQmxTaskHandle task) {
  return withTask("DAQmxStartTask", task, [&](Task& t, std::string& detail) -> std::int32_t {
    if (t.channels.empty()) return DAQMX_ERR_NO_CHANNELS;
    if (t.state == TaskState::Aborted) return DAQMX_ERR_TASK_ABORTED;
    if (std::int32_t s = sim().checkCards(t, detail); s != 0) return s;
    t.state = TaskState::Running;
    return DAQMX_SUCCESS;
  });
}

// Only a running task changes, to Stopped. A created, stopped or aborted task keeps its state, and
// any valid handle succeeds, even when its card was removed.
extern "C" DAQMX_API int32_t DAQmxStopTask(DAQmxTaskHandle task) {
  return withTask("DAQmxStopTask", task, [&](Task& t, std::string&) -> std::int32_t {
    if (t.state == TaskState::Running) t.state = TaskState::Stopped;
    return DAQMX_SUCCESS;
  });
}

// withTask is not used here because Simulation::clearTask does its own lookup and erases the task.
// After success the handle is invalid and its outputs are free unless another task now owns them.
extern "C" DAQMX_API int32_t DAQmxClearTask(DAQmxTaskHandle task) {
  return sim().call("DAQmxClearTask", [&](std::string& detail) -> std::int32_t {
    std::int32_t s = sim().clearTask(task);
    if (s != 0) detail = "task " + std::to_string(task);
    return s;
  });
}

// Done means any state but Running, so a task that was never started, was stopped or was aborted
// by a device reset all answer 1.
extern "C" DAQMX_API int32_t DAQmxIsTaskDone(DAQmxTaskHandle task, DAQmxBool32* isTaskDone) {
  return withTask("DAQmxIsTaskDone", task, [&](Task& t, std::string&) -> std::int32_t {
    if (isTaskDone == nullptr) return DAQMX_ERR_NULL_POINTER;
    *isTaskDone = t.state == TaskState::Running ? 0u : 1u;
    return DAQMX_SUCCESS;
  });
}

// This gives the same answer as DAQmxIsTaskDone: 0 only while the task is running.
extern "C" DAQMX_API int32_t DAQmxGetTaskComplete(DAQmxTaskHandle task, DAQmxBool32* data) {
  return withTask("DAQmxGetTaskComplete", task, [&](Task& t, std::string&) -> std::int32_t {
    if (data == nullptr) return DAQMX_ERR_NULL_POINTER;
    *data = t.state == TaskState::Running ? 0u : 1u;
    return DAQMX_SUCCESS;
  });
}

// Task loading, global channels and lateness checks are stubs.
DAQMX_NOT_SUPPORTED(DAQmxLoadTask, (const char*, DAQmxTaskHandle*))
DAQMX_NOT_SUPPORTED(DAQmxAddGlobalChansToTask, (DAQmxTaskHandle, const char*))
DAQMX_NOT_SUPPORTED(DAQmxIsReadOrWriteLate, (DAQmxTaskHandle, DAQmxBool32*))

// ---- Channels ----

extern "C" DAQMX_API int32_t DAQmxCreateAOVoltageChan(DAQmxTaskHandle task,
                                                      const char* physicalChannel,
                                                      const char* channelName, double minVal,
                                                      double maxVal, int32_t units,
                                                      const char* customScaleName) {
  // Only plain voltage channels are accepted: units must be DAQmx_Val_Volts and no custom scale
  // may be named. The task handle is passed on so that the claimed outputs record their owner.
  // Range, channel string, device and reservation checks happen in Simulation::addVoltageChannels.
  return withTask("DAQmxCreateAOVoltageChan", task,
                  [&](Task& t, std::string& detail) -> std::int32_t {
                    if (physicalChannel == nullptr) return DAQMX_ERR_NULL_POINTER;
                    if (units != DAQmx_Val_Volts) {
                      detail = "units " + std::to_string(units);
                      return DAQMX_ERR_INVALID_UNITS;
                    }
                    if (!text(customScaleName).empty()) {
                      detail = "custom scales";
                      return DAQMX_ERR_NOT_SUPPORTED;
                    }
                    return sim().addVoltageChannels(t, task, physicalChannel, text(channelName),
                                                    minVal, maxVal, detail);
                  });
}

// Every input, counter, digital and pulse channel type is a stub, so a task can only ever hold
// analog output voltage channels.
DAQMX_NOT_SUPPORTED(DAQmxCreateAIVoltageChan,
                    (DAQmxTaskHandle, const char*, const char*, int32_t, double, double, int32_t,
                     const char*))
DAQMX_NOT_SUPPORTED(DAQmxCreateAICurrentChan,
                    (DAQmxTaskHandle, const char*, const char*, int32_t, double, double, int32_t,
                     int32_t, double, const char*))
DAQMX_NOT_SUPPORTED(DAQmxCreateDIChan, (DAQmxTaskHandle, const char*, const char*, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxCreateCICountEdgesChan,
                    (DAQmxTaskHandle, const char*, const char*, int32_t, uint32_t, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxCreateDOChan, (DAQmxTaskHandle, const char*, const char*, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxCreateCILinEncoderChan,
                    (DAQmxTaskHandle, const char*, const char*, int32_t, DAQmxBool32, double,
                     int32_t, int32_t, double, double, const char*))
DAQMX_NOT_SUPPORTED(DAQmxCreateCIAngEncoderChan,
                    (DAQmxTaskHandle, const char*, const char*, int32_t, DAQmxBool32, double,
                     int32_t, int32_t, uint32_t, double, const char*))
DAQMX_NOT_SUPPORTED(DAQmxCreateCOPulseChanFreq,
                    (DAQmxTaskHandle, const char*, const char*, int32_t, int32_t, double, double,
                     double))

// ---- Timing, triggering, reading ----

DAQMX_NOT_SUPPORTED(DAQmxCfgSampClkTiming,
                    (DAQmxTaskHandle, const char*, double, int32_t, int32_t, uint64_t))
DAQMX_NOT_SUPPORTED(DAQmxCfgImplicitTiming, (DAQmxTaskHandle, int32_t, uint64_t))
DAQMX_NOT_SUPPORTED(DAQmxSetTimingAttribute, (DAQmxTaskHandle, int32_t, double))
DAQMX_NOT_SUPPORTED(DAQmxCfgDigEdgeStartTrig, (DAQmxTaskHandle, const char*, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxReadBinaryI16,
                    (DAQmxTaskHandle, int32_t, double, DAQmxBool32, int16_t*, uint32_t, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxReadBinaryU16,
                    (DAQmxTaskHandle, int32_t, double, DAQmxBool32, uint16_t*, uint32_t, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxReadBinaryI32,
                    (DAQmxTaskHandle, int32_t, double, DAQmxBool32, int32_t*, uint32_t, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxReadDigitalU8,
                    (DAQmxTaskHandle, int32_t, double, DAQmxBool32, uint8_t*, uint32_t, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxReadDigitalU32,
                    (DAQmxTaskHandle, int32_t, double, DAQmxBool32, uint32_t*, uint32_t, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxReadDigitalLines, (DAQmxTaskHandle, int32_t, double, DAQmxBool32,
                                            uint8_t*, uint32_t, int32_t*, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxReadCounterU32,
                    (DAQmxTaskHandle, int32_t, double, uint32_t*, uint32_t, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxReadCounterScalarU32, (DAQmxTaskHandle, double, uint32_t*))

// ---- Writing ----

extern "C" DAQMX_API int32_t DAQmxWriteAnalogF64(DAQmxTaskHandle task, int32_t numSampsPerChan,
                                                 DAQmxBool32 autoStart, double timeout,
                                                 uint32_t dataLayout, const double* writeArray,
                                                 int32_t* sampsPerChanWritten) {
  // A write is one sample per channel. With one sample, both data layouts put the values in the
  // same order, so both are accepted. writeArray must hold one value per channel, in the order the
  // task's channels were added. Its length cannot be checked.
  return withTask("DAQmxWriteAnalogF64", task, [&](Task& t, std::string& detail) -> std::int32_t {
    if (numSampsPerChan != 1) {
      detail = "samples per channel " + std::to_string(numSampsPerChan) + " (only 1)";
      return DAQMX_ERR_INVALID_ARGUMENT;
    }
    if (dataLayout != DAQmx_Val_GroupByChannel && dataLayout != DAQmx_Val_GroupByScanNumber) {
      detail = "data layout " + std::to_string(dataLayout);
      return DAQMX_ERR_INVALID_ARGUMENT;
    }
    // A negative timeout other than -1 is rejected, and so is NaN, because the negated comparison
    // fails for NaN. The timeout has no other effect here.
    if (!(timeout >= 0.0 || timeout == -1.0)) {
      detail = "timeout";
      return DAQMX_ERR_INVALID_ARGUMENT;
    }
    if (writeArray == nullptr) return DAQMX_ERR_NULL_POINTER;
    std::int32_t s = sim().write(t, autoStart != 0, writeArray, detail);
    // The written count is stored only when the whole write succeeded. A rejected value leaves
    // every output and *sampsPerChanWritten untouched.
    if (s == 0 && sampsPerChanWritten != nullptr) *sampsPerChanWritten = 1;
    return s;
  });
}

// Binary and digital writes are stubs; only DAQmxWriteAnalogF64 can change an output.
DAQMX_NOT_SUPPORTED(DAQmxWriteBinaryI16, (DAQmxTaskHandle, int32_t, DAQmxBool32, double, uint32_t,
                                          const int16_t*, int32_t*))
DAQMX_NOT_SUPPORTED(DAQmxWriteDigitalLines, (DAQmxTaskHandle, int32_t, DAQmxBool32, double,
                                             uint32_t, const uint8_t*, int32_t*))

// ---- Buffers and routing ----

DAQMX_NOT_SUPPORTED(DAQmxCfgInputBuffer, (DAQmxTaskHandle, uint32_t))
DAQMX_NOT_SUPPORTED(DAQmxCfgOutputBuffer, (DAQmxTaskHandle, uint32_t))
DAQMX_NOT_SUPPORTED(DAQmxConnectTerms, (const char*, const char*, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxDisconnectTerms, (const char*, const char*))

// ---- Devices ----

extern "C" DAQMX_API int32_t DAQmxResetDevice(const char* deviceName) {
  // A reset counts on the card and aborts every task with a channel on it. Those tasks then fail
  // on start, write and adding channels, but can still be stopped and cleared. Its outputs return
  // to 0 V with no owner.
  return sim().call("DAQmxResetDevice", [&](std::string& detail) -> std::int32_t {
    if (deviceName == nullptr) return DAQMX_ERR_NULL_POINTER;
    daqmx::Card* card = sim().findCard(std::string(deviceName));
    if (card == nullptr) {
      detail = deviceName;
      return DAQMX_ERR_NO_SUCH_DEVICE;
    }
    sim().resetDevice(*card);
    return DAQMX_SUCCESS;
  });
}

extern "C" DAQMX_API int32_t DAQmxGetDevProductType(const char* deviceName, char* data,
                                                    uint32_t bufferSize) {
  // A failure armed by DAQmxSim_FailNextProductTypeRead is used up here, before returning, so
  // exactly one read fails and the next one succeeds. A buffer too small for the name gives the
  // truncated text and DAQMX_WARN_TEXT_TRUNCATED.
  return sim().call("DAQmxGetDevProductType", [&](std::string& detail) -> std::int32_t {
    if (deviceName == nullptr) return DAQMX_ERR_NULL_POINTER;
    daqmx::Card* card = sim().findCard(std::string(deviceName));
    if (card == nullptr) {
      detail = deviceName;
      return DAQMX_ERR_NO_SUCH_DEVICE;
    }
    if (card->failNextProductRead) {
      card->failNextProductRead = false;
      detail = deviceName;
      return DAQMX_ERR_READ_FAILED;
    }
    return daqmx::copyText(card->productType, data, bufferSize);
  });
}

// Both pointers are checked first, so a missing output pointer answers DAQMX_ERR_NULL_POINTER even
// for an unknown device.
extern "C" DAQMX_API int32_t DAQmxGetDevSerialNum(const char* deviceName, uint32_t* data) {
  return sim().call("DAQmxGetDevSerialNum", [&](std::string& detail) -> std::int32_t {
    if (deviceName == nullptr || data == nullptr) return DAQMX_ERR_NULL_POINTER;
    daqmx::Card* card = sim().findCard(std::string(deviceName));
    if (card == nullptr) {
      detail = deviceName;
      return DAQMX_ERR_NO_SUCH_DEVICE;
    }
    *data = card->serial;
    return DAQMX_SUCCESS;
  });
}

// Names are joined with ", " in the order the cards were added, e.g. "Dev1, Dev2" for the default
// lab. With no cards the text is empty, which still succeeds when the buffer has room for the
// terminator.
extern "C" DAQMX_API int32_t DAQmxGetSysDevNames(char* data, uint32_t bufferSize) {
  return sim().call("DAQmxGetSysDevNames", [&](std::string&) -> std::int32_t {
    std::string names;
    for (const auto& card : sim().cards()) {
      if (!names.empty()) names += ", ";
      names += card->name;
    }
    return daqmx::copyText(names, data, bufferSize);
  });
}

// The simulated driver reports version 1.0 through this call and the next one.
extern "C" DAQMX_API int32_t DAQmxGetSysNIDAQMajorVersion(uint32_t* data) {
  return sim().call("DAQmxGetSysNIDAQMajorVersion", [&](std::string&) -> std::int32_t {
    if (data == nullptr) return DAQMX_ERR_NULL_POINTER;
    *data = 1;
    return DAQMX_SUCCESS;
  });
}

extern "C" DAQMX_API int32_t DAQmxGetSysNIDAQMinorVersion(uint32_t* data) {
  return sim().call("DAQmxGetSysNIDAQMinorVersion", [&](std::string&) -> std::int32_t {
    if (data == nullptr) return DAQMX_ERR_NULL_POINTER;
    *data = 0;
    return DAQMX_SUCCESS;
  });
}

// ---- Status texts ----

extern "C" DAQMX_API int32_t DAQmxGetErrorString(int32_t errorCode, char* errorString,
                                                 uint32_t bufferSize) {
  // Any code gets a text: codes without their own text become "Unknown error N." or "Unknown
  // warning N.".
  return sim().call("DAQmxGetErrorString", [&](std::string&) -> std::int32_t {
    return daqmx::copyText(daqmx::statusText(errorCode), errorString, bufferSize);
  });
}

// The text comes from a thread_local string, so each thread sees the failure its own previous call
// recorded, and empty text if none was recorded.
extern "C" DAQMX_API int32_t DAQmxGetExtendedErrorInfo(char* errorString, uint32_t bufferSize) {
  // Read before the call so that the text is that of the caller's previous call.
  std::string last = Simulation::lastError();
  return sim().call(
      "DAQmxGetExtendedErrorInfo",
      [&](std::string&) -> std::int32_t { return daqmx::copyText(last, errorString, bufferSize); },
      /*record=*/false);
}

// ---- Properties ----

DAQMX_NOT_SUPPORTED(DAQmxGetCalDevTemp, (const char*, double*))
DAQMX_NOT_SUPPORTED(DAQmxSetAIDataXferMech, (DAQmxTaskHandle, const char*, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxGetAIDevScalingCoeff, (DAQmxTaskHandle, const char*, double*, uint32_t))
DAQMX_NOT_SUPPORTED(DAQmxSetAOIdleOutputBehavior, (DAQmxTaskHandle, const char*, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxSetAODataXferMech, (DAQmxTaskHandle, const char*, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxSetAODataXferReqCond, (DAQmxTaskHandle, const char*, int32_t))

DAQMX_NOT_SUPPORTED(DAQmxGetCICountEdgesTerm, (DAQmxTaskHandle, const char*, char*, uint32_t))
DAQMX_NOT_SUPPORTED(DAQmxSetCICountEdgesTerm, (DAQmxTaskHandle, const char*, const char*))
DAQMX_NOT_SUPPORTED(DAQmxResetCICountEdgesTerm, (DAQmxTaskHandle, const char*))

// Get/Set/Reset triples of counter input properties.
#define DAQMX_NOT_SUPPORTED_PROPERTY(prop, type)                                      \
  DAQMX_NOT_SUPPORTED(DAQmxGet##prop, (DAQmxTaskHandle, const char*, type*))          \
  DAQMX_NOT_SUPPORTED(DAQmxSet##prop, (DAQmxTaskHandle, const char*, type))           \
  DAQMX_NOT_SUPPORTED(DAQmxReset##prop, (DAQmxTaskHandle, const char*))

DAQMX_NOT_SUPPORTED_PROPERTY(CICountEdgesCountDirDigFltrEnable, DAQmxBool32)
DAQMX_NOT_SUPPORTED_PROPERTY(CICountEdgesCountDirDigFltrMinPulseWidth, double)
DAQMX_NOT_SUPPORTED_PROPERTY(CICountEdgesDigFltrEnable, DAQmxBool32)
DAQMX_NOT_SUPPORTED_PROPERTY(CICountEdgesDigFltrMinPulseWidth, double)
DAQMX_NOT_SUPPORTED_PROPERTY(CIEncoderAInputDigFltrEnable, DAQmxBool32)
DAQMX_NOT_SUPPORTED_PROPERTY(CIEncoderAInputDigFltrMinPulseWidth, double)
DAQMX_NOT_SUPPORTED_PROPERTY(CIEncoderBInputDigFltrEnable, DAQmxBool32)
DAQMX_NOT_SUPPORTED_PROPERTY(CIEncoderBInputDigFltrMinPulseWidth, double)
DAQMX_NOT_SUPPORTED_PROPERTY(CIEncoderZInputDigFltrEnable, DAQmxBool32)
DAQMX_NOT_SUPPORTED_PROPERTY(CIEncoderZInputDigFltrMinPulseWidth, double)
DAQMX_NOT_SUPPORTED_PROPERTY(CIDataXferMech, int32_t)

DAQMX_NOT_SUPPORTED(DAQmxGetCIDupCountPrevent, (DAQmxTaskHandle, const char*, DAQmxBool32*))
DAQMX_NOT_SUPPORTED(DAQmxSetCIDupCountPrevent, (DAQmxTaskHandle, const char*, DAQmxBool32))
DAQMX_NOT_SUPPORTED(DAQmxSetCOPulseFreq, (DAQmxTaskHandle, const char*, double))
DAQMX_NOT_SUPPORTED(DAQmxSetCOPulseFreqInitialDelay, (DAQmxTaskHandle, const char*, double))

DAQMX_NOT_SUPPORTED(DAQmxSetReadOffset, (DAQmxTaskHandle, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxSetReadOverWrite, (DAQmxTaskHandle, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxGetReadAvailSampPerChan, (DAQmxTaskHandle, uint32_t*))
DAQMX_NOT_SUPPORTED(DAQmxGetReadTotalSampPerChanAcquired, (DAQmxTaskHandle, uint64_t*))

DAQMX_NOT_SUPPORTED(DAQmxGetSampClkRate, (DAQmxTaskHandle, double*))
DAQMX_NOT_SUPPORTED(DAQmxGetSampClkSrc, (DAQmxTaskHandle, char*, uint32_t))
DAQMX_NOT_SUPPORTED(DAQmxSetSampClkSrc, (DAQmxTaskHandle, const char*))
DAQMX_NOT_SUPPORTED(DAQmxResetSampClkSrc, (DAQmxTaskHandle))
DAQMX_NOT_SUPPORTED(DAQmxSetAIConvRate, (DAQmxTaskHandle, double))
DAQMX_NOT_SUPPORTED(DAQmxSetWriteOffset, (DAQmxTaskHandle, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxSetWriteRegenMode, (DAQmxTaskHandle, int32_t))
DAQMX_NOT_SUPPORTED(DAQmxGetWriteCurrWritePos, (DAQmxTaskHandle, uint64_t*))
DAQMX_NOT_SUPPORTED(DAQmxGetWriteTotalSampPerChanGenerated, (DAQmxTaskHandle, uint64_t*))
