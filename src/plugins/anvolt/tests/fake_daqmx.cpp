/*
 * Implements an in-process NI-DAQmx whose state lives in one FakeDaqmx singleton. Each function
 * first logs its name and returns any status injected for it, then acts on the cards and tasks
 * held in that singleton. Api hands out a static table of these functions for TNIDevice to call.
 * Tests then read back the call log, the channel creations, the resets, the per-card outputs and
 * the last written array. Reset replaces the whole singleton with a fresh default object, so each
 * test calls it first.
 */
#include "fake_daqmx.hpp"

#include <cstring>
#include <sstream>

namespace anvolt::testing {
namespace {

FakeDaqmx& F() { return FakeDaqmx::Get(); }

// Logs the call and returns the injected status for this name, or 0. Callers return at once on any
// non-zero value, so an injected warning also skips the work. WriteAnalogF64 is the one exception.
std::int32_t Enter(const char* name) {
  F().calls.push_back(name);
  auto it = F().inject.find(name);
  return it == F().inject.end() ? 0 : it->second;
}

// Copies at most size - 1 characters, always terminates the buffer and reports success even when
// the text was cut short.
std::int32_t CopyText(const std::string& text, char* data, std::uint32_t size) {
  std::strncpy(data, text.c_str(), size - 1);
  data[size - 1] = '\0';
  return 0;
}

std::int32_t GetSysDevNames(char* data, std::uint32_t size) {
  if (auto s = Enter("DAQmxGetSysDevNames")) return s;
  std::string list;
  // Names are joined by ", " in card order, for example "Dev1, Dev2".
  for (const auto& c : F().cards) list += (list.empty() ? "" : ", ") + c.name;
  return CopyText(list, data, size);
}
std::int32_t GetDevProductType(const char* device, char* data, std::uint32_t size) {
  if (auto s = Enter("DAQmxGetDevProductType")) return s;
  FakeCard* card = F().Card(device);
  // A card that is unknown or marked failProductRead gives -19 on every read, since this code
  // never clears the flag.
  if (!card || card->failProductRead) return -19;
  return CopyText(card->product, data, size);
}
std::int32_t ResetDevice(const char* device) {
  if (auto s = Enter("DAQmxResetDevice")) return s;
  FakeCard* card = F().Card(device);
  if (!card) return -3;
  ++card->resets;
  return 0;
}
std::int32_t CreateTask(const char*, TaskHandle* task) {
  if (auto s = Enter("DAQmxCreateTask")) return s;
  *task = F().nextTask++;
  F().tasks[*task] = {};
  return 0;
}
std::int32_t CreateAOVoltageChan(TaskHandle task, const char* physical, const char* name,
                                 double minimum, double maximum, std::int32_t units,
                                 const char* scale) {
  if (auto s = Enter("DAQmxCreateAOVoltageChan")) return s;
  auto it = F().tasks.find(task);
  if (it == F().tasks.end()) return -2;
  std::ostringstream text;
  // Recorded as, for example, "/Dev1/ao0|AO0|-10|10|10348|null"; a null scale pointer is written
  // as "null".
  text << physical << "|" << name << "|" << minimum << "|" << maximum << "|" << units << "|"
       << (scale ? scale : "null");
  F().creates.push_back(text.str());
  it->second.physical.push_back(physical);
  it->second.names.push_back(name);
  return 0;
}
std::int32_t WriteAnalogF64(TaskHandle task, std::int32_t samples, DAQmxBool32 autoStart,
                            double timeout, std::uint32_t layout, const double* values,
                            std::int32_t* written) {
  const std::int32_t injected = Enter("DAQmxWriteAnalogF64");
  // Only a negative injection stops the write. A positive one lets the values land and is returned
  // at the end, so warnings reach the caller after the outputs changed.
  if (injected < 0) return injected;
  auto it = F().tasks.find(task);
  if (it == F().tasks.end()) return -2;
  // Any other call shape is refused with -14. One sample, autostart, a 10 s timeout and layout 0
  // are the only accepted values.
  if (samples != 1 || !autoStart || timeout != 10.0 || layout != 0) return -14;
  // Always reads 32 doubles, whatever the channel count.
  F().lastArray.assign(values, values + 32);
  for (std::size_t i = 0; i < it->second.physical.size(); ++i) {
    const std::string& phys = it->second.physical[i];
    // From "/Dev1/ao3" the device is the text between the first two slashes ("Dev1") and the index
    // is the number after the last "ao" (3). Channel i of the task receives values[i].
    const std::string device = phys.substr(1, phys.find('/', 1) - 1);
    const int index = std::stoi(phys.substr(phys.rfind("ao") + 2));
    if (FakeCard* card = F().Card(device)) {
      card->outputs[static_cast<std::size_t>(index)] = values[i];
      ++card->writes;
    }
  }
  if (written) *written = 1;
  return injected;
}
std::int32_t StopTask(TaskHandle task) {
  if (auto s = Enter("DAQmxStopTask")) return s;
  auto it = F().tasks.find(task);
  if (it == F().tasks.end()) return -2;
  it->second.stopped = true;
  return 0;
}
std::int32_t ClearTask(TaskHandle task) {
  if (auto s = Enter("DAQmxClearTask")) return s;
  // erase returns how many entries went, so an unknown handle gives -2.
  return F().tasks.erase(task) ? 0 : -2;
}
std::int32_t GetErrorString(std::int32_t status, char* data, std::uint32_t size) {
  // The text ends with a period, which the device drops when it builds its error message.
  return CopyText("Fake status " + std::to_string(status) + ".", data, size);
}

}  // namespace

FakeCard* FakeDaqmx::Card(const std::string& name) {
  for (auto& c : cards) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

FakeDaqmx& FakeDaqmx::Get() {
  static FakeDaqmx fake;
  return fake;
}

// Assigning a default object clears cards, tasks, injections and logs, and sets nextTask back to
// 1.
void FakeDaqmx::Reset() { Get() = FakeDaqmx(); }

const DaqmxApi* FakeDaqmx::Api() {
  static const DaqmxApi api{GetSysDevNames, GetDevProductType,   ResetDevice,
                            CreateTask,     CreateAOVoltageChan, WriteAnalogF64,
                            StopTask,       ClearTask,           GetErrorString};
  return &api;
}

}  // namespace anvolt::testing
