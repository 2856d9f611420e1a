// The AK and Puma Open AK dialects against a scripted link: replies, status digits, posted host
// commands, names the rig may not use, and storing under the rig's name (SSTO).
#include <gtest/gtest.h>

#include "engine_fixture.hpp"

namespace benchor {
namespace {

using testing::Touch;

using Codes = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;

// One request frame and what it should cause: the codes posted to the host, the replies sent at
// once, and the replies that appear only after the posted commands run. `remote` picks the
// operation state before the frame.
struct AkCase {
  bool remote;
  std::string frame;
  Codes posted;
  Texts direct;
  Texts later;  // sent by command 7
};

// A fixture per rig type. SetUp creates "engine A.qls" in Setups, so SLSD of that name can
// succeed, while "missing" has no file.
template <std::int32_t kType>
class AkTest : public testing::EngineTest {
 protected:
  AkTest() : EngineTest(kType) {}

  void SetUp() override {
    EngineTest::SetUp();
    Touch(root / "host" / "Setups" / "engine A.qls");
  }

  // SMAN puts the engine in manual operation and the ASTF that follows reads the pending error.
  // Clear then drops those replies, posted codes and actions so they stay out of the case's
  // expectations.
  void Local() {
    RequestAndRun("SMAN");
    RequestAndRun("ASTF");  // error back to 0
    Clear();
  }
  // Going through Local first means SREM always starts from manual operation with no error
  // pending.
  void Remote() {
    Local();
    RequestAndRun("SREM");
    Clear();
  }

  // Every case sets its state again, so cases don't depend on each other. Posted codes are
  // compared before RunPosted, and sent is cleared in between so direct and later replies are
  // checked apart.
  void RunCases(const std::vector<AkCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.frame);
      c.remote ? Remote() : Local();
      Request(c.frame);
      EXPECT_EQ(app->posted, c.posted);
      EXPECT_EQ(link->sent, c.direct);
      link->sent.clear();
      RunPosted();
      EXPECT_EQ(link->sent, c.later);
    }
  }

  // Two bound outputs: "Drehmoment" [Nm] = 12.5 and "Öl" [°C] = 80.
  void BindTwo() {
    // RefreshChannels must run after both channels are added, because AddOutput binds by index
    // into the used channels. Clearing the outputs first leaves exactly the three added here.
    auto torque = AddChannel("Drehmoment", 6, true);
    torque->unit_ = "Nm";
    torque->Push(12.5f, 0);
    // The name is UTF-8 "Öl"; ANAM later expects the Latin-1 byte \xD6, so the reply converts on
    // the way out.
    auto oil = AddChannel("\xC3\x96l", 7, true);
    oil->unit_ =
        "\xC2\xB0"
        "C";
    oil->Push(80, 0);
    engine->RefreshChannels();
    engine->Outputs().clear();
    AddOutput(0, kAverage);
    engine->AddOutput();  // unassigned: no field
    AddOutput(1, kActual);
  }
};

using Ak = AkTest<kAkRs232>;
using Puma = AkTest<kPumaRs232>;

// Requests that need remote operation answer status 1 when local. A remote SMES replies only after
// the posted commands run, and names holding a code or a path are refused as setups.
TEST_F(Ak, RequestsAndReplies) {
  RunCases({
      {false, "AIDN", {}, {"_AIDN 0 QUILLON_PY"}, {}},
      {false, "AVER", {}, {"_AVER 0 6.5"}, {}},
      {false, "ASTZ", {}, {"_ASTZ 0 SMAN"}, {}},
      {true, "ASTZ", {}, {"_ASTZ 0 SREM SMES"}, {}},
      {false, "SREM", {1, 4}, {"_SREM 0"}, {}},
      {true, "SMAN", {1, 2}, {"_SMAN 0"}, {}},
      {true, "SRES", {1, 2, 4}, {"_SRES 0"}, {}},
      {false, "SMES", {}, {"_SMES 1"}, {}},
      {false, "STBY", {}, {"_STBY 1"}, {}},
      {false, "ANAM", {}, {"_ANAM 1"}, {}},
      {false, "ESPC K0 5", {}, {"_ESPC 1"}, {}},
      {true, "SMES", {1, 2, 3, 7}, {}, {"_SMES 0"}},
      {true, "STBY", {1, 4}, {"_STBY 0"}, {}},
      {true, "SLSD engine A", {1, 2, 5, 4}, {"_SLSD 0"}, {}},
      {true, "SLSD missing", {1, 2, 4}, {"_SLSD 2"}, {}},
      // A code inside a name does not run: these are setups named "SREM" and "AMES".
      {true, "SLSD SREM", {1, 2, 4}, {"_SLSD 2"}, {}},
      {true, "SLSD AMES", {1, 2, 4}, {"_SLSD 2"}, {}},
      {true, "SLSD ..\\Setups\\engine A", {1, 2, 4}, {"_SLSD 2"}, {}},
      {true, "SLSD /tmp/engine A", {1, 2, 4}, {"_SLSD 2"}, {}},
      {true, "ESPS K0 1", {}, {"_ESPS 0"}, {}},
      {true, "ESPD K0 run7", {}, {"_ESPD 0"}, {}},
      {true, "ESPD K0 ..\\run7", {}, {"_ESPD 7"}, {}},
      {true, "ESPC K0 0", {}, {"_ESPC 0"}, {}},
      {true, "ASTF", {}, {"_ASTF 3"}, {}},
      {false, "HELLO", {}, {"_ERR 2"}, {}},
      {true, "SSTO K0 x", {}, {"_ERR 2"}, {}},  // a Puma request
  });
}

