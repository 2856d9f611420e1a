// The IndiMaster dialect against a scripted link: each request's reply and the host commands it
// posts, the remote state machine with result lines, and storing under the rig's file name.
#include <gtest/gtest.h>

#include "engine/wire_text.hpp"
#include "engine_fixture.hpp"

namespace benchor {
namespace {

using testing::Touch;

using Codes = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;

class IndiMaster : public testing::EngineTest {
 protected:
  void GoRemote(bool store = false) {
    RequestAndRun("REM");
    if (store) Request("T01,1");
    Clear();
  }
};

struct RequestCase {
  bool remote;
  bool store;
  std::string frame;
  Codes posted;
  Texts direct;  // sent during the poll
  Texts later;   // sent by the posted commands (command 7)
};

TEST_F(IndiMaster, RequestsAnswerDirectlyOrThroughTheSendCommand) {
  Touch(root / "host" / "Setups" / "engine A.qls");
  Touch(root / "host" / "Setups" / "sub" / "B.qls");
  Touch(DataFile("taken"));
  const RequestCase cases[] = {
      {false, false, "IDN", {}, {"INDIMASTER_670"}, {}},
      {false, false, "REM", {1, 3, 7}, {}, {"ACK"}},
      {true, false, "LOC", {1, 2, 3, 7}, {}, {"ACK"}},
      {true, false, "EVA", {1, 2, 7}, {}, {"ACK"}},
      {true, false, "\x03", {1, 2, 3, 7}, {}, {"ACK"}},
      {true, false, "END", {2, 7}, {}, {"ACK"}},
      {true, false, "BEG", {1, 2, 3, 7}, {}, {"ACK"}},
      {true, false, "SET", {}, {"NXT"}, {}},
      {true, false, "S02 anything", {}, {"NXT"}, {}},
      {true, false, "TAB", {}, {"NXT"}, {}},
      {true, false, "SYN,1", {}, {"ACK"}, {}},
      {true, false, "RTR", {}, {"ACK"}, {}},
      {true, false, "S01,engine A", {1, 2, 5, 4, 7}, {}, {"NXT"}},
      {true, false, "S01,sub\\B", {1, 2, 5, 4, 7}, {}, {"NXT"}},
      {true, false, "S01,missing", {}, {"NAK000017"}, {}},
      {true, false, "S01", {}, {"NXT"}, {}},
      {true, false, "S01,", {}, {"NXT"}, {}},
      // Names that would leave the Setups folder are answered as missing.
      {true, false, "S01,..\\Setups\\engine A", {}, {"NAK000017"}, {}},
      {true, false, "S01,/etc/passwd", {}, {"NAK000017"}, {}},
      {true, false, "S01,C:\\engine A", {}, {"NAK000017"}, {}},
      {true, false, "D01,run7", {}, {"NAK000005"}, {}},
      {true, true, "D01,run7", {}, {"NXT"}, {}},
      {true, true, "D01,taken", {}, {"NAK000023"}, {}},
      {true, true, "D01,..\\..\\taken", {}, {"NAK000023"}, {}},
      {true, false, "DAT", {7}, {}, {"NXT"}},
      {true, false, "D03", {1, 2, 3, 7}, {}, {"ACK"}},
      {true, false, "DRQ", {7}, {}, {"ACK"}},  // no bound output
      // Remote-only requests in local operation, and unknown requests, get no answer.
      {false, false, "BEG", {}, {}, {}},
      {false, false, "SET", {}, {}, {}},
      {false, false, "DRQ", {}, {}, {}},
      {true, false, "XYZ", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    RequestAndRun("\x03");
    if (c.remote) GoRemote(c.store);
    Clear();
    Request(c.frame);
    EXPECT_EQ(app->posted, c.posted);
    EXPECT_EQ(link->sent, c.direct);
    link->sent.clear();
    RunPosted();
    EXPECT_EQ(link->sent, c.later);
  }
}

TEST_F(IndiMaster, SetupRequestLoadsTheNamedSetup) {
  Touch(root / "host" / "Setups" / "sub" / "B.qls");
  GoRemote();
  RequestAndRun("S01,sub\\B");
  const Texts expected = {"close", "stop", "load " + (root / "host/Setups/sub/B.qls").string(),
                          "setup"};
  EXPECT_EQ(app->actions, expected);
}

TEST_F(IndiMaster, ResetLoadsLastSetupAndTheOptionsChooseScopeOrSetupScreen) {
  Touch(root / "host" / "Setups" / "last.qls");
  link->inmScopeOnReset = false;
  link->inmScopeOnRem = false;
  EXPECT_EQ(RequestAndRun("\x03"), (Codes{1, 2, 5, 4, 7}));
  EXPECT_EQ(app->actions[2], "load " + (root / "host/Setups/last.qls").string());
  EXPECT_EQ(RequestAndRun("REM"), (Codes{1, 4, 7}));
  EXPECT_EQ(engine->RemoteState(), 1);
}

TEST_F(IndiMaster, TestParametersSetStoreFlagAndCycles) {
  GoRemote();
  Request("T01,1,50");
  EXPECT_TRUE(engine->StoreFlag());
  EXPECT_EQ(engine->Cycles(), 50);
  Request("T01,0,abc");  // unparsable cycles: N stays
  EXPECT_FALSE(engine->StoreFlag());
  EXPECT_EQ(engine->Cycles(), 50);
  Request("T01,x,0");  // unparsable flag: off; 0 is no cycle count
  EXPECT_FALSE(engine->StoreFlag());
  EXPECT_EQ(engine->Cycles(), 50);
  EXPECT_EQ(link->sent, (Texts{"NXT", "NXT", "NXT"}));
}

TEST_F(IndiMaster, WindowStartsOnAMultipleOfNOrAtTheNewestOfAFullRing) {
  auto cycle = AddChannel("Cycle count", 5, true, 8);
  engine->RefreshChannels();
  engine->SetCycles(4);
  for (int i = 0; i < 6; ++i) cycle->Push(static_cast<float>(i), i);
  RequestAndRun("REM");
  EXPECT_EQ(engine->WindowEndIndex(), 4);  // 6 − (5 mod 4) − 1
  RequestAndRun("\x03");
  for (int i = 6; i < 11; ++i) cycle->Push(static_cast<float>(i), i);  // full, write position 3
  RequestAndRun("REM");
  EXPECT_EQ(engine->WindowEndIndex(), 2);
}

// A counter channel and two outputs on a ring of 16 cycles, N = 4.
class IndiMasterResults : public IndiMaster {
 protected:
  void SetUp() override {
    IndiMaster::SetUp();
    cycle = AddChannel("Cycle count", 5, true);
    value = AddChannel("Torque", 6, true);
    engine->RefreshChannels();
    engine->Outputs().clear();
    AddOutput(1, kActual);
    AddOutput(1, kAverage);
    engine->SetCycles(4);
    Push(1);
  }

  // One cycle per sample: counter i at time i, torque 10·i.
  void Push(int count) {
    for (int k = 0; k < count; ++k, ++n) {
      cycle->Push(static_cast<float>(n), n);
      value->Push(static_cast<float>(10 * n), n);
    }
  }

  std::shared_ptr<host::testing::FakeChannel> cycle, value;
  int n = 0;
};

TEST_F(IndiMasterResults, DataRequestSendsLinesOneByOneThenAck) {
  GoRemote();
  ASSERT_EQ(engine->WindowEndIndex(), 0);  // the window starts at the first sample
  Push(2);
  EXPECT_EQ(RequestAndRun("DRQ"), Codes{});  // Actual line in, Average still missing
  EXPECT_TRUE(link->sent.empty());
  EXPECT_EQ(engine->RemoteState(), 2);
  EXPECT_EQ(engine->PendingResultLines(), 1u);

  engine->Poll();  // no complete results yet, BSY not yet due
  EXPECT_TRUE(link->sent.empty());
  clock->now += 0.5;
  engine->Poll();
  EXPECT_EQ(link->sent, Texts{"BSY"});
  link->sent.clear();

  Push(2);  // f = 4 - 0 = 4 ≥ N: the window closes at index 3, lines for every output
  engine->Poll();
  EXPECT_EQ(engine->PendingResultLines(), 3u);
  engine->Poll();  // the first line goes out at the next poll
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0], ResultLine("Torque", 'a', 20));
  EXPECT_EQ(engine->RemoteState(), 3);

