// The simulated module bus and its analog output modules: the replies on the wire, the
// watchdog on the bus's own clock, the faults a test can make, the module list and the bus's
// part of the setup file.
#include "simhost/module_bus.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "simhost/setup_file.hpp"

namespace simhost {
namespace {

// Eleven positions: 0 and 10 analog outputs 0..20 mA and 4..20 mA, 3 a 0..10 V output,
// 5 a module of another kind.
ModuleBusConfig FourModules() {
  ModuleBusConfig c;
  c.positions = 11;
  c.modules = {{0, 5, '0', 0}, {3, 5, '2', 1.5}, {5, 2, 0, 0}, {10, 5, '1', 4}};
  return c;
}

class Bus : public ::testing::Test {
 protected:
  void SetUp() override { bus_.Configure(FourModules()); }
  std::string Send(const std::string& command) { return bus_.Send(command + "\r", 50); }
  ModuleBus bus_;
};

TEST_F(Bus, RepliesOnTheWire) {
  struct Case {
    const char* command;
    const char* reply;
  };
  const Case cases[] = {
      {"#FF04.500", ">\r"},    // position 0 answers to FF
      {"#0A12.345", ">\r"},    //
      {"#0A20.000", ">\r"},    // top of the range
      {"#0A03.999", "?0A\r"},  // below 4 mA
      {"#0A20.001", "?0A\r"},  // above 20 mA
      {"#0A4.5", "?0A\r"},     // three decimals or nothing
      {"#0A04,500", "?0A\r"},  //
      {"#0A", "?0A\r"},        //
      {"#0311.000", "?03\r"},  // above 10 V
      {"#0309.250", ">\r"},    //
      {"#00", ""},             // 00 is nobody's address
      {"#0504.000", ""},       // another kind of module does not answer
      {"#0704.000", ""},       // no module fitted
      {"~0A0", "!0A00\r"},     //
      {"~0A9", "?0A\r"},       //
      {"~0A31GG", "?0A\r"},    // no hex time
      {"~0A3100", "?0A\r"},    // no time
      {"~**", ""},             // broadcast: nobody answers
  };
  for (const Case& c : cases) EXPECT_EQ(Send(c.command), c.reply) << c.command;
  EXPECT_EQ(bus_.State(0).output, 4.5);
  EXPECT_EQ(bus_.State(10).output, 20.0);
  EXPECT_EQ(bus_.State(3).output, 9.25);
}

TEST_F(Bus, SplitsAtCarriageReturnsAndLogsEveryCommand) {
  bus_.Stepped()->Set(2.5);
  EXPECT_EQ(bus_.Send("#0A05.000\r~0A0\r#0A06", 50), ">\r!0A00\r");
  const std::vector<BusLogEntry> expected = {
      {2.5, "#0A05.000", 50, ">\r"}, {2.5, "~0A0", 50, "!0A00\r"}, {2.5, "#0A06", 50, ""}};
  EXPECT_EQ(bus_.Log(), expected);
  EXPECT_EQ(bus_.State(10).output, 5.0);  // the unterminated tail reached nobody
  bus_.ClearLog();
  EXPECT_TRUE(bus_.Log().empty());
}

TEST_F(Bus, WatchdogTripsOnTheBusClockAndHoldsTheSafeValue) {
  EXPECT_EQ(Send("#0A12.000"), ">\r");
  EXPECT_EQ(Send("~0A5"), "!0A\r");  // 12 mA becomes the safe value
  EXPECT_EQ(Send("#0A08.000"), ">\r");
  EXPECT_EQ(Send("~0A3114"), "!0A\r");  // armed, 2.0 s
  bus_.Step(1.5);
  EXPECT_EQ(Send("~**"), "");  // restarts the timer
  bus_.Step(1.9);
  EXPECT_FALSE(bus_.State(10).tripped);
  EXPECT_NEAR(bus_.State(10).remaining, 0.1, 1e-9);
  bus_.Step(0.1);
  BusPositionState s = bus_.State(10);
  EXPECT_TRUE(s.tripped);
  EXPECT_EQ(s.output, 12.0);
  EXPECT_EQ(Send("#0A09.000"), "!0A\r");  // ignored while tripped
  EXPECT_EQ(Send("~0A0"), "!0A04\r");
  EXPECT_EQ(Send("~**"), "");  // a heartbeat does not clear a trip
  EXPECT_TRUE(bus_.State(10).tripped);
  EXPECT_EQ(Send("~0A1"), "!0A\r");
  EXPECT_EQ(Send("~0A0"), "!0A00\r");
  EXPECT_EQ(Send("#0A09.000"), ">\r");
  EXPECT_EQ(bus_.State(10).output, 9.0);
  EXPECT_EQ(Send("~0A3014"), "!0A\r");  // disarmed: no trip however long
  bus_.Step(100);
  EXPECT_FALSE(bus_.State(10).tripped);
  // The other modules were never armed.
  EXPECT_FALSE(bus_.State(0).tripped);
  EXPECT_FALSE(bus_.State(0).armed);
}

TEST_F(Bus, SilentModuleAndShortReplies) {
  EXPECT_EQ(Send("~FF3105"), "!FF\r");
  bus_.SetSilent(0, true);
  EXPECT_EQ(Send("#FF05.000"), "");
  EXPECT_EQ(Send("~**"), "");
  bus_.Step(0.5);
  EXPECT_TRUE(bus_.State(0).tripped);  // its watchdog ran on without heartbeats
  EXPECT_EQ(bus_.State(0).output, 0.0);
  bus_.SetSilent(0, false);
  bus_.SetReplyLimit(0, 3);
  EXPECT_EQ(Send("~FF0"), "!FF");  // cut short: the status is lost
  bus_.SetReplyLimit(0, -1);
  EXPECT_EQ(Send("~FF0"), "!FF04\r");
  EXPECT_THROW(bus_.SetSilent(7, true), host::HostError);
}

TEST_F(Bus, ModuleListShowsPositionsKindsAndRanges) {
  auto list = bus_.List();
  ASSERT_EQ(list->Count(), 11);
  EXPECT_EQ(list->Item(0)->Installed(), 1);
  EXPECT_EQ(list->Item(0)->Details()->Kind(), 5);
  EXPECT_EQ(list->Item(0)->RangeCode(), '0');
  EXPECT_EQ(list->Item(10)->RangeCode(), '1');
  EXPECT_EQ(list->Item(3)->RangeCode(), '2');
  EXPECT_EQ(list->Item(5)->Details()->Kind(), 2);
  EXPECT_EQ(list->Item(1)->Installed(), 0);
  EXPECT_EQ(list->Item(1)->Details()->Kind(), 0);
  EXPECT_THROW(list->Item(11), host::HostError);
  EXPECT_THROW(list->Item(-1), host::HostError);
  EXPECT_EQ(bus_.State(3).output, 1.5);  // a fresh module holds its safe value
}

TEST(BusConfig, RefusesWhatNoBusCanHave) {
  const std::vector<std::pair<const char*, ModuleBusConfig>> bad = {
      {"too many positions", {256, {}}},
      {"negative positions", {-1, {}}},
      {"outside the positions", {4, {{4, 5, '0', 0}}}},
      {"twice", {4, {{1, 5, '0', 0}, {1, 5, '0', 0}}}},
      {"range code", {4, {{1, 5, '7', 0}}}},
      {"safe value", {4, {{1, 5, '1', 2}}}},
  };
  ModuleBus bus;
  bus.Configure(FourModules());
  for (const auto& [what, config] : bad) {
    EXPECT_THROW(bus.Configure(config), host::HostError) << what;
    EXPECT_EQ(bus.Config(), FourModules()) << what;
  }
}

TEST(BusSetup, RoundTripsThroughTheSetupFileAndTheHost) {
  simhost::Setup setup = DefaultSetup();
  setup.moduleBus = FourModules();
  const std::string text = FormatSetup(setup);
  EXPECT_NE(text.find("[module_bus]\npositions = 11\n"), std::string::npos);
  EXPECT_NE(text.find("[module]\nposition = 10\nkind = 5\nrange = \"4..20 mA\"\nsafe = 4\n"),
            std::string::npos);
  EXPECT_EQ(ParseSetup(text, "t").moduleBus, FourModules());
  // Without a bus nothing is written.
  EXPECT_EQ(FormatSetup(DefaultSetup()).find("module"), std::string::npos);

  auto app = CreateApp();
  app->GetEngine().ApplySetup(ParseSetup(text, "t"));
  EXPECT_EQ(app->Modules()->Count(), 11);
  EXPECT_EQ(app->SendModuleCommand("#0A05.000\r", 50), ">\r");
  EXPECT_EQ(app->Bus().State(10).output, 5.0);
  EXPECT_EQ(app->GetEngine().CurrentSetup().moduleBus, FourModules());
  app->NewSetup();
  EXPECT_EQ(app->Modules()->Count(), 0);
  EXPECT_EQ(app->SendModuleCommand("#0A05.000\r", 50), "");
}

TEST(BusSetup, MalformedSectionsAreRefusedWithTheirLine) {
  const std::string head = "[setup]\nversion = 2\nsample_rate = 1000\n";
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"[module_bus]\npositions = 300\n", "line 4"},
      {"[module_bus]\npositions = 4\n[module]\nposition = 4\n", "position 4"},
      {"[module_bus]\npositions = 4\n[module]\nposition = 1\nrange = \"1..5 V\"\n", "line 8"},
      {"[module_bus]\npositions = 4\n[module]\nposition = 1\nsafe = 30\n", "safe value"},
      {"[module_bus]\npositions = 4\n[module]\nposition = 1\n[module]\nposition = 1\n", "twice"},
      {"[module]\nposition = 1\n", "no [module_bus]"},
      {"[module_bus]\n", "lacks 'positions'"},
  };
  for (const auto& [tail, where] : bad) {
    try {
      ParseSetup(head + tail, "t");
      ADD_FAILURE() << tail;
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(
      ParseSetup("[setup]\nversion = 1\nsample_rate = 1000\n[module_bus]\npositions = 1\n", "t"),
      host::HostError);
  // Without a safe value a module rests at the bottom of its range.
  const simhost::Setup s = ParseSetup(
      head + "[module_bus]\npositions = 2\n[module]\nposition = 1\nrange = \"4..20 mA\"\n", "t");
  ASSERT_EQ(s.moduleBus.modules.size(), 1u);
  EXPECT_EQ(s.moduleBus.modules[0].safeValue, 4.0);
  EXPECT_EQ(s.moduleBus.modules[0].rangeCode, '1');
}

}  // namespace
}  // namespace simhost
