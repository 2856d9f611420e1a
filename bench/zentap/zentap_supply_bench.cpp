// Real-time factor of Zentap supplying the host's clock: 16 ES411 modules (64 channels) at
// 10 kS/s on the simulated driver, stepped world time. Each 100 ms tick is what the host does
// with a plugin master clock: ask the clock value (GetClockValue(-1): a read), produce its own
// samples up to it, then OnGetData (read, convert, write into the host's channel rings).
//
// Timed: the engine's clock request and data transfer, including the driver calls and the
// host rings' writes. Not timed: the simulated modules making their records (Advance) and the
// host producing its own samples (its input channels are off).
//
// At the end every host channel must hold exactly the samples the modules made, the host's
// position must equal the supplied clock, and the newest value of each channel must be its
// ramp at the newest stamp; otherwise the program fails without printing a figure.
#include <chrono>
#include <cstdio>

#include "zentap_bench_rig.hpp"

namespace {

using namespace zentap;
using namespace zentap::bench;

constexpr int kModules = 16;
constexpr int kChannels = kModules * 4;
constexpr std::uint32_t kPeriod = 1000;  // 100 ns units: 10 kS/s
constexpr double kRate = 1e7 / kPeriod;
constexpr std::uint64_t kTickUs = 100000;
constexpr int kWarmUpTicks = 10;
constexpr int kTimedTicks = 600;  // 60 simulated seconds

}  // namespace

int main() {
  Rig rig(kRate, /*hostClock=*/false);
  rig.AddModules(ES4XX_TYPE_ES411, kModules, 4);
  ZentapEngine& engine = *rig.engine;
  simhost::Engine& host = rig.app->GetEngine();

  engine.Initiate(rig.app, DriverFolder());
  engine.System().fastAcquisitionPeriod = kPeriod;
  // Discovery first: whether Zentap can supply the clock depends on the modules found.
  engine.NewSetup();
  if (!engine.ProvidesClock()) Fail("Zentap does not supply the clock");
  TESSystem& system = engine.System();
  if (system.Devices().size() != kModules || system.Channels().size() != kChannels)
    Fail("%zu modules, %zu channels discovered", system.Devices().size(),
         system.Channels().size());
  for (const auto& c : system.Channels()) {
    if (!c->device->synchronous || rig.HostChannel(*c).IsAsync())
      Fail("%s is not synchronous", c->name.c_str());
  }

  host.Start(simhost::kStateRunning);
  const std::uint64_t startUs = Sim().WorldTime();
  engine.StartAcq();
  if (system.Mode() != RunMode::kAcquiring) Fail("acquisition did not start");

  std::chrono::steady_clock::duration busy{};
  for (int tick = 0; tick < kWarmUpTicks + kTimedTicks; ++tick) {
    Sim().Advance(kTickUs);
    const auto t0 = std::chrono::steady_clock::now();
    std::int32_t low = -1, high = 0;
    engine.ClockValue(low, high);
    const auto t1 = std::chrono::steady_clock::now();
    const std::int64_t target = static_cast<std::int64_t>(
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32 |
        static_cast<std::uint32_t>(low));
    if (target < 0) Fail("clock value %lld at tick %d", static_cast<long long>(target), tick);
    host.AdvanceTo(target, static_cast<std::int64_t>(std::ceil(kRate)));
    const auto t2 = std::chrono::steady_clock::now();
    engine.GetData();
    const auto t3 = std::chrono::steady_clock::now();
    if (tick >= kWarmUpTicks) busy += (t1 - t0) + (t3 - t2);
  }

  // Everything the modules made arrived, in every channel, in step with the host's clock.
  const std::uint64_t endUs = Sim().WorldTime();
  const std::int64_t made = RecordsMade(startUs, endUs, kPeriod);
  const std::int64_t total = system.TotalSynchronous();
  if (total != made)
    Fail("%lld synchronous samples counted, %lld made", static_cast<long long>(total),
         static_cast<long long>(made));
  if (host.LiveRun().Position() != total)
    Fail("host at sample %lld, clock supplied %lld",
         static_cast<long long>(host.LiveRun().Position()), static_cast<long long>(total));
  const double newestStampUs = static_cast<double>(startUs) + (total - 1) * (kPeriod / 10.0);
  for (std::size_t i = 0; i < system.Channels().size(); ++i) {
    const TES4xxChannel& c = *system.Channels()[i];
    const simhost::Channel& target = rig.HostChannel(c);
    if (target.History().End() != total)
      Fail("%s holds %lld samples, %lld made", c.name.c_str(),
           static_cast<long long>(target.History().End()), static_cast<long long>(total));
    const double expected = RampOf(ES4XX_TYPE_ES411, static_cast<int>(i)).At(newestStampUs) * 1e-6;
    const double got = target.History().At(total - 1);
    if (std::abs(got - expected) > 2e-6)
      Fail("%s newest value %.7f V, ramp %.7f V", c.name.c_str(), got, expected);
  }
  rig.CheckNothingLost();

  const double seconds = kTimedTicks * (kTickUs * 1e-6);
  const double wall = std::chrono::duration<double>(busy).count();
  std::printf("zentap mode=supply modules=%d channels=%d rate=%d realtime_factor=%.1f\n",
              kModules, kChannels, static_cast<int>(kRate), seconds / wall);
  return 0;
}
