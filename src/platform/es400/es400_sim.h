// Control interface of the simulated ES4xx hardware behind ES400Driver_cdecl.dll.
//
// The functions live in the driver library itself, so there is exactly one simulation per
// process: a test that links the library and a plugin that dlopen()s the same file share
// it. They have C linkage so a program that loads the library at run time can reach them
// with dlsym() (es4xx_sim::Api below resolves them all).
//
// Devices and channels are named by the same handles the driver hands out: a module's
// handles are fixed when it is added and stay the same across unplug, replug and rescan.
// A module added, or replugged, becomes reachable through the driver at the next
// ES4xx_FindHardware.
//
// Time: the world clock runs in microseconds from 0 at reset. In real-time mode it follows
// std::chrono::steady_clock; in stepped mode it moves only through ES4xxSim_Advance (and
// simulated call delays). ES4xx_GetClock answers its low 32 bits. Each module has its own
// clock: module_us = offset_us + world_us * (1 + ppm / 1e6).
//
// All functions are thread-safe (one lock shared with the driver calls) and answer the
// driver's ES4XX_* result codes where they return int32_t.
#ifndef ES400_SIM_H
#define ES400_SIM_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "es400_driver.h"

#ifdef __cplusplus
extern "C" {
#endif

// Signal of one channel in raw units (ES411 microvolts, ES420 milli-degrees Celsius),
// evaluated at the module time t (seconds) of each record:
//   offset + amplitude * sin(2 pi frequency t + phase) + slope * t + noise
// where noise is uniform in [-noiseAmplitude, +noiseAmplitude], a pure function of
// (noiseSeed, channel, t) so equal seeds give equal data. ES411 values are clipped to the
// channel's measurement range (+-range mV), ES420 values to the K-type range
// (-200 .. 1372 degrees Celsius); all to int32.
typedef struct ES4xxSimSignal {
  double offset;
  double amplitude;
  double frequencyHz;
  double phase;
  double slopePerSecond;
  double noiseAmplitude;
  uint64_t noiseSeed;
} ES4xxSimSignal;

// Back to the power-on state: no chains, real-time clock at 0, no call delays, no injected
// failures, handle numbering restarted.
ES4XX_API void ES4xxSim_Reset(void);
// Reset, then the rig present when the library loads: chain "192.168.40.10" with an ES411
// (serial 411001, position 1) and an ES420 (serial 420001, position 2), with sine and
// constant signals on their channels.
ES4XX_API void ES4xxSim_LoadDefaultRig(void);

// Adds a chain; answers its handle (0 when the text is NULL or longer than 99 characters).
ES4XX_API ES4xxHandle ES4xxSim_AddChain(const char* ipAddress);
// Adds a module at the end of the chain (position = modules on the chain + 1); type
// ES4XX_TYPE_ES411 or ES4XX_TYPE_ES420. Answers the device handle, 0 for a bad chain or type.
ES4XX_API ES4xxHandle ES4xxSim_AddModule(ES4xxHandle chain, uint32_t type, uint32_t serial);
// Handle of channel `index` of a module, 0 when out of range.
ES4XX_API ES4xxHandle ES4xxSim_ChannelHandle(ES4xxHandle device, uint32_t index);

ES4XX_API int32_t ES4xxSim_SetSignal(ES4xxHandle channel, const ES4xxSimSignal* signal);

// Unplug / replug. While unplugged every driver call on the handles (and on the module's
// DAQ lists) answers ES4XX_ERR_DISCONNECTED and no records are produced; after a replug
// the module comes back at the next ES4xx_FindHardware. A rescan while unplugged drops
// the module's DAQ lists.
ES4XX_API int32_t ES4xxSim_UnplugModule(ES4xxHandle device);
ES4XX_API int32_t ES4xxSim_ReplugModule(ES4xxHandle device);
ES4XX_API int32_t ES4xxSim_UnplugChain(ES4xxHandle chain);
ES4XX_API int32_t ES4xxSim_ReplugChain(ES4xxHandle chain);

// World clock.
ES4XX_API void ES4xxSim_SetStepped(bool stepped);
ES4XX_API void ES4xxSim_Advance(uint64_t microseconds);  // stepped mode only
ES4XX_API uint64_t ES4xxSim_WorldTime(void);             // microseconds since reset
// Sets the world clock (stepped mode only), e.g. to just before 2^32 us. Backwards only
// while no DAQ list runs (else ES4XX_ERR_BUSY).
ES4XX_API int32_t ES4xxSim_SetWorldTime(uint64_t microseconds);

// Module clock: drift against the world clock, and its current time (sets the offset so
// the module time now is `microseconds`). Refused with ES4XX_ERR_BUSY while a list runs.
ES4XX_API int32_t ES4xxSim_SetClockDrift(ES4xxHandle device, double ppm);
ES4XX_API int32_t ES4xxSim_SetModuleTime(ES4xxHandle device, uint64_t microseconds);
ES4XX_API uint64_t ES4xxSim_ModuleTime(ES4xxHandle device);  // full width, 0 if unknown
// Delay between ES4xx_StartDAQLists and the module's first record (world microseconds).
ES4XX_API int32_t ES4xxSim_SetStartLatency(ES4xxHandle device, uint32_t microseconds);

// The next `count` records the module produces are lost (a gap in the time stamps).
ES4XX_API int32_t ES4xxSim_DropRecords(ES4xxHandle device, uint32_t count);
// Records dropped by buffer overrun on the list since it started.
ES4XX_API uint64_t ES4xxSim_OverrunCount(ES4xxHandle list);

// Call delays: every driver call takes `typicalUs`, and with probability `longChance`
// (0..1) `longUs` instead, drawn from a generator seeded with `seed`. In real-time mode
// the call sleeps; in stepped mode the world clock advances by the delay. Zero delays
// switch it off (the default).
ES4XX_API void ES4xxSim_SetCallDelay(uint32_t typicalUs, uint32_t longUs, double longChance,
                                     uint64_t seed);

// Failure injection: the next `count` calls of the driver function `name` (e.g.
// "ES411_SetMeasurementRange") answer `result` without doing anything. count 0 clears.
ES4XX_API int32_t ES4xxSim_FailCalls(const char* name, uint32_t count, int32_t result);

// Counters for tests of callers.
ES4XX_API uint32_t ES4xxSim_ApplyCount(ES4xxHandle chain);
ES4XX_API uint32_t ES4xxSim_UninitialiseCount(void);
ES4XX_API uint32_t ES4xxSim_CallCount(const char* name);

#ifdef __cplusplus
}

