// What both Zentap benchmarks share: the simulated driver (opened from the same file the
// engine binds, so its control functions steer the modules the engine sees), the replacement
// host with its own input channels switched off, an engine whose performance counter follows
// the stepped world clock, ramp signals whose values are known at every stamp, and the checks
// that end a run with a clear failure when the data did not arrive.
#pragma once

#include <dlfcn.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/message_service.hpp"
#include "platform/es400/es400_sim.h"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/app.hpp"
#include "simhost/app_objects.hpp"
#include "simhost/channel.hpp"
#include "zentap_engine.hpp"

namespace zentap::bench {

[[noreturn]] inline void Fail(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("zentap bench FAILED: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::exit(1);
}

inline std::filesystem::path DriverFolder() {
  return std::filesystem::path(ZENTAP_DRIVER_FILE).parent_path();
}

inline es4xx_sim::Api& Sim() {
  static void* library = ::dlopen(ZENTAP_DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
  static es4xx_sim::Api api = es4xx_sim::Api::resolve(library);
  return api;
}

// Any message the engine shows (a missing driver, a missing name) fails the run.
class CountingMessages : public common::MessageService {
 public:
  common::MessageAnswer Show(common::MessageKind, const std::string& text,
                             common::MessageButtons) override {
    ++shown;
    last = text;
    return common::MessageAnswer::kOk;
  }
  int shown = 0;
  std::string last;
};

// Raw value of a ramp channel: offset + slope × module seconds, in raw units (µV, m°C).
struct Ramp {
  double offset;
  double slopePerSecond;
  double At(double stampUs) const { return offset + slopePerSecond * stampUs * 1e-6; }
};

// Distinct ramps per channel, so a value written into the wrong host channel shows.
inline Ramp RampOf(std::uint32_t type, int globalChannel) {
  if (type == ES4XX_TYPE_ES411) return {10000.0 * (globalChannel + 1), 1000.0};  // µV
  return {20000.0 + 100.0 * globalChannel, 10.0};                                // m°C
}

struct Rig {
  std::shared_ptr<CountingMessages> messages = std::make_shared<CountingMessages>();
  std::shared_ptr<simhost::SimApp> app;
  std::unique_ptr<ZentapEngine> engine;

  // `hostClock`: the host runs its own clock (Zentap follows it) or not (Zentap supplies it).
  Rig(double hostRate, bool hostClock) {
    if (!Sim().ok()) Fail("control functions of %s not found", ZENTAP_DRIVER_FILE);
    Sim().Reset();
    Sim().SetStepped(true);
    runtime::InstallMessageService(messages);

    simhost::Options options;
    for (auto& c : options.defaultSetup.channels) c.used = false;
    options.defaultSetup.sampleRate = hostRate;
    options.defaultSetup.hostClock = hostClock;
    app = simhost::CreateApp(options);
    app->GetEngine().ApplySetup(options.defaultSetup);
    if (app->GetEngine().HostClock() != hostClock || app->GetEngine().SampleRate() != hostRate)
      Fail("the host did not take its clock setting or rate %g", hostRate);

    engine = std::make_unique<ZentapEngine>();
    engine->SetPerformanceCounter(
        PerformanceCounter([] { return static_cast<std::int64_t>(Sim().WorldTime()) * 10; }));
  }
  ~Rig() {
    engine.reset();
    runtime::InstallMessageService(nullptr);
  }

  // Adds `count` modules of `type`, `perChain` to a chain, each channel on its own ramp.
  void AddModules(std::uint32_t type, int count, int perChain) {
    const std::uint32_t channels = type == ES4XX_TYPE_ES411 ? 4 : 8;
    ES4xxHandle chain = 0;
    int global = 0;
    for (int m = 0; m < count; ++m) {
      if (m % perChain == 0) {
        const std::string ip = "10.0.0." + std::to_string(m / perChain + 1);
        chain = Sim().AddChain(ip.c_str());
        if (chain == 0) Fail("chain %s not added", ip.c_str());
      }
      const ES4xxHandle device =
          Sim().AddModule(chain, type, (type == ES4XX_TYPE_ES411 ? 411001u : 420001u) + m);
      if (device == 0) Fail("module %d not added", m);
      for (std::uint32_t i = 0; i < channels; ++i) {
        const Ramp ramp = RampOf(type, global++);
        ES4xxSimSignal signal{};
        signal.offset = ramp.offset;
        signal.slopePerSecond = ramp.slopePerSecond;
        if (Sim().SetSignal(Sim().ChannelHandle(device, i), &signal) != ES4XX_OK)
          Fail("signal of module %d channel %u refused", m, i);
      }
    }
  }

  simhost::Channel& HostChannel(const TES4xxChannel& channel) const {
    auto c = std::dynamic_pointer_cast<simhost::Channel>(engine->HostChannel(channel));
    if (!c) Fail("no host channel for %s", channel.name.c_str());
    return *c;
  }

  // The checks every run ends with: nothing shown, nothing lost, nothing overrun.
  void CheckNothingLost() const {
    if (messages->shown > 0) Fail("the engine showed \"%s\"", messages->last.c_str());
    auto info = std::dynamic_pointer_cast<simhost::AcquisitionInfo>(app->Acquisition());
    if (!info) Fail("the host's acquisition object is not the replacement host's");
    if (!info->Events().empty())
      Fail("%zu host events (first: %d %s)", info->Events().size(), info->Events()[0].first,
           info->Events()[0].second.c_str());
    for (const auto& d : engine->System().Devices()) {
      if (d->daqList == 0) Fail("module %u has no DAQ list", d->serial);
      if (const auto overrun = Sim().OverrunCount(d->daqList))
        Fail("module %u overran %llu records", d->serial,
             static_cast<unsigned long long>(overrun));
    }
  }
};

// Records a list of `period` (100 ns units) made between world times `startUs` and `endUs`
// with no start latency and no drift: stamps startUs + k × period.
inline std::int64_t RecordsMade(std::uint64_t startUs, std::uint64_t endUs, std::uint32_t period) {
  return static_cast<std::int64_t>((endUs - startUs) * 10 / period) + 1;
}

}  // namespace zentap::bench
