// The exported C calls of the driver library, each a thin shell around the simulation.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "es400_driver.h"
#include "simulation.hpp"

using es400::ChannelState;
using es400::DaqListState;
using es400::ModuleState;
using es400::Simulation;

// Takes the simulation's lock for the whole call and runs the common entry (call count,
// delay, injected failure). The function's own name selects injected failures.
#define ES4XX_ENTER()                            \
  Simulation& sim = Simulation::instance();      \
  std::lock_guard<std::mutex> lock(sim.mutex()); \
  if (std::int32_t entered = sim.enter(__func__); entered != ES4XX_OK) return entered

namespace {

// Exports the driver's C entry points on top of the process-wide Simulation object. Each call
// starts with ES4XX_ENTER, which holds the simulation mutex until the call returns, so calls from
// different threads run one at a time and the helpers below need no locking of their own. The
// calls written out here check in a fixed order: resolve the handle through the simulation's find
// functions, check the out pointers, check the value rules, and only then write state or out
// arguments. Array getters follow the header's count pattern. Text getters go through copyText,
// whose limit kMaxText keeps one byte of an ES4XX_TEXT_LENGTH buffer for the terminator.
constexpr std::size_t kMaxText = ES4XX_TEXT_LENGTH - 1;

// Copies at most kMaxText characters and always writes the terminator, so the caller's buffer must
// hold ES4XX_TEXT_LENGTH bytes. For example, a 150-character text gives 99 characters and a '\0'
// at index 99, and an empty text gives just the '\0' at index 0.
void copyText(const std::string& text, char* buffer) {
  const std::size_t n = std::min(text.size(), kMaxText);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

// Accepts lengths 0 to 99. A name of exactly 100 characters fails here instead of being cut short
// later by copyText.
bool validName(const char* name) { return name != nullptr && std::strlen(name) <= kMaxText; }

// Linear search through the braced list, used for the small fixed sets of allowed setting values.
bool isOneOf(std::uint32_t value, std::initializer_list<std::uint32_t> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Resolves a channel of the given module type for a getter.
std::int32_t typedChannel(Simulation& sim, ES4xxHandle handle, std::uint32_t type,
                          ChannelState** channel) {
  // findChannel fills both the channel and its owning module. Any error it returns, such as an
  // invalid handle, is passed on before the type is looked at.
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findChannel(handle, channel, &module); r != ES4XX_OK) return r;
  if (module->type != type) return ES4XX_ERR_WRONG_DEVICE_TYPE;
  return ES4XX_OK;
}

// As typedChannel, for a setter: refused while the module has a running list.
std::int32_t settableChannel(Simulation& sim, ES4xxHandle handle, std::uint32_t type,
                             ChannelState** channel) {
  // Passing type 0 skips the module-type check. ES4xx_SetChannelName uses this because a name can
  // be set on a channel of any module type.
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findChannel(handle, channel, &module); r != ES4XX_OK) return r;
  if (type != 0 && module->type != type) return ES4XX_ERR_WRONG_DEVICE_TYPE;
  // The busy check comes after the handle and type checks. An unknown or wrong-type channel
  // therefore reports that error even while a list is running.
  if (sim.moduleRunning(*module)) return ES4XX_ERR_BUSY;
  return ES4XX_OK;
}

// Field is a pointer to a uint32_t member of ChannelState, so one body serves every ES411 and
// ES420 getter. Because the handle is resolved before the null check, a bad handle with a NULL out
// pointer answers the handle error.
template <typename Field>
std::int32_t getField(Simulation& sim, ES4xxHandle handle, std::uint32_t type, Field field,
                      std::uint32_t* out) {
  ChannelState* channel = nullptr;
  if (std::int32_t r = typedChannel(sim, handle, type, &channel); r != ES4XX_OK) return r;
  if (out == nullptr) return ES4XX_ERR_NULL_POINTER;
  *out = channel->*field;
  return ES4XX_OK;
}

// Valid is any callable taking the new value. It only runs after settableChannel succeeds, so an
// out-of-range value on a running module answers ES4XX_ERR_BUSY, not ES4XX_ERR_INVALID_VALUE. The
// member is written only when every check has passed.
template <typename Field, typename Valid>
std::int32_t setField(Simulation& sim, ES4xxHandle handle, std::uint32_t type, Field field,
                      std::uint32_t value, Valid valid) {
  ChannelState* channel = nullptr;
  if (std::int32_t r = settableChannel(sim, handle, type, &channel); r != ES4XX_OK) return r;
  if (!valid(value)) return ES4XX_ERR_INVALID_VALUE;
  channel->*field = value;
  return ES4XX_OK;
}

// Exact matches only. For example, 4000 is accepted but 3999 is not, and 0 is in the set as the
// default value.
bool validEs411LowPass(std::uint32_t mHz) {
  return isOneOf(mHz, {0, 4000000, 2000000, 800000, 400000, 200000, 80000, 40000, 20000, 8000, 4000,
                       2000, 800});
}

// Filter enables are stored as 0 or 1. Any other value, such as 2, is refused.
bool isFlag(std::uint32_t v) { return v <= 1; }

// This checks the list's own running flag, whereas channel setters ask whether the module has any
// running list. A stopped list on a module whose other list runs can still be changed here.
std::int32_t modifiableList(Simulation& sim, ES4xxHandle handle, DaqListState** list,
                            ModuleState** module) {
  if (std::int32_t r = sim.findList(handle, list, module); r != ES4XX_OK) return r;
  if ((*list)->running) return ES4XX_ERR_BUSY;
  return ES4XX_OK;
}

}  // namespace

