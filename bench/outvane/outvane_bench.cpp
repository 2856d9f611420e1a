// One OnGetData of Outvane with 16 entries among 256 used channels, the plugin loaded by the
// replacement host through its real loader, every entry's source changed before each call so
// that every call sends 16 "#" commands through the host's simulated module bus and reads the
// replies. Only the OnGetData calls are timed; the new source values are added in between.
//
// Before timing, every module's output is checked against its source.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/registry_store.hpp"
#include "outvane_engine.hpp"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/app.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup.hpp"

namespace {

namespace fs = std::filesystem;

const host::Guid kOutvane = host::Guid::Parse("{298F5527-A0E0-4628-A84E-478C486A0B16}");
constexpr int kEntries = 16;
constexpr int kUsedChannels = 256;
constexpr int kWarmUp = 2000;
constexpr int kRounds = 50;
constexpr int kCallsPerRound = 1000;

[[noreturn]] void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("outvane bench: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::exit(1);
}

std::string SourceName(int i) { return "Src " + std::to_string(i); }
// Entry e follows channel 16·e + 15, so a notification walks all 256 channels to find them.
int SourceOf(int entry) { return 16 * entry + 15; }

// Entries on modules 0 … 15 (0..20 mA), each taking its source 1:1.
host::SetupBlob Part() {
  outvane::TOutvane engine;
  std::vector<outvane::TAOut> entries;
  for (int e = 0; e < kEntries; ++e) {
    outvane::TAOut entry = outvane::NewEntry(e, '0', 0);
    entry.ChannelName = SourceName(SourceOf(e));
    entries.push_back(entry);
  }
  engine.MutableEntries() = entries;
  common::MemoryStream stream;
  engine.Write(stream);
  return host::SetupBlob(host::ByteArray(stream.Data().begin(), stream.Data().end()));
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("outvane_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "host");
  ::setenv("SUITE_HOST_FOLDER", (dir / "host").c_str(), 1);
  ::setenv("SUITE_REGISTRY_ROOT", (dir / "registry").c_str(), 1);
  simhost::CallServerRegistration(OUTVANE_PLUGIN, false);

  simhost::Setup setup = simhost::DefaultSetup();
  setup.moduleBus.positions = kEntries;
  for (int p = 0; p < kEntries; ++p) setup.moduleBus.modules.push_back({p, 5, '0', 0});
  setup.plugins = {{kOutvane, true, Part()}};
  simhost::Options options;
  options.dataPath = (dir / "data").string() + "/";
  auto app = simhost::CreateApp(options);
  app->GetEngine().ApplySetup(setup);
  simhost::PluginHost host(app);
  common::RegistryStore store(dir / "registry");
  host.LoadRegistered(store);
  host.Start();
  if (host.Count() != 1) Fail("Outvane was not loaded");

  // 256 used channels of their own (the default setup's used inputs are switched off).
  const auto inputs = app->Data()->InputChannels();
  for (std::int32_t i = 0; i < inputs->Count(); ++i) inputs->Item(i)->SetUsed(false);
  std::vector<std::shared_ptr<host::IChannel>> sources;
  auto group = app->Data()->ChannelGroups(host::kPluginChannelGroup);
  for (int i = 0; i < kUsedChannels; ++i) {
    auto channel = group->AddChannel(5, true, 1000);
    channel->SetName(SourceName(i));
    channel->SetUsed(true);
    sources.push_back(channel);
  }
  if (app->Data()->UsedChannels()->Count() != kUsedChannels)
    Fail("%d used channels", app->Data()->UsedChannels()->Count());
  const auto& plugin = host.At(0).plugin;

  double t = 0;
  std::int64_t step = 0;
  auto changeAll = [&] {
    t += 0.001;
    ++step;
    for (int e = 0; e < kEntries; ++e) {
      sources[static_cast<std::size_t>(SourceOf(e))]->AddAsyncValue(
          1.0 + static_cast<double>((step * 7 + e) % 18000) / 1000.0, t);
    }
  };
  changeAll();
  if (plugin->OnGetData() != host::kOk) Fail("OnGetData failed");
  for (int e = 0; e < kEntries; ++e) {
    auto& s = *sources[static_cast<std::size_t>(SourceOf(e))];
    const double expected = std::trunc(s.ValueAt(s.WritePosition() - 1) * 1000 + 1e-6) / 1000;
    const double output = app->Bus().State(e).output;
    if (std::fabs(output - expected) > 1.5e-3)
      Fail("module %d holds %.4f mA, its source %.4f", e, output, expected);
  }

  for (int call = 0; call < kWarmUp; ++call) {
    changeAll();
    plugin->OnGetData();
  }
  app->Bus().ClearLog();
  std::vector<double> roundUs;
  std::int64_t calls = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::chrono::duration<double, std::micro> took{0};
    for (int call = 0; call < kCallsPerRound; ++call) {
      changeAll();
      const auto start = std::chrono::steady_clock::now();
      const host::Result r = plugin->OnGetData();
      took += std::chrono::steady_clock::now() - start;
      if (r != host::kOk) Fail("OnGetData failed during timing");
      ++calls;
    }
    roundUs.push_back(took.count() / kCallsPerRound);
  }
  // Every call sent 16 values (the log keeps the newest commands only).
  const auto log = app->Bus().Log();
  const std::size_t last = std::min<std::size_t>(log.size(), kEntries * 10);
  for (std::size_t i = log.size() - last; i < log.size(); ++i) {
    if (log[i].command[0] != '#' || log[i].reply != ">\r")
      Fail("command %s answered '%s'", log[i].command.c_str(), log[i].reply.c_str());
  }
  if (!app->ErrorMessages().empty()) Fail("host errors: %s", app->ErrorMessages()[0].c_str());

  std::sort(roundUs.begin(), roundUs.end());
  std::printf("outvane notify_us=%.2f entries=%d used_channels=%d\n", roundUs[roundUs.size() / 2],
              kEntries, kUsedChannels);
  host.Exit();
  fs::remove_all(dir);
  return 0;
}