  Request("NXT");
  Request("NXT");
  EXPECT_EQ(link->sent[1], ResultLine("Torque", 'a', 40));  // the newest value
  EXPECT_EQ(link->sent[2], ResultLine("Torque", 'm', 15));  // indexes 3..0: 30 20 10 0
  EXPECT_EQ(engine->TransferCount(), 0);
  Request("NXT");
  EXPECT_EQ(link->sent.back(), "ACK");
  EXPECT_EQ(engine->TransferCount(), 1);
  EXPECT_EQ(engine->RemoteState(), 1);
}

TEST_F(IndiMasterResults, ActualLinesAtTheRequestEndInAWhateverTheEndCharacter) {
  link->endChars[0] = 'q';
  engine->Outputs().pop_back();  // Actual only: complete at once
  GoRemote();
  Push(1);
  EXPECT_EQ(RequestAndRun("DRQ"), Codes{});
  engine->Poll();
  ASSERT_EQ(link->sent.size(), 1u);
  EXPECT_EQ(link->sent[0], ResultLine("Torque", 'a', 10));
  Request("NXT");
  EXPECT_EQ(link->sent.back(), "ACK");

  // Storing starts: the window is cleared, so the line comes from the window update, with the
  // configured character.
  Request("T01,1");
  Clear();
  EXPECT_EQ(RequestAndRun("DRQ"), (Codes{6, 7}));
  EXPECT_EQ(link->sent, Texts{"BSY"});
  Push(4);
  engine->Poll();  // the window starts again
  EXPECT_EQ(engine->PendingResultLines(), 0u);
  Push(4);
  engine->Poll();  // the window closes, the line goes in
  engine->Poll();
  EXPECT_EQ(link->sent.back(), ResultLine("Torque", 'q', 10.0 * (n - 1)));
}

TEST_F(IndiMasterResults, ResetInTheMiddleReturnsToLocal) {
  GoRemote();
  Request("DRQ");
  RequestAndRun("\x03");
  EXPECT_EQ(engine->RemoteState(), 0);
  EXPECT_EQ(engine->PendingResultLines(), 0u);
  EXPECT_EQ(engine->WindowEndIndex(), -1);
}

TEST_F(IndiMasterResults, StoringRequestStartsStoringIntoLastPy) {
  Touch(DataFile("LastPY"), "old");
  GoRemote(true);
  EXPECT_EQ(RequestAndRun("BEG"), (Codes{1, 2, 3, 7}));
  EXPECT_FALSE(std::filesystem::exists(DataFile("LastPY")));  // stale data removed
  EXPECT_FALSE(app->fileNames.automaticName);
  Touch(DataFile("LastPY"), "again");
  Clear();
  EXPECT_EQ(RequestAndRun("DRQ"), (Codes{6, 7}));
  EXPECT_FALSE(std::filesystem::exists(DataFile("LastPY")));
  EXPECT_EQ(app->actions[0], "store " + DataFile("LastPY").string());
  EXPECT_EQ(engine->WindowEndIndex(), -1);  // storing starts: a new window

  // While the host stores, nothing is deleted and storing is not started again.
  RequestAndRun("END");
  Touch(DataFile("LastPY"), "being written");
  app->acquisition->storing = true;
  Clear();
  Request("DRQ");
  EXPECT_EQ(app->posted, Codes{});
  EXPECT_TRUE(std::filesystem::exists(DataFile("LastPY")));
  RequestAndRun("END");
  RequestAndRun("BEG");
  EXPECT_TRUE(std::filesystem::exists(DataFile("LastPY")));
}

class IndiMasterStore : public IndiMaster {
 protected:
  void Store(const std::string& name) {
    GoRemote(true);
    Request("D01," + name);
    Clear();
    RequestAndRun("D03");
  }
};

TEST_F(IndiMasterStore, RenamesLastPyToTheRigName) {
  Touch(DataFile("LastPY"), "data");
  Store("run 7");
  EXPECT_TRUE(std::filesystem::exists(DataFile("run 7")));
  EXPECT_FALSE(std::filesystem::exists(DataFile("LastPY")));
  EXPECT_EQ(app->log.back(), "log: File stored as " + DataFile("run 7").string());
  EXPECT_EQ(link->sent, Texts{"ACK"});
}

TEST_F(IndiMasterStore, NeverReplacesNorRenamesWhileStoringNorWithoutName) {
  Touch(DataFile("LastPY"), "new");
  Touch(DataFile("kept"), "old");
  Store("kept");  // refused at D01 already; D03 must not overwrite either
  std::string text;
  std::ifstream(DataFile("kept")) >> text;
  EXPECT_EQ(text, "old");

  app->acquisition->storing = true;
  Store("fresh");
  EXPECT_FALSE(std::filesystem::exists(DataFile("fresh")));
  app->acquisition->storing = false;

  Store("");
  EXPECT_TRUE(std::filesystem::exists(DataFile("LastPY")));
}

TEST_F(IndiMasterStore, AfterStoreOptionStopsWithoutPosting) {
  link->inmScopeAfterStore = false;
  GoRemote();
  Request("D03");
  EXPECT_EQ(app->posted, Codes{});
  EXPECT_EQ(link->sent, Texts{"ACK"});
}

}  // namespace
}  // namespace benchor