extern "C" {

// ---- discovery

int32_t ES4xx_FindHardware(void) {
  // The result comes from the simulation alone, and it decides which module handles the find
  // functions accept afterwards.
  ES4XX_ENTER();
  return sim.findHardware();
}

int32_t ES4xx_GetChains(uint32_t* count, ES4xxHandle* chains) {
  ES4XX_ENTER();
  return sim.getChains(count, chains);
}

int32_t ES4xx_GetDevices(uint32_t* count, ES4xxHandle* devices) {
  ES4XX_ENTER();
  return sim.getDevices(count, devices);
}

int32_t ES4xx_GetDeviceChain(ES4xxHandle device, ES4xxHandle* chain) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  // Device getters share this shape: handle first, then the out pointer, then one field copied
  // from ModuleState.
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (chain == nullptr) return ES4XX_ERR_NULL_POINTER;
  *chain = module->chain;
  return ES4XX_OK;
}

int32_t ES4xx_GetDevicePosition(ES4xxHandle device, uint32_t* position) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (position == nullptr) return ES4XX_ERR_NULL_POINTER;
  *position = module->position;
  return ES4XX_OK;
}

// With a capacity of 2 and 4 channels, the call writes 2 handles and sets *count to 4. When
// channels is NULL, the incoming *count is never read.
int32_t ES4xx_GetDeviceChannels(ES4xxHandle device, uint32_t* count, ES4xxHandle* channels) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (count == nullptr) return ES4XX_ERR_NULL_POINTER;
  const auto available = static_cast<std::uint32_t>(module->channels.size());
  if (channels != nullptr)
    std::copy_n(module->channels.begin(), std::min(*count, available), channels);
  *count = available;
  return ES4XX_OK;
}

int32_t ES4xx_GetChainIpAddress(ES4xxHandle chain, char* buffer) {
  ES4XX_ENTER();
  es400::ChainState* state = nullptr;
  if (std::int32_t r = sim.findChain(chain, &state); r != ES4XX_OK) return r;
  if (buffer == nullptr) return ES4XX_ERR_NULL_POINTER;
  copyText(state->ip, buffer);
  return ES4XX_OK;
}

// Once findChain accepts the handle, the status is the constant ES4XX_CHAIN_CONNECTED. Any
// disconnection would have to show up as an error from findChain.
int32_t ES4xx_GetChainStatus(ES4xxHandle chain, uint32_t* status) {
  ES4XX_ENTER();
  es400::ChainState* state = nullptr;
  if (std::int32_t r = sim.findChain(chain, &state); r != ES4XX_OK) return r;
  if (status == nullptr) return ES4XX_ERR_NULL_POINTER;
  *status = ES4XX_CHAIN_CONNECTED;
  return ES4XX_OK;
}

int32_t ES4xx_GetDeviceSerialNum(ES4xxHandle device, uint32_t* serial) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (serial == nullptr) return ES4XX_ERR_NULL_POINTER;
  *serial = module->serial;
  return ES4XX_OK;
}

