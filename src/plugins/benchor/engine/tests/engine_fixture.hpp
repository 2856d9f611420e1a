// Fixtures of the engine tests: a scripted serial link, a hand-set clock, a host with the few
// parts the engine reads (data folder, acquisition, file-name settings, trigger, posted
// commands) and folders in a temporary directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/benchor_engine.hpp"
#include "host/testing/fake_app.hpp"

namespace benchor::testing {

// A serial link without a port: frames the test queues are received, sent frames recorded.
class ScriptedLink : public SerialLink {
 public:
  explicit ScriptedLink(std::filesystem::path logPath) : SerialLink(std::move(logPath)) {}
  std::deque<std::string> inbox;
  std::vector<std::string> sent;
  std::string error;
  std::string openError;
  int opens = 0;

  // Counting opens lets tests check that a rig-type change opens the new link once. A non-empty
  // openError is handed to the base as the open failure.
  void Open() override {
    ++opens;
    if (!openError.empty()) SetOpenError(openError);
  }
  void Close() override {}
  // Setting `error` lets a test make ErrorText report a link problem.
  std::string GetError() const override { return error; }
  void LoadFromIni(const common::IniFile&) override {}
  void SaveToIni(common::IniFile&) const override {}
  bool Send(const std::string& text) override {
    sent.push_back(text);
    return true;
  }
  // Returns false when the inbox is empty, as a real link with no data would.
  bool Receive(std::string& frame) override {
    if (inbox.empty()) return false;
    frame = inbox.front();
    inbox.pop_front();
    return true;
  }
};

// The time and local date are set by the test, so stamps are repeatable.
class ManualClock : public EngineClock {
 public:
  double now = 100;
  std::tm local{};
  double Seconds() const override { return now; }
  std::tm LocalTime() const override { return local; }
};

class TestAcquisition : public host::IAcquisition {
 public:
  bool storing = false;
  std::int32_t state = 0;
  bool IsStoring() const override { return storing; }
  std::int32_t State() const override { return state; }
  void AddEvent(std::int32_t, const std::string&) override {}
};

// Records instead of acting: posted codes and host actions go into vectors that the tests compare.
class TestApp : public host::testing::FakeApp {
 public:
  std::string dataPath;
  std::shared_ptr<TestAcquisition> acquisition = std::make_shared<TestAcquisition>();
  host::FileNameSettings fileNames;
  std::shared_ptr<host::ITrigger> trigger;
  std::vector<std::int32_t> posted;
  std::vector<std::string> actions;  // host actions the commands ran
  bool setupMode = false;
  std::int32_t appMode = 0;
  std::string versionText = "6.5.0";