#include <dlfcn.h>

#include <type_traits>

namespace es4xx_sim {

// The control functions resolved from a library handle (for programs that dlopen() the
// driver). ok() tells whether every function was found.
struct Api {
  decltype(&ES4xxSim_Reset) Reset = nullptr;
  decltype(&ES4xxSim_LoadDefaultRig) LoadDefaultRig = nullptr;
  decltype(&ES4xxSim_AddChain) AddChain = nullptr;
  decltype(&ES4xxSim_AddModule) AddModule = nullptr;
  decltype(&ES4xxSim_ChannelHandle) ChannelHandle = nullptr;
  decltype(&ES4xxSim_SetSignal) SetSignal = nullptr;
  decltype(&ES4xxSim_UnplugModule) UnplugModule = nullptr;
  decltype(&ES4xxSim_ReplugModule) ReplugModule = nullptr;
  decltype(&ES4xxSim_UnplugChain) UnplugChain = nullptr;
  decltype(&ES4xxSim_ReplugChain) ReplugChain = nullptr;
  decltype(&ES4xxSim_SetStepped) SetStepped = nullptr;
  decltype(&ES4xxSim_Advance) Advance = nullptr;
  decltype(&ES4xxSim_WorldTime) WorldTime = nullptr;
  decltype(&ES4xxSim_SetWorldTime) SetWorldTime = nullptr;
  decltype(&ES4xxSim_SetClockDrift) SetClockDrift = nullptr;
  decltype(&ES4xxSim_SetModuleTime) SetModuleTime = nullptr;
  decltype(&ES4xxSim_ModuleTime) ModuleTime = nullptr;
  decltype(&ES4xxSim_SetStartLatency) SetStartLatency = nullptr;
  decltype(&ES4xxSim_DropRecords) DropRecords = nullptr;
  decltype(&ES4xxSim_OverrunCount) OverrunCount = nullptr;
  decltype(&ES4xxSim_SetCallDelay) SetCallDelay = nullptr;
  decltype(&ES4xxSim_FailCalls) FailCalls = nullptr;
  decltype(&ES4xxSim_ApplyCount) ApplyCount = nullptr;
  decltype(&ES4xxSim_UninitialiseCount) UninitialiseCount = nullptr;
  decltype(&ES4xxSim_CallCount) CallCount = nullptr;

  bool ok() const {
    return Reset && LoadDefaultRig && AddChain && AddModule && ChannelHandle && SetSignal &&
           UnplugModule && ReplugModule && UnplugChain && ReplugChain && SetStepped && Advance &&
           WorldTime && SetWorldTime && SetClockDrift && SetModuleTime && ModuleTime &&
           SetStartLatency && DropRecords && OverrunCount && SetCallDelay && FailCalls &&
           ApplyCount && UninitialiseCount && CallCount;
  }

  static Api resolve(void* library) {
    Api a;
    auto get = [library](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(library, name));
    };
    get(a.Reset, "ES4xxSim_Reset");
    get(a.LoadDefaultRig, "ES4xxSim_LoadDefaultRig");
    get(a.AddChain, "ES4xxSim_AddChain");
    get(a.AddModule, "ES4xxSim_AddModule");
    get(a.ChannelHandle, "ES4xxSim_ChannelHandle");
    get(a.SetSignal, "ES4xxSim_SetSignal");
    get(a.UnplugModule, "ES4xxSim_UnplugModule");
    get(a.ReplugModule, "ES4xxSim_ReplugModule");
    get(a.UnplugChain, "ES4xxSim_UnplugChain");
    get(a.ReplugChain, "ES4xxSim_ReplugChain");
    get(a.SetStepped, "ES4xxSim_SetStepped");
    get(a.Advance, "ES4xxSim_Advance");
    get(a.WorldTime, "ES4xxSim_WorldTime");
    get(a.SetWorldTime, "ES4xxSim_SetWorldTime");
    get(a.SetClockDrift, "ES4xxSim_SetClockDrift");
    get(a.SetModuleTime, "ES4xxSim_SetModuleTime");
    get(a.ModuleTime, "ES4xxSim_ModuleTime");
    get(a.SetStartLatency, "ES4xxSim_SetStartLatency");
    get(a.DropRecords, "ES4xxSim_DropRecords");
    get(a.OverrunCount, "ES4xxSim_OverrunCount");
    get(a.SetCallDelay, "ES4xxSim_SetCallDelay");
    get(a.FailCalls, "ES4xxSim_FailCalls");
    get(a.ApplyCount, "ES4xxSim_ApplyCount");
    get(a.UninitialiseCount, "ES4xxSim_UninitialiseCount");
    get(a.CallCount, "ES4xxSim_CallCount");
    return a;
  }
};

}  // namespace es4xx_sim
#endif

#endif  // ES400_SIM_H
