// The control calls of the simulation (daqmx_sim.h).
#include <mutex>
#include <string>

#include "daqmx_sim.h"
#include "simulation.hpp"

using daqmx::Simulation;

namespace {
// All control calls act on the same singleton as the exported driver calls.
Simulation& sim() { return Simulation::instance(); }
}  // namespace

// Card ids keep counting across this reset, while task handles start again at 1.
extern "C" DAQMX_API void DAQmxSim_Reset(void) { sim().resetAll(); }

extern "C" DAQMX_API void DAQmxSim_LoadDefaultCards(void) { sim().loadDefaultCards(); }

extern "C" DAQMX_API int32_t DAQmxSim_AddCard(const char* deviceName, const char* productType,
                                              int32_t aoCount, uint32_t serialNumber) {
  // The null checks come before the conversion to std::string, since building a std::string from a
  // null pointer is undefined.
  if (deviceName == nullptr || productType == nullptr) return DAQMX_ERR_NULL_POINTER;
  return sim().addCard(deviceName, productType, aoCount, serialNumber);
}

extern "C" DAQMX_API int32_t DAQmxSim_RemoveCard(const char* deviceName) {
  if (deviceName == nullptr) return DAQMX_ERR_NULL_POINTER;
  return sim().removeCard(deviceName);
}

extern "C" DAQMX_API int32_t DAQmxSim_FailNextProductTypeRead(const char* deviceName) {
  if (deviceName == nullptr) return DAQMX_ERR_NULL_POINTER;
  // findCard takes no lock of its own, so the simulation mutex is held around the lookup and the
  // change to the flag.
  std::lock_guard lock(sim().mutex());
  daqmx::Card* card = sim().findCard(std::string(deviceName));
  if (card == nullptr) return DAQMX_ERR_NO_SUCH_DEVICE;
  card->failNextProductRead = true;
  return DAQMX_SUCCESS;
}

extern "C" DAQMX_API int32_t DAQmxSim_InjectStatus(const char* functionName, int32_t status,
                                                   int32_t calls) {
  if (functionName == nullptr) return DAQMX_ERR_NULL_POINTER;
  // Name, status and count are checked in Simulation::inject.
  return sim().inject(functionName, status, calls);
}

extern "C" DAQMX_API int32_t DAQmxSim_GetOutput(const char* deviceName, int32_t index,
                                                double* volts, uint16_t* code,
                                                uint32_t* writeCount, DAQmxTaskHandle* owner) {
  if (deviceName == nullptr) return DAQMX_ERR_NULL_POINTER;
  std::lock_guard lock(sim().mutex());
  daqmx::Card* card = sim().findCard(std::string(deviceName));
  if (card == nullptr) return DAQMX_ERR_NO_SUCH_DEVICE;
  // index must lie within the card's outputs; negative indexes are rejected as well.
  if (index < 0 || index >= static_cast<int32_t>(card->outputs.size()))
    return DAQMX_ERR_CHANNEL_NOT_ON_DEVICE;
  const daqmx::Output& out = card->outputs[static_cast<std::size_t>(index)];
  // The voltage is computed back from the stored code, so it is the quantised value and not the
  // exact number written.
  if (volts != nullptr) *volts = daqmx::codeToVolts(out.code);
  if (code != nullptr) *code = out.code;
  if (writeCount != nullptr) *writeCount = out.writes;
  if (owner != nullptr) *owner = out.owner;
  return DAQMX_SUCCESS;
}

extern "C" DAQMX_API int32_t DAQmxSim_GetResetCount(const char* deviceName, uint32_t* resets) {
  if (deviceName == nullptr || resets == nullptr) return DAQMX_ERR_NULL_POINTER;
  std::lock_guard lock(sim().mutex());
  daqmx::Card* card = sim().findCard(std::string(deviceName));
  if (card == nullptr) return DAQMX_ERR_NO_SUCH_DEVICE;
  *resets = card->resets;
  return DAQMX_SUCCESS;
}

extern "C" DAQMX_API int32_t DAQmxSim_GetTaskCount(uint32_t* tasks) {
  if (tasks == nullptr) return DAQMX_ERR_NULL_POINTER;
  std::lock_guard lock(sim().mutex());
  *tasks = static_cast<uint32_t>(sim().tasks().size());
  return DAQMX_SUCCESS;
}