  std::string DataPath() const override { return dataPath; }
  std::shared_ptr<host::IAcquisition> Acquisition() override { return acquisition; }
  host::FileNameSettings GetFileNameSettings() const override { return fileNames; }
  void SetFileNameSettings(const host::FileNameSettings& s) override { fileNames = s; }
  std::shared_ptr<host::ITrigger> Trigger() override { return trigger; }
  bool IsSetupMode() const override { return setupMode; }
  std::int32_t AppMode() const override { return appMode; }
  std::string VersionString() const override { return versionText; }
  // Only the code is recorded; the two further arguments are dropped.
  void PostOleMsg(std::int32_t code, std::int32_t, std::int32_t) override {
    posted.push_back(code);
  }
  void LoadSetup(const std::string& path) override { actions.push_back("load " + path); }
  void StartStoring(const std::string& path) override { actions.push_back("store " + path); }
  void Stop() override { actions.push_back("stop"); }
  void StartSetup() override { actions.push_back("setup"); }
  void SetRunMode(std::int32_t mode) override { actions.push_back("run " + std::to_string(mode)); }
  void CloseDataFile() override { actions.push_back("close"); }
};

inline std::shared_ptr<host::testing::FakeChannel> MakeChannel(const std::string& name,
                                                               std::int16_t id, bool async,
                                                               std::size_t ring = 16) {
  auto c = std::make_shared<host::testing::FakeChannel>(name, id);
  c->async_ = async;
  // The value and time buffers both hold `ring` zeros.
  c->ring_.assign(ring, 0.0f);
  c->times_.assign(ring, 0.0);
  return c;
}

inline void Touch(const std::filesystem::path& file, const std::string& text = "x") {
  // Missing parent folders are created first, so Touch works on fresh paths below root.
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// An engine on a scripted link of `rigType`, initiated with a test host.
class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(std::int32_t rigType = kIndiMasterRs232) : rigType_(rigType) {}

  void SetUp() override {
    // The process id and test name keep runs and tests in separate folders, and remove_all clears
    // leftovers from an earlier run.
    root = std::filesystem::temp_directory_path() /
           ("benchor_engine_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "host" / "Setups");
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "host" / "Addons");
    app = std::make_shared<TestApp>();
    app->dataPath = (root / "data").string() + "/";
    clock = std::make_shared<ManualClock>();
    engine = std::make_unique<BenchorEngine>(root / "host" / "Addons", root / "host", clock);
    // Types outside 0..4 get no link. Otherwise `link` points at the newest link, so it follows
    // rig-type changes; the engine owns it.
    engine->SetLinkFactory([this](int type, const std::filesystem::path& logPath) {
      if (type < 0 || type > 4) return std::unique_ptr<RigLink>();
      auto made = std::make_unique<ScriptedLink>(logPath);
      link = made.get();
      return std::unique_ptr<RigLink>(std::move(made));
    });
    engine->Initiate(app);
    // Initiate opens the default rig type first, and any other type is switched to afterwards.
    if (rigType_ != kIndiMasterRs232) engine->SetRigType(rigType_, true);
  }

  void TearDown() override {
    // The engine is released before its folders are removed.
    engine.reset();
    std::filesystem::remove_all(root);
  }

  std::shared_ptr<host::testing::FakeChannel> AddChannel(const std::string& name, std::int16_t id,
                                                         bool async, std::size_t ring = 16) {
    auto c = MakeChannel(name, id, async, ring);
    app->data->channels->channels.push_back(c);
    return c;
  }

  // Binds a new output of `type` to used channel `usedIndex`.
  void AddOutput(std::int32_t usedIndex, std::int32_t type) {
    engine->AddOutput();
    const std::size_t i = engine->Outputs().size() - 1;
    engine->BindOutput(i, usedIndex);
    engine->Outputs()[i].type = type;
  }

  // Delivers one frame (with the dialect's start text, as the link hands it over) and polls.
  void Request(const std::string& frame) {
    // The dialect's start text is prefixed, as the link would hand the frame over, then Poll
    // handles it.
    link->inbox.push_back(link->StartText() + frame);
    engine->Poll();
  }

  // Runs the posted commands in posting order, as the host does later.
  void RunPosted() {
    // The list is copied and cleared before running, so codes posted while running wait for the
    // next RunPosted.
    const auto codes = app->posted;
    app->posted.clear();
    for (std::int32_t code : codes) engine->OnOleMsg(code);
  }

  // Request, then the commands it posted; returns the posted codes.
  std::vector<std::int32_t> RequestAndRun(const std::string& frame) {
    Request(frame);
    const auto codes = app->posted;
    RunPosted();
    return codes;
  }

  void Clear() {
    link->sent.clear();
    app->posted.clear();
    app->actions.clear();
  }

  std::filesystem::path DataFile(const std::string& name) const {
    // Data files carry the .qld extension directly under root/data.
    return root / "data" / (name + ".qld");
  }

  std::int32_t rigType_;
  std::filesystem::path root;
  std::shared_ptr<TestApp> app;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<BenchorEngine> engine;
  ScriptedLink* link = nullptr;
};

}  // namespace benchor::testing
