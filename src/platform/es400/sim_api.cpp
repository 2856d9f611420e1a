// The exported control functions of the simulation (es400_sim.h).
#include <mutex>

#include "es400_sim.h"
#include "simulation.hpp"

namespace {

template <typename F>
auto locked(F&& f) {
  es400::Simulation& sim = es400::Simulation::instance();
  std::lock_guard<std::mutex> lock(sim.mutex());
  return f(sim);
}

}  // namespace

using es400::Simulation;

extern "C" {

void ES4xxSim_Reset(void) {
  locked([](Simulation& s) { s.reset(); });
}

void ES4xxSim_LoadDefaultRig(void) {
  locked([](Simulation& s) { s.loadDefaultRig(); });
}

ES4xxHandle ES4xxSim_AddChain(const char* ipAddress) {
  return locked([&](Simulation& s) { return s.addChain(ipAddress); });
}

ES4xxHandle ES4xxSim_AddModule(ES4xxHandle chain, uint32_t type, uint32_t serial) {
  return locked([&](Simulation& s) { return s.addModule(chain, type, serial); });
}

ES4xxHandle ES4xxSim_ChannelHandle(ES4xxHandle device, uint32_t index) {
  return locked([&](Simulation& s) { return s.channelHandle(device, index); });
}

int32_t ES4xxSim_SetSignal(ES4xxHandle channel, const ES4xxSimSignal* signal) {
  return locked([&](Simulation& s) { return s.setSignal(channel, signal); });
}

int32_t ES4xxSim_UnplugModule(ES4xxHandle device) {
  return locked([&](Simulation& s) { return s.plugModule(device, false); });
}

int32_t ES4xxSim_ReplugModule(ES4xxHandle device) {
  return locked([&](Simulation& s) { return s.plugModule(device, true); });
}

int32_t ES4xxSim_UnplugChain(ES4xxHandle chain) {
  return locked([&](Simulation& s) { return s.plugChain(chain, false); });
}

int32_t ES4xxSim_ReplugChain(ES4xxHandle chain) {
  return locked([&](Simulation& s) { return s.plugChain(chain, true); });
}

void ES4xxSim_SetStepped(bool stepped) {
  locked([&](Simulation& s) { s.setStepped(stepped); });
}

void ES4xxSim_Advance(uint64_t microseconds) {
  locked([&](Simulation& s) { s.advance(microseconds); });
}

uint64_t ES4xxSim_WorldTime(void) {
  return locked([](Simulation& s) { return s.worldTime(); });
}

int32_t ES4xxSim_SetWorldTime(uint64_t microseconds) {
  return locked([&](Simulation& s) { return s.setWorldTime(microseconds); });
}

int32_t ES4xxSim_SetClockDrift(ES4xxHandle device, double ppm) {
  return locked([&](Simulation& s) { return s.setClockDrift(device, ppm); });
}

int32_t ES4xxSim_SetModuleTime(ES4xxHandle device, uint64_t microseconds) {
  return locked([&](Simulation& s) { return s.setModuleTime(device, microseconds); });
}

uint64_t ES4xxSim_ModuleTime(ES4xxHandle device) {
  return locked([&](Simulation& s) { return s.moduleTime(device); });
}

int32_t ES4xxSim_SetStartLatency(ES4xxHandle device, uint32_t microseconds) {
  return locked([&](Simulation& s) { return s.setStartLatency(device, microseconds); });
}

int32_t ES4xxSim_DropRecords(ES4xxHandle device, uint32_t count) {
  return locked([&](Simulation& s) { return s.dropRecords(device, count); });
}

uint64_t ES4xxSim_OverrunCount(ES4xxHandle list) {
  return locked([&](Simulation& s) { return s.overrunCount(list); });
}

void ES4xxSim_SetCallDelay(uint32_t typicalUs, uint32_t longUs, double longChance, uint64_t seed) {
  locked([&](Simulation& s) { s.setCallDelay(typicalUs, longUs, longChance, seed); });
}

int32_t ES4xxSim_FailCalls(const char* name, uint32_t count, int32_t result) {
  return locked([&](Simulation& s) { return s.failCalls(name, count, result); });
}

uint32_t ES4xxSim_ApplyCount(ES4xxHandle chain) {
  return locked([&](Simulation& s) { return s.applyCount(chain); });
}

uint32_t ES4xxSim_UninitialiseCount(void) {
  return locked([](Simulation& s) { return s.uninitialiseCount(); });
}

uint32_t ES4xxSim_CallCount(const char* name) {
  return locked([&](Simulation& s) { return s.callCount(name); });
}

}  // extern "C"
