// Soft-sync and time conversion cost of Zentap following the host's clock: 8 ES420 modules
// (64 asynchronous channels) at 50 Hz on the simulated driver, stepped world time, the host
// running its own clock at 1 kS/s in 100 ms blocks. Per block: the host produces its block,
// then OnGetData reads the modules and places every timed value in host time.
//
// The engine does that work inside GetData between the driver reads and the host writes, with
// no public seam to time it alone. So after each GetData the same work is done again, timed,
// on exactly the same inputs and state, and its results are checked against what the engine
// did:
//   * the module clock models: each module's model before the read, copied, observes the
//     same bracket (driver clock before and after the read, newest stamp, period); its rate
//     and conversion must then equal the engine's model;
//   * the soft sync: a second TSoftSync on a second master clock over the same host, started
//     with the engine's, takes the reference sample and the driver clock update each block;
//     its slope, intercept and count must equal the engine's;
//   * the conversion of every value transferred this block (ZentapEngine::HostTime, which is
//     what the transfer calls); the times must equal those in the host's channels.
// sync_us_per_block is the mean wall time of that work per block, after the warm-up.
//
// At the end every value the modules made must be in its host channel (or have been placed
// before the host's start, which the conversion tells), with the ramp's value.
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "zentap_bench_rig.hpp"

namespace {

using namespace zentap;
using namespace zentap::bench;

constexpr int kModules = 8;
constexpr int kChannels = kModules * 8;
constexpr std::uint32_t kPeriod = 200000;  // 100 ns units: 50 Hz
constexpr double kHostRate = 1000;
constexpr std::uint64_t kBlockUs = 100000;
constexpr std::int64_t kBlockSamples = 100;  // 100 ms at the host's rate
// The first transfer after the clock warm-up converts the values held back until then.
constexpr int kSkippedBlocks = static_cast<int>(kClockWarmUpReads) + 5;
constexpr int kBlocks = 1000;  // 100 simulated seconds

}  // namespace