int32_t ES4xx_GetDeviceName(ES4xxHandle device, char* buffer) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (buffer == nullptr) return ES4XX_ERR_NULL_POINTER;
  copyText(module->name, buffer);
  return ES4XX_OK;
}

// Check order: handle, NULL name, length, busy. A too-long name on a running module therefore
// answers ES4XX_ERR_INVALID_VALUE.
int32_t ES4xx_SetDeviceName(ES4xxHandle device, const char* name) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (name == nullptr) return ES4XX_ERR_NULL_POINTER;
  if (!validName(name)) return ES4XX_ERR_INVALID_VALUE;
  if (sim.moduleRunning(*module)) return ES4XX_ERR_BUSY;
  module->name = name;
  return ES4XX_OK;
}

int32_t ES4xx_GetDeviceType(ES4xxHandle device, uint32_t* type) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (type == nullptr) return ES4XX_ERR_NULL_POINTER;
  *type = module->type;
  return ES4XX_OK;
}

// Both pointers are checked before either is written. The versions depend only on the module type:
// ES411 gets one fixed pair, and every other type gets the other pair.
int32_t ES4xx_GetDeviceVersions(ES4xxHandle device, uint32_t* hardware, uint32_t* firmware) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (hardware == nullptr || firmware == nullptr) return ES4XX_ERR_NULL_POINTER;
  *hardware = module->type == ES4XX_TYPE_ES411 ? 0x0102u : 0x0101u;
  *firmware = module->type == ES4XX_TYPE_ES411 ? 0x0305u : 0x0210u;
  return ES4XX_OK;
}

// ---- channels

int32_t ES4xx_SetChannelName(ES4xxHandle channel, const char* name) {
  // Unlike SetDeviceName, the busy check runs inside settableChannel before the name is looked at.
  // A NULL name on a running module answers ES4XX_ERR_BUSY.
  ES4XX_ENTER();
  ChannelState* state = nullptr;
  if (std::int32_t r = settableChannel(sim, channel, 0, &state); r != ES4XX_OK) return r;
  if (name == nullptr) return ES4XX_ERR_NULL_POINTER;
  if (!validName(name)) return ES4XX_ERR_INVALID_VALUE;
  state->name = name;
  return ES4XX_OK;
}

// Reads go through findChannel directly, with no busy or type check, so names and indexes stay
// readable while a list runs.
int32_t ES4xx_GetChannelName(ES4xxHandle channel, char* buffer) {
  ES4XX_ENTER();
  ChannelState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findChannel(channel, &state, &module); r != ES4XX_OK) return r;
  if (buffer == nullptr) return ES4XX_ERR_NULL_POINTER;
  copyText(state->name, buffer);
  return ES4XX_OK;
}

int32_t ES4xx_GetChannelIndex(ES4xxHandle channel, uint32_t* index) {
  ES4XX_ENTER();
  ChannelState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findChannel(channel, &state, &module); r != ES4XX_OK) return r;
  if (index == nullptr) return ES4XX_ERR_NULL_POINTER;
  *index = state->index;
  return ES4XX_OK;
}

int32_t ES411_GetMeasurementRange(ES4xxHandle channel, uint32_t* mV) {
  ES4XX_ENTER();
  return getField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::rangeMv, mV);
}

int32_t ES411_SetMeasurementRange(ES4xxHandle channel, uint32_t mV) {
  ES4XX_ENTER();
  // Exact range values only. For example, 5000 mV is refused even though it lies between the
  // accepted ranges.
  return setField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::rangeMv, mV, [](std::uint32_t v) {
    return isOneOf(v, {60000, 10000, 1000, 100});
  });
}

int32_t ES411_GetLPFrequency(ES4xxHandle channel, uint32_t* mHz) {
  ES4XX_ENTER();
  return getField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::lowPassMhz, mHz);
}

int32_t ES411_SetLPFrequency(ES4xxHandle channel, uint32_t mHz) {
  ES4XX_ENTER();
  return setField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::lowPassMhz, mHz,
                  validEs411LowPass);
}

int32_t ES411_GetSensorVoltage(ES4xxHandle channel, uint32_t* mV) {
  ES4XX_ENTER();
  return getField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::sensorMv, mV);
}

// Bounds are inclusive: 3500 and 15000 pass, 3499 and 15001 fail, and 0 switches the supply off.
int32_t ES411_SetSensorVoltage(ES4xxHandle channel, uint32_t mV) {
  ES4XX_ENTER();
  return setField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::sensorMv, mV,
                  [](std::uint32_t v) { return v == 0 || (v >= 3500 && v <= 15000); });
}

