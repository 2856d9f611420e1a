/*
 * Stores live measurements to data files and checks what reading and replaying them gives back.
 * StoringReplay stores the force channel and one accelerometer channel while collecting their live
 * blocks. It then reopens the file, pumps a replay through new connections and requires blocks
 * equal to the live ones, float for float. It also checks storing errors, a file left unclosed and
 * headers that were damaged on purpose. AsyncStoring stores a ramp setup together with a cycle
 * channel and a plugin channel, both asynchronous, and checks their values and times through
 * ReadDataFile and through replay. It also covers version 1 files and damaged or oversized
 * asynchronous sections. Each fixture works in its own temporary directory, which TearDown
 * deletes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "simhost/channel.hpp"
#include "simhost/data_file.hpp"
#include "simhost/engine.hpp"
#include "test_support.hpp"

namespace simhost {
namespace {

using testing::ChannelNamed;
using testing::MakeApp;

class StoringReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name go into the directory name, so concurrent runs and separate
    // tests never share files.
    dir_ = std::filesystem::temp_directory_path() /
           ("simhost_store_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    simhost::Setup s = DefaultSetup();
    // A hammer hit every 0.7 s, the first at 0.2 s, gives the triggered test a known number of
    // hits within the 6 s it measures.
    s.lab.modal.hammer.intervalS = 0.7;
    s.lab.modal.hammer.firstHitS = 0.2;
    app_ = MakeApp(s);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Blocks of the force and first accelerometer channels, measured live while storing.
  std::vector<std::vector<float>> MeasureLive(std::int32_t mode, const std::string& path) {
    std::vector<std::shared_ptr<host::IChannelConnection>> connections;
    // Channels 0 and 2 get connections in that order. Replay must create its connections in the
    // same order, because the collected blocks interleave one per connection.
    for (std::int32_t i = 0; i < 3; ++i) {
      auto channel = app_->Data()->InputChannels()->Item(i);
      channel->SetUsed(i != 1);  // stores the force and the accelerometer at node 2
      if (channel->Used()) connections.push_back(channel->CreateConnection());
    }
    // The run mode is set before StartStoring, and the connections are configured before any
    // sample is advanced, so each pump starts at the first stored sample.
    app_->SetRunMode(host::kRunModeModalyx);
    app_->StartStoring(path);
    std::vector<std::vector<float>> blocks;
    Configure(connections, mode);
    // 60 chunks of 256 samples make 15360 samples, which is 6 s at the 2560 Hz rate checked after
    // reopening.
    for (int chunk = 0; chunk < 60; ++chunk) {
      app_->AdvanceSamples(256);
      Drain(connections, blocks);
    }
    // The run is stopped and the file closed before returning, so the file on disk is complete
    // when a test reopens or reads it.
    app_->Stop();
    app_->CloseDataFile();
    return blocks;
  }

  static void Configure(const std::vector<std::shared_ptr<host::IChannelConnection>>& connections,
                        std::int32_t mode) {
    for (auto& c : connections) {
      c->SetBlockMode(mode);
      c->SetPumpCount(1024);
      // Only free-run blocks get an overlap of 50. Triggered blocks do not overlap.
      c->SetOverlap(mode == host::kBlockModeFreeRun ? 50 : 0);
      c->StartPumpFromZero();
    }
  }

  static void Drain(const std::vector<std::shared_ptr<host::IChannelConnection>>& connections,
                    std::vector<std::vector<float>>& blocks) {
    // The loop polls only the last connection. Each pass takes one block from every connection,
    // which keeps the list interleaved as long as all connections fill at the same pace.
    while (connections.back()->BlocksAvailable() > 0) {
      for (auto& c : connections) {
        blocks.emplace_back();
        c->GetBlocks(1, blocks.back());
      }
    }
  }

  // The stored channels are looked up by name, in the same order as MeasureLive, because the open
  // file lists only the channels that were stored.
  std::vector<std::shared_ptr<host::IChannelConnection>> StoredConnections() {
    std::vector<std::shared_ptr<host::IChannelConnection>> connections;
    for (const auto& name : {"1Z+", "2Z+"})
      connections.push_back(ChannelNamed(*app_, name)->CreateConnection());
    return connections;
  }

  std::filesystem::path dir_;
  std::shared_ptr<SimApp> app_;
};

TEST_F(StoringReplay, FreeRunReplayIsBitIdenticalToTheLiveBlocks) {
  const std::string path = Path("free.qld");
  const auto live = MeasureLive(host::kBlockModeFreeRun, path);
  // The list holds the blocks of both channels, so more than 40 means more than 20 blocks per
  // channel.
  ASSERT_GT(live.size(), 40u);

  // The key is read while the live data is current, so the check after opening shows the stored
  // channel keeps its identity.
  const host::ChannelKey key = app_->Data()->ChannelByName("2Z+")->Key();
  app_->OpenDataFile(path);
  EXPECT_EQ(app_->AppMode(), host::kAppModeAnalysing);
  EXPECT_EQ(app_->Data()->SampleRate(), 2560.0);
  EXPECT_EQ(app_->Data()->Channels()->Count(), 2);  // the stored channels only
  EXPECT_NE(app_->Data()->FindChannel(key), nullptr);
  const auto a = app_->Data()->StoredRangeA();
  const auto b = app_->Data()->StoredRangeB();
  // Range A of the file must span exactly the 60 × 256 = 15360 stored samples.
  EXPECT_EQ(a.second - a.first, 60 * 256);

  auto connections = StoredConnections();
  Configure(connections, host::kBlockModeFreeRun);
  // Each NextBlock feeds the given number of samples, here 2048, and the blocks that step produces
  // are drained before the next step.
  app_->Replay()->Prepare(b.first, b.second, a.first, a.second, 2048);
  std::vector<std::vector<float>> replayed;
  while (app_->Replay()->NextBlock()) Drain(connections, replayed);
  // Comparing vectors of floats with == requires every sample value to be exactly equal.
  EXPECT_EQ(replayed, live);
}

TEST_F(StoringReplay, TriggeredReplayIsBitIdenticalToTheLiveBlocks) {
  const std::string path = Path("hits.qld");
  // The trigger watches the force channel 1Z+ at level 50.
  app_->SetTrigger(-40, 360, ChannelNamed(*app_, "1Z+"), 50.0f);
  const auto live = MeasureLive(host::kBlockModeTriggered, path);
  ASSERT_GE(live.size(), 2 * 7u);  // hits every 0.7 s ± 30 % over 6 s

  app_->OpenDataFile(path);
  auto connections = StoredConnections();
  Configure(connections, host::kBlockModeTriggered);
  const auto a = app_->Data()->StoredRangeA();
  const auto b = app_->Data()->StoredRangeB();
  // Triggered replay has its own stepping function, NextTriggeredBlock, instead of the Replay()
  // session.
  app_->ReplayTriggered(b.first, b.second, a.first, a.second);
  std::vector<std::vector<float>> replayed;
  int steps = 0;
  while (app_->NextTriggeredBlock()) {
    ++steps;
    Drain(connections, replayed);
  }
  // Each step must produce exactly one block on each of the two connections, so the count is 2 per
  // step.
  EXPECT_EQ(steps * 2u, replayed.size());  // one new block per step
  EXPECT_EQ(replayed, live);
}

TEST_F(StoringReplay, StoringWhileStoppedStartsARunAndNeedsAWritablePath) {
  // StartStoring while stopped starts a run by itself. A target inside a missing directory throws
  // HostError and leaves storing off. Replay stepping with no file open throws as well.
  app_->StartStoring(Path("x.qld"));
  EXPECT_EQ(app_->Acquisition()->State(), kStateRunning);
  EXPECT_TRUE(app_->Acquisition()->IsStoring());
  app_->Stop();
  EXPECT_FALSE(app_->Acquisition()->IsStoring());
  EXPECT_THROW(app_->StartStoring((dir_ / "missing" / "x.qld").string()), host::HostError);
  EXPECT_FALSE(app_->Acquisition()->IsStoring());
  EXPECT_THROW(app_->Replay()->NextBlock(), host::HostError);  // no file open
}

TEST_F(StoringReplay, AnUnclosedRecordingKeepsItsWholeFrames) {
  const std::string path = Path("crash.qld");
  MeasureLive(host::kBlockModeFreeRun, path);
  // What a crash leaves: the sample count not written and half a frame at the end.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // A value of −1 in the 8-byte sample count makes the reader work the count out from the file
  // size. The two extra bytes are less than one 8-byte frame (2 channels × 4-byte floats), so only
  // the 15360 whole frames count.
  f.seekp(32);  // the sample count
  const std::int64_t unknown = -1;
  f.write(reinterpret_cast<const char*>(&unknown), 8);
  f.seekp(0, std::ios::end);
  f.write("\1\2", 2);
  f.close();
  const StoredData data = ReadDataFile(path);
  EXPECT_EQ(data.SampleCount(), 60 * 256);
}

TEST_F(StoringReplay, AFailingDiskStopsStoringWithAnErrorEvent) {
  // Writes to /dev/full fail for lack of space. Where the device is missing, the test is skipped.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto events = std::make_shared<testing::EventRecorder>();
  app_->Advise(events);
  app_->SetRunMode(host::kRunModeModalyx);
  app_->StartStoring("/dev/full");
  // Four seconds of samples go by after the failing write. Storing must stop, exactly one error
  // event must name the path, and new-data events must keep coming.
  app_->AdvanceSamples(2560 * 4);
  EXPECT_FALSE(app_->Acquisition()->IsStoring());
  ASSERT_EQ(events->CountOf(host::kEventError), 1);
  EXPECT_NE(events->texts.at(0).find("/dev/full"), std::string::npos) << events->texts.at(0);
  EXPECT_EQ(events->CountOf(host::kEventNewData), 40);  // acquisition goes on
}

// When offset is 0 or more, bytes are written over the file at offset. When it is −1, the file is
// shortened by truncateBy bytes instead.
struct Corruption {
  const char* name;
  std::int64_t offset;  // −1: truncate instead
  std::vector<unsigned char> bytes;
  std::int64_t truncateBy;
};

// The suite derives from StoringReplay so each case can record a good file with MeasureLive.
class MalformedDataFile : public StoringReplay, public ::testing::WithParamInterface<Corruption> {};

TEST_P(MalformedDataFile, IsRejectedAndTheOpenFileStays) {
  const std::string good = Path("good.qld");
  const std::string bad = Path("bad.qld");
  MeasureLive(host::kBlockModeFreeRun, good);
  std::filesystem::copy_file(good, bad);
  const Corruption c = GetParam();
  if (c.offset >= 0) {
    std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(c.offset);
    f.write(reinterpret_cast<const char*>(c.bytes.data()),
            static_cast<std::streamsize>(c.bytes.size()));
  } else {
    std::filesystem::resize_file(bad, std::filesystem::file_size(bad) - c.truncateBy);
  }
  // The good file is opened first. A rejected bad file must leave the good file's range and its
  // two channels in place, and the error must name the bad file.
  app_->OpenDataFile(good);
  const auto before = app_->Data()->StoredRangeA();
  try {
    app_->OpenDataFile(bad);
    FAIL() << c.name << " was accepted";
  } catch (const host::HostError& error) {
    EXPECT_NE(std::string(error.what()).find("bad.qld"), std::string::npos) << error.what();
  }
  EXPECT_EQ(app_->Data()->StoredRangeA(), before);
  EXPECT_EQ(app_->Data()->Channels()->Count(), 2);
}

// The offsets follow the header layout that VersionOneFile builds: version at 8, rate (a double)
// at 16, channel count at 40. "truncated header" removes all 60 × 256 × 8 sample bytes and 10
// more, which cuts into the header itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDataFile,
    ::testing::Values(Corruption{"magic", 0, {'X'}, 0}, Corruption{"version", 8, {9, 0, 0, 0}, 0},
                      Corruption{"rate", 16, {0, 0, 0, 0, 0, 0, 0xF8, 0xFF}, 0},  // NaN
                      Corruption{"channel count", 40, {0, 0, 0, 0}, 0},
                      Corruption{"truncated samples", -1, {}, 3},
                      Corruption{"truncated header", -1, {}, 60 * 256 * 8 + 10}),
    [](const auto& info) {
      // Spaces become underscores because gtest parameter names allow only letters, digits and
      // underscores.
      std::string n = info.param.name;
      for (char& ch : n) ch = ch == ' ' ? '_' : ch;
      return n;
    });

}  // namespace
}  // namespace simhost

namespace simhost {
namespace {

// Values an asynchronous channel gained since `seen` (its ring must not have wrapped past them).
std::vector<StoredValue> NewValues(const Channel& channel, std::int64_t& seen) {
  // The loop walks the history indexes from `seen` up to End and reads each time from the ring
  // slot i % Capacity. If the ring has overwritten values, the test records a failure and carries
  // on from Begin. `seen` is moved to End so that the next call returns only newer values.
  std::vector<StoredValue> out;
  const SampleHistory& h = channel.History();
  EXPECT_GE(seen, h.Begin()) << channel.Name() << " lost values";
  for (std::int64_t i = std::max(seen, h.Begin()); i < h.End(); ++i) {
    out.push_back({channel.TimeAt(static_cast<std::int32_t>(i % h.Capacity())), h.At(i)});
  }
  seen = h.End();
  return out;
}

// A ramp setup with a cycle input and an asynchronous plugin channel of ring 8, stored from
// sample 130 on.
class AsyncStoring : public ::testing::Test {
 protected:
  void SetUp() override {
    // A separate prefix keeps these directories apart from those of StoringReplay.
    dir_ = std::filesystem::temp_directory_path() /
           ("simhost_async_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    // The ramp runs at 1000 Hz, and MakeApp keeps 5 s of history. The Cycles channel has index 3,
    // after Count, Offset and Saw.
    simhost::Setup s = testing::RampSetup(1000);
    s.channels.push_back(testing::MakeChannel(3, "Cycles", "cycle period=0.25 step=2 offset=1"));
    app_ = testing::MakeApp(s, 5.0);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  Engine& E() { return app_->GetEngine(); }

  // Stores 12 chunks of 100 samples; the plugin channel gets 3 values per chunk (more than its
  // ring between two stored chunks would be lost, so the ring wraps only across chunks) and one
  // after the last chunk. Returns what the two channels gained while storing.
  std::pair<std::vector<StoredValue>, std::vector<StoredValue>> Record(const std::string& path) {
    // Advancing 130 samples before storing makes the stored range start at sample 130.
    app_->SetRunMode(host::kRunModeModalyx);
    app_->AdvanceSamples(130);
    // The plugin channel is added while running, with a ring of 8 values. Its first value comes
    // before StartStoring, and the `seen` counters start past it so it is not collected.
    plugin_ = E().LiveStore().AddPluginChannel(kTypePluginValue, true, 8);
    plugin_->SetUsed(true);
    plugin_->AddAsyncValue(-1, 0.05);  // before storing: not stored
    cycles_ = E().LiveStore().ByName("Cycles");
    std::int64_t seenPlugin = plugin_->History().End();
    std::int64_t seenCycles = cycles_->History().End();
    app_->StartStoring(path);
    std::vector<StoredValue> plugin;
    std::vector<StoredValue> cycles;
    for (int chunk = 0; chunk < 12; ++chunk) {
      // The three values of a chunk fall at now, now + 0.03 s and now + 0.06 s, all inside the 100
      // samples advanced next. Their values are chunk × 10 + i.
      const double now = static_cast<double>(E().LiveRun().Position()) / 1000.0;
      for (int i = 0; i < 3; ++i) plugin_->AddAsyncValue(chunk * 10 + i, now + 0.03 * i);
      app_->AdvanceSamples(100);
      for (const auto& v : NewValues(*plugin_, seenPlugin)) plugin.push_back(v);
      for (const auto& v : NewValues(*cycles_, seenCycles)) cycles.push_back(v);
    }
    // 1.33 s is sample 1330, the end of the stored range 130 + 1200. With 12 × 3 values before it,
    // the plugin ends with 37 values.
    plugin_->AddAsyncValue(999, 1.33);  // after the last chunk, at its end
    for (const auto& v : NewValues(*plugin_, seenPlugin)) plugin.push_back(v);
    // The file is left to Stop to finish. No CloseDataFile call follows before ReadDataFile.
    app_->Stop();
    return {plugin, cycles};
  }

  std::filesystem::path dir_;
  std::shared_ptr<SimApp> app_;
  std::shared_ptr<Channel> plugin_;
  std::shared_ptr<Channel> cycles_;
};

TEST_F(AsyncStoring, ValuesAreStoredWithTheirTimesAndReplayedWhenPlaybackReachesThem) {
  const std::string path = Path("async.qld");
  const auto [plugin, cycles] = Record(path);
  ASSERT_EQ(plugin.size(), 37u);
  // Cycles complete at samples 250, 500, …, 1250 (the stored range is 130 .. 1330).
  ASSERT_EQ(cycles.size(), 5u);
  // A cycle period of 0.25 s at 1000 Hz is 250 samples, and the value is 1 + 2k at the kth
  // completion: 3 at 250 and 11 at 1250.
  EXPECT_EQ(cycles[0], (StoredValue{0.25, 3.0f}));
  EXPECT_EQ(cycles[4], (StoredValue{1.25, 11.0f}));

  const StoredData data = ReadDataFile(path);
  EXPECT_EQ(data.firstSample, 130);
  EXPECT_EQ(data.SampleCount(), 1200);
  // Five columns: Count, Offset and Saw are sampled, then Cycles (column 3) and the plugin (column
  // 4) are asynchronous.
  ASSERT_EQ(data.channels.size(), 5u);
  std::size_t pluginColumn = 0;
  std::size_t cycleColumn = 0;
  for (std::size_t c = 0; c < data.channels.size(); ++c) {
    if (data.channels[c].key == plugin_->Key()) pluginColumn = c;
    if (data.channels[c].key == cycles_->Key()) cycleColumn = c;
  }
  EXPECT_EQ(cycleColumn, 3u);
  EXPECT_EQ(pluginColumn, 4u);
  for (std::size_t c = 0; c < data.channels.size(); ++c) {
    EXPECT_EQ(data.channels[c].async, c == pluginColumn || c == cycleColumn) << c;
    // Asynchronous columns hold no samples. They keep their values, times and ring size instead.
    EXPECT_EQ(data.samples[c].size(), data.channels[c].async ? 0u : 1200u) << c;
  }
  EXPECT_EQ(data.values[pluginColumn], plugin);
  EXPECT_EQ(data.values[cycleColumn], cycles);
  EXPECT_EQ(data.rings[pluginColumn], 8);
  // Count equals the sample index, so the first stored sample is 130.
  EXPECT_EQ(data.samples[0][0], 130.0f);  // the sampled channels are unchanged

  app_->OpenDataFile(path);
  ReplaySession& replay = *E().Replay();
  auto replayPlugin = replay.Store().Find(plugin_->Key());
  auto replayCycles = replay.Store().Find(cycles_->Key());
  ASSERT_TRUE(replayPlugin && replayCycles);
  EXPECT_TRUE(app_->Data()->FindChannel(plugin_->Key())->IsAsync());
  EXPECT_EQ(replayPlugin->BufferSize(), 8);
  // The whole 1200-sample range is replayed in steps of 70 samples. The last step is shorter,
  // since 1200 is not a multiple of 70.
  replay.Prepare(0, 1200, 0, 1200, 70);
  std::int64_t seenPlugin = 0;
  std::int64_t seenCycles = 0;
  std::vector<StoredValue> replayedPlugin;
  std::vector<StoredValue> replayedCycles;
  std::int64_t before = 0;
  while (replay.NextBlock()) {
    const std::int64_t fed = replay.Run().Position();
    // Each value arrives with the block that holds its sample (replay times start at 0).
    for (auto* list : {&replayedPlugin, &replayedCycles}) {
      auto& channel = list == &replayedPlugin ? *replayPlugin : *replayCycles;
      auto& seen = list == &replayedPlugin ? seenPlugin : seenCycles;
      for (const auto& v : NewValues(channel, seen)) {
        // Replay times count from the start of the replayed range. A value must fall between the
        // previous position and the current one. The exception is the plugin value at live 1.33 s,
        // replay sample 1200, which only the final step may deliver.
        const auto at = std::llround(v.time * 1000.0);
        EXPECT_TRUE(at >= before && (at < fed || fed == 1200)) << v.time << " in " << fed;
        // Adding 0.13 s (130 samples at 1000 Hz) converts replay times back to live times for the
        // comparison.
        list->push_back({v.time + 0.13, v.value});
      }
    }
    before = fed;
  }
  ASSERT_EQ(replayedPlugin.size(), plugin.size());
  ASSERT_EQ(replayedCycles.size(), cycles.size());
  for (std::size_t i = 0; i < plugin.size(); ++i) {
    EXPECT_EQ(replayedPlugin[i].value, plugin[i].value) << i;
    EXPECT_NEAR(replayedPlugin[i].time, plugin[i].time, 1e-12) << i;
  }
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    EXPECT_EQ(replayedCycles[i].value, cycles[i].value) << i;
    EXPECT_NEAR(replayedCycles[i].time, cycles[i].time, 1e-12) << i;
  }

  // A replay of part of the range skips the values before it and counts time from its start.
  replay.Prepare(0, 1200, 500, 1200, 1200);
  // Only the cycle counter is reset, because only the cycle values are read after this Prepare.
  seenCycles = 0;
  ASSERT_TRUE(replay.NextBlock());
  const auto part = NewValues(*replayCycles, seenCycles);
  ASSERT_EQ(part.size(), 3u);  // cycles at live samples 750, 1000, 1250
  EXPECT_NEAR(part[0].time, 0.75 - 0.63, 1e-12);
  EXPECT_EQ(part[0].value, 7.0f);
}

TEST_F(AsyncStoring, AFileOfAsynchronousChannelsOnlyKeepsItsLength) {
  // With the three sampled channels off, only Cycles and the plugin are stored. The file must
  // still record 1200 samples.
  for (const char* name : {"Count", "Offset", "Saw"})
    testing::ChannelNamed(*app_, name)->SetUsed(false);
  const std::string path = Path("cycles_only.qld");
  const auto [plugin, cycles] = Record(path);
  const StoredData data = ReadDataFile(path);
  EXPECT_EQ(data.SampleCount(), 1200);
  ASSERT_EQ(data.channels.size(), 2u);
  EXPECT_EQ(data.values[0], cycles);
  EXPECT_EQ(data.values[1], plugin);
  app_->OpenDataFile(path);
  E().Replay()->Prepare(0, 1200, 0, 1200, 1200);
  // One 1200-sample step delivers all five cycle values. A second step finds nothing left.
  ASSERT_TRUE(E().Replay()->NextBlock());
  EXPECT_EQ(app_->Data()->ChannelByName("Cycles")->SampleCount(), 5);
  EXPECT_FALSE(E().Replay()->NextBlock());
}

// A small file whose asynchronous channels claim the largest rings (192 MB each): replaying
// it would take 1.5 GB before a value is read. It is refused and the host stays live.
TEST_F(AsyncStoring, AFileClaimingHugeRingsIsRefusedForReplay) {
  std::vector<ChannelProperties> channels(8);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    channels[i].name = "Claim " + std::to_string(i);
    channels[i].key = MakeChannelKey(1, static_cast<std::int16_t>(i));
    channels[i].async = true;
    channels[i].rangeMin = -1;
    channels[i].rangeMax = 1;
  }
  const std::string path = Path("claims.qld");
  {
    // Each channel claims a ring of 1 << 24 values, with rate 1000 and first sample 0. Yet the
    // file holds a single value: time 0.5, value 1 in column 0.
    DataFileWriter writer(path, 1000, 0, channels, std::vector<std::int32_t>(8, 1 << 24));
    writer.AddValue(0, 0.5, 1.0f);
    writer.Close();
  }
  ASSERT_EQ(ReadDataFile(path).rings[3], 1 << 24);
  try {
    app_->OpenDataFile(path);
    FAIL() << "the file was opened";
  } catch (const host::HostError& error) {
    EXPECT_NE(std::string(error.what()).find("Replaying the data file needs 1536 MB"),
              std::string::npos)
        << error.what();
  }
  // A refused file leaves no replay session behind.
  EXPECT_EQ(E().Replay(), nullptr);
}

// A version 1 file as written before asynchronous channels were stored: one channel, 3 samples.
std::vector<unsigned char> VersionOneFile() {
  std::vector<unsigned char> b;
  // `raw` appends the low n bytes of v, least significant first. `text` appends a 4-byte length
  // followed by the characters.
  auto raw = [&](std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto text = [&](const std::string& s) {
    raw(s.size(), 4);
    for (char ch : s) b.push_back(static_cast<unsigned char>(ch));
  };
  for (char ch : kDataFileMagic) b.push_back(static_cast<unsigned char>(ch));
  raw(1, 4);
  // The header size goes at bytes 12..15. It is patched in once the whole header, channel record
  // included, has been written.
  raw(0, 4);  // header size, set below
  raw(std::bit_cast<std::uint64_t>(500.0), 8);
  raw(40, 8);  // firstSample
  raw(3, 8);   // sample count
  raw(1, 4);   // channels
  const host::ChannelKey key = MakeChannelKey(1, 0);
  // The channel record holds the key bytes and five texts, the first two being the name "Count"
  // and the unit "V". Then come a range of −5..5, two 4-byte fields, the source text and one more
  // text.
  for (auto byte : key.bytes) b.push_back(static_cast<unsigned char>(byte));
  for (const char* s : {"Count", "V", "", "", ""}) text(s);
  raw(std::bit_cast<std::uint64_t>(-5.0), 8);
  raw(std::bit_cast<std::uint64_t>(5.0), 8);
  raw(0xFF, 4);
  raw(1, 4);
  text("cycle period=1");  // a source that would make the channel asynchronous today
  text("");
  const auto header = b.size();
  // This writes the header length into the 4 bytes at offset 12, least significant byte first.
  for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<unsigned char>(header >> (8 * i));
  for (float f : {1.5f, -2.0f, 4.25f}) raw(std::bit_cast<std::uint32_t>(f), 4);
  return b;
}

TEST_F(AsyncStoring, VersionOneFilesAreStillRead) {
  const auto bytes = VersionOneFile();
  const std::string path = Path("v1.qld");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const StoredData data = ReadDataFile(path);
  EXPECT_EQ(data.sampleRate, 500.0);
  EXPECT_EQ(data.firstSample, 40);
  ASSERT_EQ(data.channels.size(), 1u);
  EXPECT_FALSE(data.channels[0].async);
  EXPECT_EQ(data.samples[0], (std::vector<float>{1.5f, -2.0f, 4.25f}));
  app_->OpenDataFile(path);
  auto channel = app_->Data()->ChannelByName("Count");
  // The file marks the channel as sampled, so it stays sampled even though its cycle source would
  // make it asynchronous today.
  EXPECT_FALSE(channel->IsAsync());  // the file says sampled, whatever the source says
  E().Replay()->Prepare(0, 3, 0, 3, 3);
  ASSERT_TRUE(E().Replay()->NextBlock());
  EXPECT_EQ(channel->SampleCount(), 3);
  EXPECT_EQ(channel->ValueAt(2), 4.25f);
}

struct SectionFault {
  const char* name;
  // fromSection adds the section start, which is read from the 8-byte field at offset 44, to
  // `offset`.
  bool fromSection;     // offset counts from the asynchronous values, else from the file start
  std::int64_t offset;  // −1: truncate by `truncateBy` instead
  std::vector<unsigned char> bytes;
  std::int64_t truncateBy = 0;
  const char* message = "";
};

class MalformedAsyncSection : public AsyncStoring,
                              public ::testing::WithParamInterface<SectionFault> {};

TEST_P(MalformedAsyncSection, IsRefusedAndTheOpenFileStays) {
  const std::string good = Path("good.qld");
  const std::string bad = Path("bad.qld");
  Record(good);
  std::filesystem::copy_file(good, bad);
  const SectionFault fault = GetParam();
  std::fstream f(bad, std::ios::in | std::ios::out | std::ios::binary);
  std::int64_t section = 0;
  // The section start is read in host byte order, which matches the little-endian file on
  // little-endian machines.
  f.seekg(44);
  f.read(reinterpret_cast<char*>(&section), 8);
  ASSERT_GT(section, 0);
  if (fault.offset >= 0) {
    f.seekp(fault.offset + (fault.fromSection ? section : 0));
    f.write(reinterpret_cast<const char*>(fault.bytes.data()),
            static_cast<std::streamsize>(fault.bytes.size()));
  } else if (fault.truncateBy > 0) {
    f.close();
    std::filesystem::resize_file(bad, std::filesystem::file_size(bad) - fault.truncateBy);
  } else {
    // With neither an offset nor a truncation given, three zero bytes are appended after the last
    // asynchronous value.
    f.seekp(0, std::ios::end);
    f.write("\0\0\0", 3);
  }
  if (f.is_open()) f.close();

  app_->OpenDataFile(good);
  const auto channels = app_->Data()->Channels()->Count();
  try {
    app_->OpenDataFile(bad);
    FAIL() << fault.name << " was accepted";
  } catch (const host::HostError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("bad.qld"), std::string::npos) << what;
    EXPECT_NE(what.find(fault.message), std::string::npos) << what;
  }
  EXPECT_EQ(app_->Data()->Channels()->Count(), channels);
  // The good file's range still ends at 1200, so the failed open changed nothing.
  EXPECT_EQ(app_->Data()->StoredRangeA().second, 1200);
  EXPECT_TRUE(app_->Data()->FindChannel(plugin_->Key())->IsAsync());
}

// Each value takes 12 bytes, so "truncated count" removes the 37 × 12 bytes of plugin values and 4
// more from the plugin's count. At the section start lies the first 8-byte count; 0x80 in its byte
// 7 makes it negative. "NaN time" writes F8 7F into the top two bytes of the first 8-byte time.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedAsyncSection,
    ::testing::Values(
        SectionFault{"truncated values", false, -1, {}, 5, "claims"},
        SectionFault{"truncated count", false, -1, {}, 12 * 37 + 4, "end before"},
        SectionFault{"trailing bytes", false, -1, {}, 0, "follow the asynchronous values"},
        SectionFault{"huge count", true, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 0, "claims"},
        SectionFault{"negative count", true, 7, {0x80}, 0, "claims"},
        SectionFault{"NaN time", true, 8 + 6, {0xF8, 0x7F}, 0, "valid time"},
        SectionFault{"offset past the end", false, 44, {0xFF, 0xFF, 0xFF, 0}, 0, "bad offset"},
        SectionFault{"offset missing", false, 44, {0, 0, 0, 0, 0, 0, 0, 0}, 0, "missing"}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = ch == ' ' ? '_' : ch;
      return n;
    });

}  // namespace
}  // namespace simhost
