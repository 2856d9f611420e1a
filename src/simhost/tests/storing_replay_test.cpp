#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "simhost/data_file.hpp"
#include "test_support.hpp"

namespace simhost {
namespace {

using testing::ChannelNamed;
using testing::MakeApp;

class StoringReplay : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("simhost_store_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    simhost::Setup s = DefaultSetup();
    s.lab.modal.hammer.intervalS = 0.7;
    s.lab.modal.hammer.firstHitS = 0.2;
    app_ = MakeApp(s);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Blocks of the force and first accelerometer channels, measured live while storing.
  std::vector<std::vector<float>> MeasureLive(std::int32_t mode, const std::string& path) {
    std::vector<std::shared_ptr<host::IChannelConnection>> connections;
    for (std::int32_t i = 0; i < 3; ++i) {
      auto channel = app_->Data()->InputChannels()->Item(i);
      channel->SetUsed(i != 1);  // stores the force and the accelerometer at node 2
      if (channel->Used()) connections.push_back(channel->CreateConnection());
    }
    app_->SetRunMode(host::kRunModeModalyx);
    app_->StartStoring(path);
    std::vector<std::vector<float>> blocks;
    Configure(connections, mode);
    for (int chunk = 0; chunk < 60; ++chunk) {
      app_->AdvanceSamples(256);
      Drain(connections, blocks);
    }
    app_->Stop();
    app_->CloseDataFile();
    return blocks;
  }

  static void Configure(const std::vector<std::shared_ptr<host::IChannelConnection>>& connections,
                        std::int32_t mode) {
    for (auto& c : connections) {
      c->SetBlockMode(mode);
      c->SetPumpCount(1024);
      c->SetOverlap(mode == host::kBlockModeFreeRun ? 50 : 0);
      c->StartPumpFromZero();
    }
  }

  static void Drain(const std::vector<std::shared_ptr<host::IChannelConnection>>& connections,
                    std::vector<std::vector<float>>& blocks) {
    while (connections.back()->BlocksAvailable() > 0) {
      for (auto& c : connections) {
        blocks.emplace_back();
        c->GetBlocks(1, blocks.back());
      }
    }
  }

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
  ASSERT_GT(live.size(), 40u);

  const host::ChannelKey key = app_->Data()->ChannelByName("2Z+")->Key();
  app_->OpenDataFile(path);
  EXPECT_EQ(app_->AppMode(), host::kAppModeAnalysing);
  EXPECT_EQ(app_->Data()->SampleRate(), 2560.0);
  EXPECT_EQ(app_->Data()->Channels()->Count(), 2);  // the stored channels only
  EXPECT_NE(app_->Data()->FindChannel(key), nullptr);
  const auto a = app_->Data()->StoredRangeA();
  const auto b = app_->Data()->StoredRangeB();
  EXPECT_EQ(a.second - a.first, 60 * 256);

  auto connections = StoredConnections();
  Configure(connections, host::kBlockModeFreeRun);
  app_->Replay()->Prepare(b.first, b.second, a.first, a.second, 2048);
  std::vector<std::vector<float>> replayed;
  while (app_->Replay()->NextBlock()) Drain(connections, replayed);
  EXPECT_EQ(replayed, live);
}

TEST_F(StoringReplay, TriggeredReplayIsBitIdenticalToTheLiveBlocks) {
  const std::string path = Path("hits.qld");
  app_->SetTrigger(-40, 360, ChannelNamed(*app_, "1Z+"), 50.0f);
  const auto live = MeasureLive(host::kBlockModeTriggered, path);
  ASSERT_GE(live.size(), 2 * 7u);  // hits every 0.7 s ± 30 % over 6 s

  app_->OpenDataFile(path);
  auto connections = StoredConnections();
  Configure(connections, host::kBlockModeTriggered);
  const auto a = app_->Data()->StoredRangeA();
  const auto b = app_->Data()->StoredRangeB();
  app_->ReplayTriggered(b.first, b.second, a.first, a.second);
  std::vector<std::vector<float>> replayed;
  int steps = 0;
  while (app_->NextTriggeredBlock()) {
    ++steps;
    Drain(connections, replayed);
  }
  EXPECT_EQ(steps * 2u, replayed.size());  // one new block per step
  EXPECT_EQ(replayed, live);
}

TEST_F(StoringReplay, StoringWhileStoppedStartsARunAndNeedsAWritablePath) {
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
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto events = std::make_shared<testing::EventRecorder>();
  app_->Advise(events);
  app_->SetRunMode(host::kRunModeModalyx);
  app_->StartStoring("/dev/full");
  app_->AdvanceSamples(2560 * 4);
  EXPECT_FALSE(app_->Acquisition()->IsStoring());
  ASSERT_EQ(events->CountOf(host::kEventError), 1);
  EXPECT_NE(events->texts.at(0).find("/dev/full"), std::string::npos) << events->texts.at(0);
  EXPECT_EQ(events->CountOf(host::kEventNewData), 40);  // acquisition goes on
}

struct Corruption {
  const char* name;
  std::int64_t offset;  // −1: truncate instead
  std::vector<unsigned char> bytes;
  std::int64_t truncateBy;
};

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

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedDataFile,
    ::testing::Values(Corruption{"magic", 0, {'X'}, 0}, Corruption{"version", 8, {9, 0, 0, 0}, 0},
                      Corruption{"rate", 16, {0, 0, 0, 0, 0, 0, 0xF8, 0xFF}, 0},  // NaN
                      Corruption{"channel count", 40, {0, 0, 0, 0}, 0},
                      Corruption{"truncated samples", -1, {}, 3},
                      Corruption{"truncated header", -1, {}, 60 * 256 * 8 + 10}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n) ch = ch == ' ' ? '_' : ch;
      return n;
    });

}  // namespace
}  // namespace simhost