// In setup mode ASTZ reports STBY instead of SMES. actions[2] is the third host action the posted
// SLSD commands ran, and it carries the full setup path below the host folder.
TEST_F(Ak, SetupModeAndSetupLoading) {
  Remote();
  app->setupMode = true;
  Request("ASTZ");
  EXPECT_EQ(link->sent, Texts{"_ASTZ 0 SREM STBY"});
  Clear();
  RequestAndRun("SLSD engine A");
  EXPECT_EQ(app->actions[2], "load " + (root / "host/Setups/engine A.qls").string());
}

// A local SMES fails with 1. The first ASTF reports that error and the second reports 0. An
// unknown frame leaves 2, which the next ASTF reports.
TEST_F(Ak, ErrorStatusIsReportedOnceByAstf) {
  BindTwo();
  Local();
  Request("SMES");
  Request("ASTF");
  Request("ASTF");
  Request("NONSENSE");
  Request("ASTF");
  EXPECT_EQ(link->sent, (Texts{"_SMES 1", "_ASTF 1", "_ASTF 0", "_ERR 2", "_ASTF 2"}));
  Remote();
  Request("SLSD missing");
  link->sent.clear();
  Request("ASTF");  // error 4 is not reported by the AK dialect
  EXPECT_EQ(link->sent, Texts{"_ASTF 0"});
  // With no outputs at all, ASTF answers 3.
  engine->Outputs().clear();
  Request("ASTF");
  EXPECT_EQ(link->sent.back(), "_ASTF 3");
}

// The unassigned middle output contributes no field, so three outputs give two names, units and
// values. Units are also converted to Latin-1.
TEST_F(Ak, NamesUnitsAndCurrentValuesOfBoundOutputs) {
  BindTwo();
  Remote();
  Request("ANAM");
  Request("AUNT");
  Request("AMES");
  EXPECT_EQ(link->sent, (Texts{"_ANAM 0 Drehmoment \xD6l",
                               "_AUNT 0 Nm \xB0"
                               "C",
                               "_AMES 0 12.5 80"}));
  // The AK dialect reports current values only.
  EXPECT_EQ(engine->Outputs()[0].type, kActual);
}

// ESPC 0 reads as one cycle, and a non-numeric argument leaves 25 in place. ESPS sets the flag
// only for "1". ESPD turns '\' into '/', and a drive-prefixed name clears the stored name.
TEST_F(Ak, CyclesAndStoreFlagFromTheRig) {
  Remote();
  Request("ESPC K0 0");
  EXPECT_EQ(engine->Cycles(), 1);
  Request("ESPC K0 25");
  Request("ESPC K0 abc");
  EXPECT_EQ(engine->Cycles(), 25);
  Request("ESPS K0 1");
  EXPECT_TRUE(engine->StoreFlag());
  Request("ESPS K0 yes");
  EXPECT_FALSE(engine->StoreFlag());
  Request("ESPD K0 sub\\run 8");
  EXPECT_EQ(engine->RigFileName(), "sub/run 8");
  Request("ESPD K0 C:\\run");
  EXPECT_EQ(engine->RigFileName(), "");
}