int main() {
  Rig rig(kHostRate, /*hostClock=*/true);
  rig.AddModules(ES4XX_TYPE_ES420, kModules, 4);
  ZentapEngine& engine = *rig.engine;
  simhost::Engine& host = rig.app->GetEngine();

  engine.Initiate(rig.app, DriverFolder());
  engine.System().slowAcquisitionPeriod = kPeriod;
  // Discovery first: whether Zentap can supply the clock depends on the modules found.
  engine.NewSetup();
  if (engine.ProvidesClock()) Fail("Zentap supplies the clock; it should follow the host's");
  TESSystem& system = engine.System();
  if (system.Devices().size() != kModules || system.Channels().size() != kChannels)
    Fail("%zu modules, %zu channels discovered", system.Devices().size(),
         system.Channels().size());
  for (const auto& c : system.Channels()) {
    if (c->device->synchronous || !rig.HostChannel(*c).IsAsync())
      Fail("%s is not asynchronous", c->name.c_str());
  }

  host.Start(simhost::kStateRunning);
  const std::uint64_t startUs = Sim().WorldTime();
  engine.StartAcq();
  if (system.Mode() != RunMode::kAcquiring || !engine.Sync() || !engine.MasterClock())
    Fail("acquisition did not start on the host's clock");

  // The second soft sync, started as StartAcq starts the engine's.
  TCOMMasterClock master;
  master.SetData(rig.app->Data());
  master.SetAcquisitionClock(rig.app->AcquisitionClock());
  master.SetRate(rig.app->Data()->SampleRate());
  master.Start();
  TSoftSync sync(master, 1.0);
  sync.Start();
  if (master.StartOffset() != engine.MasterClock()->StartOffset())
    Fail("second master clock starts at %lld, the engine's at %lld",
         static_cast<long long>(master.StartOffset()),
         static_cast<long long>(engine.MasterClock()->StartOffset()));

  const auto& devices = system.Devices();
  std::map<const TES4xxChannel*, std::size_t> indexOf;
  for (std::size_t i = 0; i < system.Channels().size(); ++i) indexOf[system.Channels()[i].get()] = i;
  std::vector<ModuleClockModel> models(devices.size());
  std::vector<std::int64_t> handed(devices.size(), 0);   // values transferred, per module
  std::vector<std::int64_t> placedBefore(kChannels, 0);  // values before the host's start
  std::vector<std::int64_t> hostEnd(kChannels, 0);
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(kChannels) * 300);
  std::chrono::steady_clock::duration busy{};
  int timedBlocks = 0;

  for (int block = 0; block < kBlocks; ++block) {
    Sim().Advance(kBlockUs);
    host.AdvanceSamples(kBlockSamples);
    for (std::size_t d = 0; d < devices.size(); ++d) models[d] = devices[d]->clock;
    engine.GetData();
    // Stepped time without call delays: every driver clock read of this GetData saw now.
    const auto now = static_cast<std::int64_t>(Sim().WorldTime());

    times.clear();
    const auto t0 = std::chrono::steady_clock::now();
    sync.Sample();
    sync.Update(static_cast<double>(system.ModuleClock() - system.StartClock()) * 1e-6);
    for (std::size_t d = 0; d < devices.size(); ++d) {
      const TES4xxDevice& device = *devices[d];
      if (device.readRecords)
        models[d].Observe(now, now, device.lastStamp, static_cast<double>(device.period) / 10.0);
    }
    for (std::size_t d = 0; d < devices.size(); ++d) {
      const TES4xxDevice& device = *devices[d];
      if (device.clock.Observations() < kClockWarmUpReads) continue;
      for (const TES4xxChannel* c : device.active) {
        const std::int64_t first = std::max(handed[d], device.counter - c->RingLength());
        for (std::int64_t i = first; i < device.counter; ++i)
          times.push_back(engine.HostTime(device, c->TimeAt(i)));
      }
    }
    const auto t1 = std::chrono::steady_clock::now();
    if (block >= kSkippedBlocks) {
      busy += t1 - t0;
      ++timedBlocks;
    }

    // The work timed is the work the engine did.
    const TSoftSync& own = *engine.Sync();
    if (sync.Slope() != own.Slope() || sync.Intercept() != own.Intercept() ||
        sync.SampleCount() != own.SampleCount())
      Fail("block %d: soft sync slope %.12g / %.12g, intercept %.12g / %.12g", block,
           sync.Slope(), own.Slope(), sync.Intercept(), own.Intercept());
    std::size_t next = 0;
    for (std::size_t d = 0; d < devices.size(); ++d) {
      const TES4xxDevice& device = *devices[d];
      if (models[d].Observations() != device.clock.Observations() ||
          models[d].Rate() != device.clock.Rate() ||
          models[d].ToDriver(static_cast<double>(device.lastStamp)) !=
              device.clock.ToDriver(static_cast<double>(device.lastStamp)))
        Fail("block %d: clock model of module %u differs from the engine's", block,
             device.serial);
      if (device.clock.Observations() < kClockWarmUpReads) continue;
      if (device.counter - handed[d] > device.active.front()->RingLength())
        Fail("block %d: module %u held more values than its ring", block, device.serial);
      for (const TES4xxChannel* c : device.active) {
        const std::size_t global = indexOf.at(c);
        const simhost::Channel& target = rig.HostChannel(*c);
        const std::int64_t end = target.History().End();
        const std::int64_t added = end - hostEnd[global];
        hostEnd[global] = end;
        const std::int64_t converted = device.counter - handed[d];
        std::int64_t placed = 0;
        for (std::int64_t i = 0; i < converted; ++i) {
          const double t = times.at(next++);
          if (t < 0) {
            ++placedBefore[global];
            continue;
          }
          const std::int64_t absolute = end - added + placed++;
          const double stored =
              target.TimeAt(static_cast<std::int32_t>(absolute % target.BufferSize()));
          if (stored != t)
            Fail("block %d: %s value %lld at %.9f s in the host, converted %.9f s", block,
                 c->name.c_str(), static_cast<long long>(absolute), stored, t);
        }
        if (placed != added)
          Fail("block %d: %s gained %lld values, %lld converted", block, c->name.c_str(),
               static_cast<long long>(added), static_cast<long long>(placed));
      }
      handed[d] = device.counter;
    }
    if (next != times.size()) Fail("block %d: %zu times unchecked", block, times.size() - next);
  }

  // Every value the modules made reached the host, with its ramp value.
  const std::uint64_t endUs = Sim().WorldTime();
  const std::int64_t made = RecordsMade(startUs, endUs, kPeriod);
  const double newestStampUs = static_cast<double>(startUs) + (made - 1) * (kPeriod / 10.0);
  for (std::size_t d = 0; d < devices.size(); ++d) {
    if (devices[d]->counter != made || handed[d] != made)
      Fail("module %u: %lld read, %lld transferred, %lld made", devices[d]->serial,
           static_cast<long long>(devices[d]->counter), static_cast<long long>(handed[d]),
           static_cast<long long>(made));
  }
  for (std::size_t i = 0; i < system.Channels().size(); ++i) {
    const TES4xxChannel& c = *system.Channels()[i];
    const simhost::Channel& target = rig.HostChannel(c);
    const std::int64_t end = target.History().End();
    if (end + placedBefore[i] != made)
      Fail("%s holds %lld values (%lld before the start), %lld made", c.name.c_str(),
           static_cast<long long>(end), static_cast<long long>(placedBefore[i]),
           static_cast<long long>(made));
    if (placedBefore[i] > 1)
      Fail("%s: %lld values placed before the host's start", c.name.c_str(),
           static_cast<long long>(placedBefore[i]));
    const double expected = RampOf(ES4XX_TYPE_ES420, static_cast<int>(i)).At(newestStampUs) * 1e-3;
    const double got = target.History().At(end - 1);
    if (std::abs(got - expected) > 1e-4)
      Fail("%s newest value %.5f, ramp %.5f", c.name.c_str(), got, expected);
  }
  rig.CheckNothingLost();
  if (timedBlocks == 0) Fail("no block timed");

  const double us = std::chrono::duration<double, std::micro>(busy).count() / timedBlocks;
  std::printf("zentap mode=follow modules=%d async_channels=%d rate=%d sync_us_per_block=%.2f\n",
              kModules, kChannels, static_cast<int>(1e7 / kPeriod), us);
  return 0;
}
