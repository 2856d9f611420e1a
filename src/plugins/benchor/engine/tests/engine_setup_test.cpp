// The engine's setup blob part, its ini file, rig type switching, channel binding, the host
// commands and the auto-restart test.
#include <gtest/gtest.h>

#include "common/ini_file.hpp"
#include "common/stream.hpp"
#include "engine_fixture.hpp"

namespace benchor {
namespace {

using testing::Touch;

using host::testing::FakeChannelList;

class EngineSetup : public testing::EngineTest {
 protected:
  // N = 33, auto-restart on, outputs: channel 0 Average, unassigned, channel 1 Variance.
  void Configure() {
    AddChannel("Torque", 6, true);
    AddChannel("Speed", 7, false);
    engine->RefreshChannels();
    engine->Outputs().clear();
    AddOutput(0, kAverage);
    engine->AddOutput();
    AddOutput(1, kVariance);
    engine->SetCycles(33);
    engine->SetAutoRestart(true);
  }

  // Serializes the engine's setup part into memory, so tests can inspect and spoil single bytes.
  std::vector<std::uint8_t> Blob() const {
    common::MemoryStream stream;
    engine->Write(stream);
    return stream.Data();
  }

  bool ReadBlob(std::vector<std::uint8_t> bytes) {
    common::MemoryStream stream(std::move(bytes));
    return engine->Read(stream);
  }
};

// Writes `value` little-endian at byte `at`; used to spoil single fields of a blob.
void PutInt32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST_F(EngineSetup, BlobRoundTripRestoresCyclesOptionAndOutputs) {
  Configure();
  const auto blob = Blob();
  // The layout is engine version 4, N 4, auto-restart 1, two link version words 8, output count 4,
  // then 30 bytes per output. That puts the count at 17 and the first output at 21.
  ASSERT_EQ(blob.size(), 4u + 4 + 1 + 8 + 4 + 3 * 30);
  EXPECT_EQ(blob[0], 1);   // engine version
  EXPECT_EQ(blob[4], 33);  // N
  EXPECT_EQ(blob[8], 1);   // auto restart
  EXPECT_EQ(blob[17], 3);  // outputs

  // Resetting to defaults and turning auto restart off first proves that the read restores both.
  engine->SetDefaults();
  engine->SetAutoRestart(false);
  ASSERT_TRUE(ReadBlob(blob));
  EXPECT_EQ(engine->Cycles(), 33);
  EXPECT_TRUE(engine->AutoRestart());
  const auto& outs = engine->Outputs();
  ASSERT_EQ(outs.size(), 3u);
  EXPECT_EQ(outs[0].type, kAverage);
  EXPECT_EQ(outs[0].Name(), "Torque");
  // The asynchronous channel gets mode 2 and the synchronous Speed gets mode 3.
  EXPECT_EQ(outs[0].mode, 2);
  EXPECT_EQ(outs[1].Name(), "None");
  EXPECT_EQ(outs[1].Unit(), "-");
  EXPECT_FALSE(outs[1].key.IsAssigned());
  EXPECT_EQ(outs[2].type, kVariance);
  EXPECT_EQ(outs[2].Name(), "Speed");
  EXPECT_EQ(outs[2].mode, 3);
}

// Each case spoils one field of a valid blob. A refused read must leave cycles 7, auto restart on
// and the single unassigned default output, and the unspoilt blob must still read at the end.
TEST_F(EngineSetup, MalformedBlobsAreRefusedAndChangeNothing) {
  Configure();
  const auto good = Blob();
  struct Case {
    const char* label;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"newer engine", [](auto& b) { PutInt32(b, 0, 2); }},
      {"negative engine version", [](auto& b) { PutInt32(b, 0, -1); }},
      {"newer link", [](auto& b) { PutInt32(b, 9, 1); }},
      {"newer link class", [](auto& b) { PutInt32(b, 13, 1); }},
      {"count beyond the bytes", [](auto& b) { PutInt32(b, 17, 4); }},
      {"huge count", [](auto& b) { PutInt32(b, 17, 0x7FFFFFFF); }},
      {"negative count", [](auto& b) { PutInt32(b, 17, -1); }},
      {"newer output", [](auto& b) { PutInt32(b, 21, 1); }},
      {"type above 5", [](auto& b) { PutInt32(b, 21 + 26, 6); }},
      {"negative type", [](auto& b) { PutInt32(b, 21 + 60 + 26, -1); }},
      {"truncated", [](auto& b) { b.pop_back(); }},
      {"only a version", [](auto& b) { b.resize(4); }},
      {"empty", [](auto& b) { b.clear(); }},
  };
  engine->SetDefaults();
  engine->SetCycles(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto bytes = good;
    c.spoil(bytes);
    EXPECT_FALSE(ReadBlob(bytes));
    EXPECT_EQ(engine->Cycles(), 7);
    EXPECT_TRUE(engine->AutoRestart());
    ASSERT_EQ(engine->Outputs().size(), 1u);
    EXPECT_FALSE(engine->Outputs()[0].key.IsAssigned());
  }
  EXPECT_TRUE(ReadBlob(good));
}

TEST_F(EngineSetup, VersionZeroBlobHasNoAutoRestartByte) {
  // A version-0 blob holds version, N, the two link words and the output count, all zero, with no
  // auto-restart byte; reading it turns auto restart off.
  std::vector<std::uint8_t> bytes(4 + 4 + 8 + 4, 0);
  PutInt32(bytes, 4, 0);  // N = 0 reads as 1
  engine->SetAutoRestart(true);
  ASSERT_TRUE(ReadBlob(bytes));
  EXPECT_FALSE(engine->AutoRestart());
  EXPECT_EQ(engine->Cycles(), 1);
  EXPECT_TRUE(engine->Outputs().empty());
}

TEST_F(EngineSetup, IniHoldsTheRigType) {
  // The rig type lives in Benchor.ini under GeneralSettings. A second engine reading it opens a
  // Puma TCP link framed by \x02 and \x03, and a stored 9 falls back to IndiMaster RS232 with
  // "\r\n".
  engine->SetRigType(kPumaTcp, false);
  engine->WriteIni();
  EXPECT_EQ(common::IniFile(engine->IniPath()).ReadInteger("GeneralSettings", "BenchorType", -1),
            kPumaTcp);
  EXPECT_EQ(engine->IniPath(), root / "host" / "Addons" / "Benchor.ini");

  BenchorEngine second(root / "host" / "Addons", root / "host", clock);
  std::filesystem::path logPath;
  second.SetLinkFactory([&logPath](int, const std::filesystem::path& path) {
    logPath = path;
    return std::make_unique<testing::ScriptedLink>(path);
  });
  second.Initiate(app);
  EXPECT_EQ(second.RigType(), kPumaTcp);
  EXPECT_EQ(second.Link()->StartText(), "\x02");
  EXPECT_EQ(second.Link()->EndText(), "\x03");
  EXPECT_EQ(logPath, root / "host" / "Addons" / "Benchor_Log.txt");

  common::IniFile(engine->IniPath()).WriteInteger("GeneralSettings", "BenchorType", 9);
  BenchorEngine third(root / "host" / "Addons", root / "host", clock);
  third.SetLinkFactory([](int, const std::filesystem::path& path) {
    return std::make_unique<testing::ScriptedLink>(path);
  });
  third.Initiate(app);
  EXPECT_EQ(third.RigType(), kIndiMasterRs232);
  EXPECT_EQ(third.Link()->EndText(), "\r\n");
}

TEST_F(EngineSetup, OpenErrorGoesToTheHostLog) {
  // The open error reaches the host log with the engine prefix, and the first link leaves cycles
  // and outputs untouched.
  BenchorEngine other(root / "host" / "Addons", root / "host", clock);
  other.SetLinkFactory([](int, const std::filesystem::path& path) {
    auto link = std::make_unique<testing::ScriptedLink>(path);
    link->openError = "Can not open ttyS9";
    return link;
  });
  other.SetCycles(50);
  app->log.clear();
  other.Initiate(app);
  EXPECT_EQ(app->log, std::vector<std::string>{"log: Benchor(2.11): Can not open ttyS9"});
  EXPECT_EQ(other.Cycles(), 50);  // the first link leaves the setup alone
  EXPECT_EQ(other.Outputs().size(), 1u);
}

TEST_F(EngineSetup, RigTypeChangeSetsDelimitersAndClearsTheSetup) {
  Configure();
  // REM runs first, so the test can show the type change returning remote state to 0 as well as
  // clearing outputs and resetting cycles to 120.
  RequestAndRun("REM");
  ASSERT_EQ(engine->RemoteState(), 1);
  engine->SetRigType(kAkTcp, false);
  EXPECT_EQ(link->StartText(), "\x02");
  EXPECT_EQ(link->EndText(), "\x03");
  EXPECT_TRUE(engine->Outputs().empty());
  EXPECT_EQ(engine->Cycles(), 120);
  EXPECT_EQ(engine->RemoteState(), 0);
  EXPECT_EQ(link->opens, 1);

  engine->SetRigType(kIndiMasterRs232, true);
  EXPECT_EQ(link->StartText(), "");
  EXPECT_EQ(link->EndText(), "\r\n");

  // An unknown type opens no dialect.
  engine->SetRigType(7, true);
  // With no link, Poll and OnOleMsg must still be callable.
  EXPECT_EQ(engine->Link(), nullptr);
  engine->Poll();
  engine->OnOleMsg(kSendPending);
  EXPECT_EQ(RigDelimiters(7), (std::pair<std::string, std::string>{"", "\r"}));
}

TEST_F(EngineSetup, CycleChannelIsTheLastQualifyingUsedChannel) {
  // Without a cycle channel ErrorText reports kCycleChannelMissing, but a link error text is
  // reported instead when one is set.
  EXPECT_EQ(engine->ErrorText(), kCycleChannelMissing);
  link->error = "Can not connect to COM port!";
  EXPECT_EQ(engine->ErrorText(), "Can not connect to COM port!");
  link->error.clear();

  // The last used channel named "Cycle count" or "Zyklenzähler", or with typeCode -9999, wins; the
  // unused one is skipped.
  auto first = AddChannel("Cycle count", 5, true);
  auto second = AddChannel("Cycle count", 6, true);
  auto unused = AddChannel("Zyklenz\xC3\xA4hler", 7, true);
  unused->used_ = false;
  engine->RefreshChannels();
  EXPECT_EQ(engine->CycleChannel(), second);
  EXPECT_EQ(engine->ErrorText(), "");

  auto german = AddChannel("Zyklenz\xC3\xA4hler", 8, true);
  engine->RefreshChannels();
  EXPECT_EQ(engine->CycleChannel(), german);
  auto coded = AddChannel("counter", 9, true);
  coded->typeCode_ = -9999;
  engine->RefreshChannels();
  EXPECT_EQ(engine->CycleChannel(), coded);

  engine->ReleaseChannels();
  EXPECT_EQ(engine->CycleChannel(), nullptr);
  engine->SetRigType(kAkRs232, false);
  EXPECT_EQ(engine->ErrorText(), "");  // the AK dialect needs no counter
}

TEST_F(EngineSetup, ChoosingNoneUnbinds) {
  Configure();
  // Binding to -1 unbinds and sets the key's first word to -1. Rebinding sizes scratch to the
  // channel's 16-slot ring, and DeleteOutput ignores index 10, past the end.
  engine->BindOutput(0, -1);
  EXPECT_EQ(engine->Outputs()[0].channel, nullptr);
  EXPECT_EQ(engine->Outputs()[0].key.Word(0), -1);
  engine->BindOutput(0, 1);
  EXPECT_EQ(engine->Outputs()[0].Name(), "Speed");
  EXPECT_EQ(engine->Outputs()[0].scratch.size(), 16u);
  engine->DeleteOutput(0);
  engine->DeleteOutput(10);
  EXPECT_EQ(engine->Outputs().size(), 2u);
}

TEST_F(EngineSetup, CommandsDriveTheHost) {
  Touch(root / "host" / "Setups" / "x.qls");
  // REM, T01 and BEG bring the engine to a started remote run; Clear then drops their records so
  // only the commands below are checked.
  RequestAndRun("REM");
  Request("T01,1");
  RequestAndRun("BEG");
  Clear();
  // kFileNameOptions sets automatic naming, overwrite and the LastPY path. The scope and
  // setup-screen commands are recorded as actions.
  engine->OnOleMsg(kFileNameOptions);
  EXPECT_TRUE(app->fileNames.automaticName);
  EXPECT_TRUE(app->fileNames.overwrite);
  EXPECT_EQ(app->fileNames.path, DataFile("LastPY").string());
  EXPECT_EQ(app->fileNames.options[0], 0);
  engine->OnOleMsg(kRunScope);
  engine->OnOleMsg(kRunSetupScreen);
  engine->OnOleMsg(kSendPending);  // nothing pending: nothing sent
  EXPECT_EQ(app->actions, (std::vector<std::string>{"run 0", "setup"}));
  EXPECT_TRUE(link->sent.empty());
}

// --- Auto restart ------------------------------------------------------------------------------

class FakeCondition : public host::ITriggerCondition {
 public:
  // The defaults are what AutoRestartTest accepts, and settings indexes are masked to 0 or 1.
  std::int32_t kind = 6;
  std::int32_t settings[2] = {0, 0};
  double level = 0;
  std::shared_ptr<FakeChannelList> channels = std::make_shared<FakeChannelList>();
  std::int32_t Kind() const override { return kind; }
  void SetKind(std::int32_t k) override { kind = k; }
  std::int32_t Setting(std::int32_t i) const override { return settings[i & 1]; }
  void SetSetting(std::int32_t i, std::int32_t v) override { settings[i & 1] = v; }
  double Level() const override { return level; }
  void SetLevel(double v) override { level = v; }
  std::shared_ptr<host::IChannelList> Channels() const override { return channels; }
  void SetChannel(const std::shared_ptr<host::IChannel>& c) override { channels->channels = {c}; }
};

class FakeConditionList : public host::ITriggerConditionList {
 public:
  std::vector<std::shared_ptr<FakeCondition>> items;
  std::int32_t Count() const override { return static_cast<std::int32_t>(items.size()); }
  std::shared_ptr<host::ITriggerCondition> Item(std::int32_t i) const override {
    return items.at(static_cast<std::size_t>(i));
  }
  std::shared_ptr<host::ITriggerCondition> Add() override {
    items.push_back(std::make_shared<FakeCondition>());
    return items.back();
  }
  void Delete(std::int32_t i) override { items.erase(items.begin() + i); }
};

class FakeEvent : public host::ITriggerEvent {
 public:
  // Start and stop events each hold two condition lists, picked by index & 1.
  std::shared_ptr<FakeConditionList> lists[2] = {std::make_shared<FakeConditionList>(),
                                                 std::make_shared<FakeConditionList>()};
  std::shared_ptr<host::ITriggerConditionList> Conditions(std::int32_t i) const override {
    return lists[i & 1];
  }
};

class FakeTrigger : public host::ITrigger {
 public:
  std::shared_ptr<FakeEvent> start = std::make_shared<FakeEvent>();
  std::shared_ptr<FakeEvent> stop = std::make_shared<FakeEvent>();
  bool Setting(std::int32_t) const override { return false; }
  void SetSetting(std::int32_t, bool) override {}
  std::shared_ptr<host::ITriggerEvent> StartTrigger() const override { return start; }
  std::shared_ptr<host::ITriggerEvent> StopTrigger() const override { return stop; }
};

// A first stop-trigger condition on the cycle counter, with acquisition state 2, passes the test,
// and OnTrigger then posts kStop followed by kRunScope.
TEST_F(EngineSetup, AutoRestartOnTheFirstStopTriggerOfTheCycleCounter) {
  auto cycle = AddChannel("Cycle count", 5, true);
  engine->RefreshChannels();
  auto trigger = std::make_shared<FakeTrigger>();
  app->trigger = trigger;
  app->acquisition->state = 2;
  auto condition = std::static_pointer_cast<FakeCondition>(trigger->stop->lists[0]->Add());
  condition->SetChannel(cycle);
  engine->SetAutoRestart(true);
  ASSERT_TRUE(engine->AutoRestartTest());
  engine->OnTrigger();
  EXPECT_EQ(app->posted, (std::vector<std::int32_t>{kStop, kRunScope}));

  struct Case {
    const char* label;
    std::function<void()> spoil;
  };
  auto other = AddChannel("Speed", 6, true);
  const Case cases[] = {
      {"not running", [&] { app->acquisition->state = 1; }},
      {"file-name option", [&] { app->fileNames.options[kAutoRestartFileNameOption] = 1; }},
      {"kind", [&] { condition->kind = 5; }},
      {"first setting", [&] { condition->settings[0] = 1; }},
      {"second setting", [&] { condition->settings[1] = 1; }},
      {"other channel", [&] { condition->SetChannel(other); }},
      {"no channel", [&] { condition->channels->channels.clear(); }},
      {"no condition", [&] { trigger->stop->lists[0]->items.clear(); }},
      {"no trigger", [&] { app->trigger = nullptr; }},
  };
  // Each spoil must fail the test on its own. Everything is then restored and a pass re-asserted,
  // so one case cannot hide another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.spoil();
    EXPECT_FALSE(engine->AutoRestartTest());
    app->acquisition->state = 2;
    app->fileNames.options[kAutoRestartFileNameOption] = 0;
    app->trigger = trigger;
    trigger->stop->lists[0]->items = {condition};
    *condition = FakeCondition();
    condition->SetChannel(cycle);
    ASSERT_TRUE(engine->AutoRestartTest());
  }

  // Only in local operation and with the option on.
  app->posted.clear();
  engine->SetAutoRestart(false);
  engine->OnTrigger();
  engine->SetAutoRestart(true);
  // REM switches to remote operation; its own posted codes are cleared before OnTrigger.
  RequestAndRun("REM");
  app->posted.clear();
  engine->OnTrigger();
  EXPECT_TRUE(app->posted.empty());
}

}  // namespace
}  // namespace benchor