int32_t ES411_GetEnableAAFilter(ES4xxHandle channel, uint32_t* on) {
  ES4XX_ENTER();
  return getField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::aaFilter, on);
}

int32_t ES411_SetEnableAAFilter(ES4xxHandle channel, uint32_t on) {
  ES4XX_ENTER();
  return setField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::aaFilter, on, isFlag);
}

int32_t ES411_GetEnableFIRFilter(ES4xxHandle channel, uint32_t* on) {
  ES4XX_ENTER();
  return getField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::firFilter, on);
}

int32_t ES411_SetEnableFIRFilter(ES4xxHandle channel, uint32_t on) {
  ES4XX_ENTER();
  return setField(sim, channel, ES4XX_TYPE_ES411, &ChannelState::firFilter, on, isFlag);
}

int32_t ES420_GetLPFrequency(ES4xxHandle channel, uint32_t* mHz) {
  ES4XX_ENTER();
  return getField(sim, channel, ES4XX_TYPE_ES420, &ChannelState::lowPassMhz, mHz);
}

// Inclusive bounds: 50 and 5000 pass, 49 fails, and 0 keeps the default.
int32_t ES420_SetLPFrequency(ES4xxHandle channel, uint32_t mHz) {
  ES4XX_ENTER();
  return setField(sim, channel, ES4XX_TYPE_ES420, &ChannelState::lowPassMhz, mHz,
                  [](std::uint32_t v) { return v == 0 || (v >= 50 && v <= 5000); });
}

int32_t ES420_GetThermocoupleType(ES4xxHandle channel, uint32_t* type) {
  ES4XX_ENTER();
  return getField(sim, channel, ES4XX_TYPE_ES420, &ChannelState::thermocouple, type);
}

int32_t ES420_SetThermocoupleType(ES4xxHandle channel, uint32_t type) {
  ES4XX_ENTER();
  // Only the character code of 'K' is accepted, so 'J' or 'k' answer ES4XX_ERR_INVALID_VALUE.
  return setField(sim, channel, ES4XX_TYPE_ES420, &ChannelState::thermocouple, type,
                  [](std::uint32_t v) { return v == 'K'; });
}

// ---- configuration and DAQ lists

int32_t ES4xx_ApplyChainConfig(ES4xxHandle chain) {
  ES4XX_ENTER();
  return sim.applyChainConfig(chain);
}

// The device handle is only validated. maxDaqLists takes no module, so every device reports the
// same maximum.
int32_t ES4xx_GetDeviceMaxDAQLists(ES4xxHandle device, uint32_t* max) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (max == nullptr) return ES4XX_ERR_NULL_POINTER;
  *max = sim.maxDaqLists();
  return ES4XX_OK;
}

// Follows the count pattern and also reports written minus one through lastIndex. With periods
// NULL, nothing is written and lastIndex is -1. With capacity 3 and 5 periods, 3 are written,
// *count becomes 5 and lastIndex is 2.
int32_t ES4xx_GetDeviceSamplePeriods(ES4xxHandle device, uint32_t* count, uint32_t* periods,
                                     int32_t* lastIndex) {
  ES4XX_ENTER();
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findModule(device, &module); r != ES4XX_OK) return r;
  if (count == nullptr) return ES4XX_ERR_NULL_POINTER;
  const auto& list = sim.samplePeriods(*module);
  const auto available = static_cast<std::uint32_t>(list.size());
  std::uint32_t written = 0;
  if (periods != nullptr) {
    written = std::min(*count, available);
    std::copy_n(list.begin(), written, periods);
  }
  *count = available;
  if (lastIndex != nullptr) *lastIndex = static_cast<std::int32_t>(written) - 1;
  return ES4XX_OK;
}

int32_t ES4xx_CreateDAQList(ES4xxHandle device, ES4xxHandle* list) {
  ES4XX_ENTER();
  return sim.createList(device, list);
}

int32_t ES4xx_GetDeviceDAQLists(ES4xxHandle device, uint32_t* count, ES4xxHandle* lists) {
  ES4XX_ENTER();
  return sim.deviceLists(device, count, lists);
}

