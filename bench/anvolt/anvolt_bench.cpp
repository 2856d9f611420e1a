// One OnGetData of Anvolt with 16 outputs, the plugin loaded by the replacement host through
// its real loader and writing to a 16-output card of the simulated NI-DAQmx library. The
// outputs follow every kind of source: raw samples, the four statistics of the reduced data,
// and single-value plugin channels. The host runs acquisition in between so every source has
// fresh data; the timed calls are the plugin's OnGetData alone.
//
// Before timing, the card is checked against the sources: each direct output must equal its
// channel's newest sample within one code and each single-value output its channel's value.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "common/registry_store.hpp"
#include "host/data.hpp"
#include "platform/daqmx/daqmx_sim.h"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/app.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup.hpp"

namespace {

namespace fs = std::filesystem;

const host::Guid kAnvolt = host::Guid::Parse("{0272D302-635A-4E6B-A3C0-D71A3F7092E0}");
constexpr int kOutputs = 16;
constexpr int kSingleValues = 4;
constexpr double kCode = 20.0 / 65535;
constexpr int kWarmUp = 2000;
constexpr int kRounds = 50;
constexpr int kCallsPerRound = 2000;

[[noreturn]] void Fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("anvolt bench: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  std::exit(1);
}

void Put(std::vector<std::uint8_t>& out, const void* p, std::size_t n) {
  const auto* c = static_cast<const std::uint8_t*>(p);
  out.insert(out.end(), c, c + n);
}
void PutInt(std::vector<std::uint8_t>& out, std::int32_t v) { Put(out, &v, 4); }

struct Output {
  host::ChannelKey key;
  std::int32_t kind;  // 0 direct, 1..4 reduced RMS / AVE / MIN / MAX
};

// Framework version, card index, device headers, then one record per output, scaled 1:1.
host::SetupBlob Blob(const std::vector<Output>& outputs) {
  std::vector<std::uint8_t> b;
  for (int i = 0; i < 4; ++i) PutInt(b, 0);
  PutInt(b, static_cast<std::int32_t>(outputs.size()));
  for (const Output& o : outputs) {
    PutInt(b, 0);
    Put(b, o.key.bytes.data(), host::ChannelKey::kSize);
    PutInt(b, o.kind);
    const double values[] = {0.0, 0.0, 0.0, 10.0, 10.0};
    Put(b, values, sizeof values);
    PutInt(b, 1);
    b.push_back(1);
  }
  return host::SetupBlob(host::ByteArray(b.begin(), b.end()));
}

double Newest(const host::IChannel& channel) {
  std::int32_t i = channel.WritePosition() - 1;
  if (i < 0) i += channel.BufferSize();
  return channel.ValueAt(i);
}

double CardVolts(int index) {
  double volts = NAN;
  if (DAQmxSim_GetOutput("Dev1", index, &volts, nullptr, nullptr, nullptr) != 0)
    Fail("output %d of the card cannot be read", index);
  return volts;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("anvolt_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "host" / "Addons");
  std::ofstream(dir / "host" / "Addons" / "Anvolt.ini") << "[NIDevice]\nSelectedCard=0\n";
  ::setenv("SUITE_HOST_FOLDER", (dir / "host").c_str(), 1);
  ::setenv("SUITE_REGISTRY_ROOT", (dir / "registry").c_str(), 1);
  simhost::CallServerRegistration(ANVOLT_PLUGIN, false);
  DAQmxSim_Reset();
  if (DAQmxSim_AddCard("Dev1", "PCI-6703", kOutputs, 1) != 0) Fail("the card cannot be added");

  // Sources: the generators and accelerometers of the default lab, raw and reduced.
  simhost::Setup setup = simhost::DefaultSetup();
  const int inputs[] = {15, 16, 1, 2, 3, 4};
  for (int i : inputs) setup.channels[static_cast<std::size_t>(i)].used = true;
  std::vector<Output> outputs;
  for (int i = 0; i < kOutputs - kSingleValues; ++i) {
    const int input = inputs[static_cast<std::size_t>(i) % std::size(inputs)];
    outputs.push_back({setup.channels[static_cast<std::size_t>(input)].key, i % 5});
  }

  simhost::Options options;
  options.dataPath = (dir / "data").string() + "/";
  auto app = simhost::CreateApp(options);
  app->GetEngine().ApplySetup(setup);

  // Single-value channels are plugin channels: made once for their keys, made again (same
  // keys) after the setup change of the start, which drops channels nobody owns.
  auto makeSingles = [&] {
    std::vector<std::shared_ptr<host::IChannel>> singles;
    auto group = app->Data()->ChannelGroups(host::kPluginChannelGroup);
    for (int i = 0; i < kSingleValues; ++i) {
      auto channel = group->AddChannel(6, false, -1);
      channel->SetUsed(true);
      singles.push_back(channel);
    }
    return singles;
  };
  std::vector<std::shared_ptr<host::IChannel>> singles = makeSingles();
  for (const auto& s : singles) outputs.push_back({s->Key(), 0});
  setup.plugins = {{kAnvolt, true, Blob(outputs)}};
  app->GetEngine().ApplySetup(setup);

  simhost::PluginHost host(app);
  common::RegistryStore store(dir / "registry");
  host.LoadRegistered(store);
  host.Start();
  if (host.Count() != 1) Fail("Anvolt was not loaded");
  if (app->Data()->FindChannel(singles[0]->Key()) == nullptr) singles = makeSingles();
  for (int i = 0; i < kSingleValues; ++i)
    if (!(singles[static_cast<std::size_t>(i)]->Key() == outputs[outputs.size() - kSingleValues + i].key))
      Fail("single-value channel %d changed its key", i);

  app->SetRunMode(host::kRunModeScope);  // resolves every source
  const auto& plugin = host.At(0).plugin;
  for (int chunk = 0; chunk < 8; ++chunk) {
    for (int i = 0; i < kSingleValues; ++i)
      singles[static_cast<std::size_t>(i)]->AddAsyncValue(0.25 * (i + 1) + 0.01 * chunk, 0.0);
    app->AdvanceSamples(256);
  }
  if (plugin->OnGetData() != host::kOk) Fail("OnGetData failed");
  for (int i = 0; i < kOutputs - kSingleValues; ++i) {
    if (outputs[static_cast<std::size_t>(i)].kind != 0) continue;
    const double expected = Newest(*app->Data()->FindChannel(outputs[static_cast<std::size_t>(i)].key));
    if (std::fabs(CardVolts(i) - expected) > kCode)
      Fail("output %d holds %.6f V, its channel %.6f", i, CardVolts(i), expected);
  }
  for (int i = 0; i < kSingleValues; ++i) {
    const double expected = singles[static_cast<std::size_t>(i)]->SingleValue();
    if (std::fabs(CardVolts(kOutputs - kSingleValues + i) - expected) > kCode)
      Fail("single-value output %d holds %.6f V, expected %.6f", i,
           CardVolts(kOutputs - kSingleValues + i), expected);
  }

  // Each timed call sees a changed single value, so the card gets new codes every time.
  std::vector<double> roundUs;
  for (int call = 0; call < kWarmUp; ++call) plugin->OnGetData();
  std::uint32_t writesBefore = 0;
  DAQmxSim_GetOutput("Dev1", 0, nullptr, nullptr, &writesBefore, nullptr);
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int call = 0; call < kCallsPerRound; ++call) {
      singles[0]->AddAsyncValue((call & 1) ? 1.0 : -1.0, 0.0);
      if (plugin->OnGetData() != host::kOk) Fail("OnGetData failed during timing");
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    roundUs.push_back(took.count() / kCallsPerRound);
  }
  std::uint32_t writesAfter = 0;
  DAQmxSim_GetOutput("Dev1", 0, nullptr, nullptr, &writesAfter, nullptr);
  if (writesAfter - writesBefore != static_cast<std::uint32_t>(kRounds * kCallsPerRound))
    Fail("%u card writes for %d calls", writesAfter - writesBefore, kRounds * kCallsPerRound);
  if (!app->ErrorMessages().empty()) Fail("host errors: %s", app->ErrorMessages()[0].c_str());

  std::sort(roundUs.begin(), roundUs.end());
  std::printf("anvolt outputs=%d update_us=%.2f\n", kOutputs, roundUs[roundUs.size() / 2]);
  app->Stop();
  host.Exit();
  fs::remove_all(dir);
  return 0;
}