// With the store flag set, SMES closes the data file, stops, deletes the old LastPY and stores to
// it afresh with automatic naming off.
TEST_F(Ak, MeasuringStoresIntoLastPyWhenAsked) {
  Touch(DataFile("LastPY"), "old");
  Remote();
  Request("ESPS K0 1");
  Clear();
  EXPECT_EQ(RequestAndRun("SMES"), (Codes{1, 2, 6, 7}));
  EXPECT_FALSE(std::filesystem::exists(DataFile("LastPY")));
  EXPECT_FALSE(app->fileNames.automaticName);
  EXPECT_EQ(app->actions, (Texts{"close", "stop", "store " + DataFile("LastPY").string()}));
  EXPECT_EQ(link->sent, Texts{"_SMES 0"});

  // With the host's own file names the scope just runs and nothing is deleted.
  Touch(DataFile("LastPY"), "old");
  link->useQlFilename = true;
  Clear();
  EXPECT_EQ(RequestAndRun("SMES"), (Codes{1, 2, 3, 7}));
  EXPECT_TRUE(std::filesystem::exists(DataFile("LastPY")));
}

// In the Puma dialect most state changes are answered only after the posted commands have run,
// which is why those cases list their reply under `later`. AVER sends the version text converted
// to Latin-1.
TEST_F(Puma, RequestsAndReplies) {
  app->versionText = "6.5 b28 \xC3\xA4";
  RunCases({
      {false, "AIDN", {}, {"_AIDN 0 QUILLON_PY"}, {}},
      {false, "AVER", {}, {"_AVER 0 6.5 b28 \xE4"}, {}},
      {false, "ASTZ", {}, {"_ASTZ 0 SMAN STOP"}, {}},
      {false, "SREM", {1, 4, 7}, {}, {"_SREM 0"}},
      {true, "SMAN", {1, 2, 7}, {}, {"_SMAN 0"}},
      {true, "SRES", {1, 2, 4, 7}, {}, {"_SRES 0"}},
      {true, "STBY", {1, 4}, {"_STBY 0"}, {}},
      {true, "SLSD K0 engine A", {1, 2, 5, 4, 7}, {}, {"_SLSD 0"}},
      {true, "SLSD K0 missing", {1, 2, 4, 7}, {}, {"_SLSD 4"}},
      {true, "SLSD K0 ../Setups/engine A", {1, 2, 4, 7}, {}, {"_SLSD 4"}},
      {true, "SSTP", {2, 7}, {}, {"_SSTP 0"}},
      {false, "SSTP", {}, {"_SSTP 1"}, {}},
      {false, "SSTO K0 x", {}, {"_SSTO 1"}, {}},
      {false, "ACYC", {}, {"_ACYC 1"}, {}},
      {true, "ACYC", {}, {"_ACYC 0 0"}, {}},
      {false, "EDBG", {}, {"_EDBG 0"}, {}},
      {true, "ASTF", {}, {"_ASTF 3"}, {}},
      {true, "FOO", {}, {"_ERR 2"}, {}},
  });
}

// The analysing mode gives SANA and an unknown status word 9 gives SUKN. A failed remote SLSD
// leaves error 4, which Puma's ASTF reports once before falling back to 3.
TEST_F(Puma, StatusWordAndErrorNumber) {
  Local();
  app->appMode = host::kAppModeAnalysing;
  Request("ASTZ");
  engine->SetStatusWord(kStatusShws);
  Request("ASTZ");
  engine->SetStatusWord(9);
  Request("ASTZ");
  EXPECT_EQ(link->sent, (Texts{"_ASTZ 0 SMAN SANA", "_ASTZ 0 SMAN SHWS", "_ASTZ 0 SMAN SUKN"}));
  Remote();
  engine->SetStatusWord(kStatusSmes);
  Request("ASTZ");
  Request("SLSD K0 missing");
  Request("ASTF");
  Request("ASTF");
  EXPECT_EQ(link->sent, (Texts{"_ASTZ 0 SREM SMES", "_ASTF 4", "_ASTF 3"}));
}

// SRES loads last.qls from Setups, clears the store flag and returns the remote state to 0.
TEST_F(Puma, ResetLoadsLastSetupAndClearsStoreFlag) {
  Touch(root / "host" / "Setups" / "last.qls");
  Remote();
  Request("ESPS K0 1");
  Clear();
  EXPECT_EQ(RequestAndRun("SRES"), (Codes{1, 2, 5, 4, 7}));
  EXPECT_FALSE(engine->StoreFlag());
  EXPECT_EQ(engine->RemoteState(), 0);
}