// Check order: list not running, channel resolves, same owning module (compared by ModuleState
// pointer), not already present by handle value. Appending at the end fixes the channel's position
// in each record.
int32_t ES4xx_DAQListAddChannel(ES4xxHandle list, ES4xxHandle channel) {
  ES4XX_ENTER();
  DaqListState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = modifiableList(sim, list, &state, &module); r != ES4XX_OK) return r;
  ChannelState* ch = nullptr;
  ModuleState* owner = nullptr;
  if (std::int32_t r = sim.findChannel(channel, &ch, &owner); r != ES4XX_OK) return r;
  if (owner != module) return ES4XX_ERR_FOREIGN_CHANNEL;
  if (std::find(state->channels.begin(), state->channels.end(), channel) != state->channels.end())
    return ES4XX_ERR_CHANNEL_IN_LIST;
  state->channels.push_back(channel);
  return ES4XX_OK;
}

// The period must equal one of the module's supported periods exactly. For example, a value
// between two supported periods is refused, not rounded.
int32_t ES4xx_DAQListSetSamplePeriod(ES4xxHandle list, uint32_t period) {
  ES4XX_ENTER();
  DaqListState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = modifiableList(sim, list, &state, &module); r != ES4XX_OK) return r;
  const auto& periods = sim.samplePeriods(*module);
  if (std::find(periods.begin(), periods.end(), period) == periods.end())
    return ES4XX_ERR_INVALID_VALUE;
  state->period = period;
  return ES4XX_OK;
}

int32_t ES4xx_DeleteDAQList(ES4xxHandle list) {
  ES4XX_ENTER();
  return sim.deleteList(list);
}

// The channel handle is not resolved, only searched for in the list. Any handle absent from the
// list, valid or not, answers ES4XX_ERR_CHANNEL_NOT_IN_LIST. erase keeps the remaining channels in
// their record order.
int32_t ES4xx_DAQListRemoveChannel(ES4xxHandle list, ES4xxHandle channel) {
  ES4XX_ENTER();
  DaqListState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = modifiableList(sim, list, &state, &module); r != ES4XX_OK) return r;
  auto it = std::find(state->channels.begin(), state->channels.end(), channel);
  if (it == state->channels.end()) return ES4XX_ERR_CHANNEL_NOT_IN_LIST;
  state->channels.erase(it);
  return ES4XX_OK;
}

// Uses findList rather than modifiableList, so a running list can still be read. Copying follows
// the same count pattern as the device getters.
int32_t ES4xx_DAQListGetChannels(ES4xxHandle list, uint32_t* count, ES4xxHandle* channels) {
  ES4XX_ENTER();
  DaqListState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findList(list, &state, &module); r != ES4XX_OK) return r;
  if (count == nullptr) return ES4XX_ERR_NULL_POINTER;
  const auto available = static_cast<std::uint32_t>(state->channels.size());
  if (channels != nullptr)
    std::copy_n(state->channels.begin(), std::min(*count, available), channels);
  *count = available;
  return ES4XX_OK;
}

int32_t ES4xx_DAQListGetSamplePeriod(ES4xxHandle list, uint32_t* period) {
  ES4XX_ENTER();
  DaqListState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findList(list, &state, &module); r != ES4XX_OK) return r;
  if (period == nullptr) return ES4XX_ERR_NULL_POINTER;
  *period = state->period;
  return ES4XX_OK;
}

int32_t ES4xx_StartDAQLists(uint32_t count, const ES4xxHandle* lists) {
  ES4XX_ENTER();
  return sim.startLists(count, lists);
}

int32_t ES4xx_StopChainDAQLists(ES4xxHandle chain) {
  ES4XX_ENTER();
  return sim.stopChainLists(chain);
}

// Stub calls still pass through ES4XX_ENTER, so an error from the common entry is answered instead
// of ES4XX_ERR_NOT_SUPPORTED.
int32_t ES4xx_PauseDAQList(ES4xxHandle) {
  ES4XX_ENTER();
  return ES4XX_ERR_NOT_SUPPORTED;
}

int32_t ES4xx_UnpauseDAQList(ES4xxHandle) {
  ES4XX_ENTER();
  return ES4XX_ERR_NOT_SUPPORTED;
}

// Only the pointer is checked; the clock value itself comes from the simulation.
int32_t ES4xx_GetClock(uint32_t* microseconds) {
  ES4XX_ENTER();
  if (microseconds == nullptr) return ES4XX_ERR_NULL_POINTER;
  *microseconds = sim.clockMicroseconds();
  return ES4XX_OK;
}