// Five cycle samples with N = 5, the store flag set and storing active make ACYC report 5 and post
// code 2. With N = 6 nothing is posted.
TEST_F(Puma, CycleRequestStopsStoringAfterNCycles) {
  auto cycle = AddChannel("Cycle count", 5, true);
  engine->RefreshChannels();
  for (int i = 0; i < 5; ++i) cycle->Push(static_cast<float>(i + 1), i);
  engine->SetCycles(5);
  Remote();
  Request("ESPS K0 1");
  app->acquisition->storing = true;
  Clear();
  Request("ACYC");
  EXPECT_EQ(link->sent, Texts{"_ACYC 0 5"});
  EXPECT_EQ(app->posted, Codes{2});
  engine->SetCycles(6);
  Clear();
  Request("ACYC");
  EXPECT_EQ(app->posted, Codes{});
}

// One SSTO case: the store flag, the host's storing state and its file-name choice before the
// request, the rig's name, whether a file of that name already exists, and the expected reply.
struct StoreCase {
  std::string label;
  bool store;
  bool storing;
  bool useQl;
  std::string name;  // argument of SSTO
  bool targetExists;
  std::string reply;
  std::string storedAs;  // file that LastPY became ("" = none)
};

TEST_F(Puma, StoreUnderTheRigName) {
  // tm_year and tm_mon are std::tm offsets; StampedName adds 1900 and 1 to them when it builds the
  // stamp.
  clock->local.tm_year = 126;
  clock->local.tm_mon = 11;
  clock->local.tm_mday = 13;
  clock->local.tm_hour = 10;
  clock->local.tm_min = 15;
  clock->local.tm_sec = 30;
  const StoreCase cases[] = {
      {"renamed", true, false, false, "run1", false, "_SSTO 0", "run1"},
      {"stamped", true, false, false, "ab_-1_-1_-1", false, "_SSTO 0", "ab_2026-12-13_10-15-30"},
      {"exists", true, false, false, "run1", true, "_SSTO 6", ""},
      {"host storing", true, true, false, "run1", false, "_SSTO 6", ""},
      {"no name", true, false, false, "", false, "_SSTO 7", ""},
      {"outside", true, false, false, "..\\..\\run1", false, "_SSTO 7", ""},
      {"absolute", true, false, false, "/tmp/run1", false, "_SSTO 7", ""},
      {"store off", false, false, false, "run1", false, "_SSTO 5", ""},
      {"host names", true, false, true, "run1", false, "_SSTO 0", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The data folder is rebuilt for each case, so a file stored by one case cannot satisfy the
    // next.
    std::filesystem::remove_all(root / "data");
    Touch(DataFile("LastPY"), "new");
    if (c.targetExists) Touch(DataFile(c.name), "old");
    Remote();
    Request("ESPD K0");  // no name left from the case before
    if (c.store) Request("ESPS K0 1");
    app->acquisition->storing = c.storing;
    link->useQlFilename = c.useQl;
    link->sent.clear();
    Request("SSTO K0 " + c.name);
    EXPECT_EQ(link->sent, Texts{c.reply});
    EXPECT_FALSE(engine->StoreFlag());
    // LastPY must disappear exactly when it was renamed to the rig's name; every refusal leaves it
    // in place.
    EXPECT_EQ(std::filesystem::exists(DataFile("LastPY")), c.storedAs.empty());
    if (!c.storedAs.empty()) {
      EXPECT_TRUE(std::filesystem::exists(DataFile(c.storedAs)));
      EXPECT_EQ(app->log.back(), "log: File stored as " + DataFile(c.storedAs).string());
    }
    // An existing target is never overwritten: its old text survives the refused SSTO.
    if (c.targetExists) {
      std::string text;
      std::ifstream(DataFile(c.name)) >> text;
      EXPECT_EQ(text, "old");
    }
    app->acquisition->storing = false;
    link->useQlFilename = false;
  }
  // Neither the escaping relative name nor the absolute one produced a file outside the data
  // folder.
  EXPECT_FALSE(std::filesystem::exists(root / "run1.qld"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/run1.qld"));
}

}  // namespace
}  // namespace benchor