// Every check runs before any field is written, so a refused call keeps the old buffer settings.
// notifyBytes may be 0 or equal to bytes. For example, bytes 1024 with notifyBytes 2048 is
// refused. The list must not be running.
int32_t ES4xx_DAQListSetBuffer(ES4xxHandle list, uint32_t bytes, uint32_t mode,
                               uint32_t notifyBytes, uint32_t reserved1, uint32_t reserved2) {
  ES4XX_ENTER();
  DaqListState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = modifiableList(sim, list, &state, &module); r != ES4XX_OK) return r;
  if (bytes == 0 || notifyBytes > bytes || reserved1 != 0 || reserved2 != 0 ||
      (mode != ES4XX_BUFFER_KEEP_NEWEST && mode != ES4XX_BUFFER_KEEP_OLDEST))
    return ES4XX_ERR_INVALID_VALUE;
  state->bufferBytes = bytes;
  state->mode = mode;
  state->notifyBytes = notifyBytes;
  return ES4XX_OK;
}

int32_t ES4xx_DAQListGetData(ES4xxHandle list, uint32_t bufferBytes, uint32_t* bytesRead,
                             uint32_t* buffer) {
  ES4XX_ENTER();
  return sim.getData(list, bufferBytes, bytesRead, buffer);
}

int32_t ES4xx_DAQListSetJumpPolicy(ES4xxHandle, uint32_t) {
  ES4XX_ENTER();
  return ES4XX_ERR_NOT_SUPPORTED;
}

// Reads the running flag through findList, so the status is available whether or not the list
// runs.
int32_t ES4xx_DAQListGetStatus(ES4xxHandle list, uint32_t* status) {
  ES4XX_ENTER();
  DaqListState* state = nullptr;
  ModuleState* module = nullptr;
  if (std::int32_t r = sim.findList(list, &state, &module); r != ES4XX_OK) return r;
  if (status == nullptr) return ES4XX_ERR_NULL_POINTER;
  *status = state->running ? ES4XX_DAQ_RUNNING : ES4XX_DAQ_STOPPED;
  return ES4XX_OK;
}

// ---- miscellaneous

int32_t ES4xx_SetErrorCallback(ES4xxErrorCallback, void*) {
  ES4XX_ENTER();
  return ES4XX_ERR_NOT_SUPPORTED;
}

int32_t ES4xx_SetEventCallback(ES4xxEventCallback, void*) {
  ES4XX_ENTER();
  return ES4XX_ERR_NOT_SUPPORTED;
}

// available must match the length of kTypes. With capacity 1, only the ES411 type is written and
// *count becomes 2.
int32_t ES4xx_GetSupportedDeviceTypes(uint32_t* count, uint32_t* types) {
  ES4XX_ENTER();
  if (count == nullptr) return ES4XX_ERR_NULL_POINTER;
  constexpr std::uint32_t kTypes[] = {ES4XX_TYPE_ES411, ES4XX_TYPE_ES420};
  constexpr std::uint32_t available = 2;
  if (types != nullptr) std::copy_n(kTypes, std::min(*count, available), types);
  *count = available;
  return ES4XX_OK;
}

int32_t ES4xx_PointOutDevice(ES4xxHandle, uint32_t) {
  ES4XX_ENTER();
  return ES4XX_ERR_NOT_SUPPORTED;
}

int32_t ES4xx_SendXcpCommand(ES4xxHandle, const uint8_t*, uint32_t, uint8_t*, uint32_t*) {
  ES4XX_ENTER();
  return ES4XX_ERR_NOT_SUPPORTED;
}

// The fixed text goes through copyText like every other text result, so it is cut to kMaxText
// characters and terminated.
int32_t ES4xx_GetDriverVersion(char* buffer) {
  ES4XX_ENTER();
  if (buffer == nullptr) return ES4XX_ERR_NULL_POINTER;
  copyText("ES4xx simulated driver 1.0", buffer);
  return ES4XX_OK;
}

// Runs under the same lock as every other call, so no other driver call can overlap with this
// reset.
int32_t ES4xx_UninitialiseDriver(void) {
  ES4XX_ENTER();
  return sim.uninitialise();
}

}  // extern "C"
