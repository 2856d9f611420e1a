// Outvane's algorithms on the simulated module bus: what goes on the wire, the watchdog and
// safe values, the predefined values, the plugin channels and rebuilding from the modules.
#include <gtest/gtest.h>

#include <cmath>

#include "outvane_rig.hpp"

namespace outvane {
namespace {

using testing::Rig;
using Wire = std::vector<std::string>;

TEST(OnTheWire, AddressesAndValues) {
  Rig rig;
  // Entries at positions 0 and 10; every SendOutputs below puts one command per entry on the wire.
  rig.engine.MutableEntries() = {rig.Entry(0, '0'), rig.Entry(10, '1')};
  // The value goes out with three decimals and is cut, not rounded: 12.3456 becomes 12.345.
  const std::pair<double, Wire> steps[] = {
      {4.5, {"#FF04.500", "#0A04.500"}},
      {12.3456, {"#FF12.345", "#0A12.345"}},
      {20, {"#FF20.000", "#0A20.000"}},
      {0.5, {"#FF00.500", "#0A04.000"}},  // below 4 mA: the bottom of the range
  };
  for (const auto& [x, wire] : steps) {
    rig.Feed(x);
    rig.engine.SendOutputs();
    EXPECT_EQ(rig.Wire(), wire) << x;
  }
  EXPECT_EQ(rig.Bus().State(0).output, 0.5);
  EXPECT_EQ(rig.Bus().State(10).output, 4.0);
  // Every command is sent with the same timeout of 50.
  for (const auto& e : rig.Bus().Log()) EXPECT_EQ(e.timeout, 50);
}

TEST(OnTheWire, OneValueInTwoNotificationsIsSentOnce) {
  Rig rig;
  rig.engine.MutableEntries() = {rig.Entry(2, '2')};
  rig.Feed(3);
  rig.engine.SendOutputs();
  // The 3 goes out once. A second SendOutputs without a new value, and then feeding the same 3
  // again, send nothing. Only the change to 4 sends.
  rig.engine.SendOutputs();
  rig.Feed(3);
  rig.engine.SendOutputs();
  EXPECT_EQ(rig.Wire(), Wire{"#0203.000"});
  rig.Feed(4);
  rig.engine.SendOutputs();
  EXPECT_EQ(rig.Wire(), Wire{"#0204.000"});
}

TEST(OnTheWire, EmptyBufferAndEmptyRangeSendNothing) {
  Rig rig;
  TAOut empty = rig.Entry(2, '2');
  // Equal first and second points make an empty range.
  empty.MinRange = empty.MaxRange = 10;
  rig.engine.MutableEntries() = {rig.Entry(0, '0'), empty};
  rig.engine.SendOutputs();  // no value yet
  EXPECT_TRUE(rig.Wire().empty());
  rig.Feed(5);
  rig.engine.SendOutputs();
  // Once a value is there, only the entry with a real range sends.
  EXPECT_EQ(rig.Wire(), Wire{"#FF05.000"});
}

TEST(OnTheWire, ReducedSources) {
  Rig rig;
  TAOut maxEntry = rig.Entry(0, '0');
  maxEntry.SourceBuffer = "Reduced MAX";
  TAOut minEntry = rig.Entry(2, '2');
  minEntry.SourceBuffer = "Reduced MIN";
  rig.engine.MutableEntries() = {maxEntry, minEntry};
  rig.Feed(3);
  rig.Feed(7);
  rig.engine.SendOutputs();
  // The last reduced record written. Each module gets that record's maximum or minimum, cut to
  // three decimals as on the wire.
  const auto r = rig.source->ReducedAt(rig.source->ReducedWritePosition() - 1);
  EXPECT_EQ(rig.Bus().State(0).output, std::trunc(r.maximum * 1000) / 1000);
  EXPECT_EQ(rig.Bus().State(2).output, std::trunc(r.minimum * 1000) / 1000);
}

TEST(Predefined, SequenceOnATrippedModule) {
  Rig rig;
  TAOut e = rig.Entry(10, '1');
  e.Predefined = 6.25f;
  rig.engine.MutableEntries() = {e};
  rig.engine.MutableSettings().WatchdogEnabled = true;
  rig.Bus().Send("~0A3105\r", 50);  // armed for 0.5 s, then left to trip
  rig.Bus().Step(1);
  ASSERT_TRUE(rig.Bus().State(10).tripped);
  // The commands logged so far are read and dropped, so the next Wire call holds only those of
  // SendPredefined.
  rig.Wire();
  rig.engine.SendPredefined();
  // On a tripped module with the watchdog on, the sequence has four commands. Afterwards the
  // module is no longer tripped and keeps 6.25 as its safe value.
  EXPECT_EQ(rig.Wire(), (Wire{"~0A0", "~0A1", "#0A06.250", "~0A5"}));
  EXPECT_FALSE(rig.Bus().State(10).tripped);
  EXPECT_EQ(rig.Bus().State(10).safeValue, 6.25);
  // Not tripped, watchdog off: status check and value only.
  rig.engine.MutableSettings().WatchdogEnabled = false;
  rig.engine.SendPredefined();
  EXPECT_EQ(rig.Wire(), (Wire{"~0A0", "#0A06.250"}));
}

TEST(Predefined, SafeValueOnlyFromAnAcceptedValue) {
  // The entry believes in 0..20 mA, the module has 0..10 V: 15 is refused.
  Rig rig;
  TAOut e = rig.Entry(2, '0');
  e.Predefined = 15;
  rig.engine.MutableEntries() = {e};
  rig.engine.MutableSettings().WatchdogEnabled = true;
  rig.engine.SendPredefined();
  // Only the status check and the value go out. The module refuses the value, so no safe value is
  // set.
  EXPECT_EQ(rig.Wire(), (Wire{"~020", "#0215.000"}));
  EXPECT_EQ(rig.Bus().State(2).safeValue, 0.0);  // the old output did not become safe
}

TEST(Predefined, ShortStatusReplyCountsAsNotTripped) {
  Rig rig;
  rig.engine.MutableEntries() = {rig.Entry(10, '1')};
  rig.Bus().Send("~0A3101\r", 50);
  rig.Bus().Step(1);
  // Replies from position 10 are cut short, so the status reply cannot show the trip set up above.
  rig.Bus().SetReplyLimit(10, 4);
  rig.Wire();
  rig.engine.SendPredefined();
  EXPECT_EQ(rig.Wire(), (Wire{"~0A0", "#0A04.000"}));
}

TEST(Predefined, UnchangedSourceIsSentAgainAfterwards) {
  Rig rig;
  rig.engine.MutableEntries() = {rig.Entry(0, '0')};
  rig.Feed(9);
  rig.engine.SendOutputs();
  rig.engine.SendPredefined();  // the module now holds 0
  rig.Wire();
  // The source still holds 9, yet it is sent again, because the module was given the predefined
  // value in between.
  rig.engine.SendOutputs();
  EXPECT_EQ(rig.Wire(), Wire{"#FF09.000"});
  EXPECT_EQ(rig.Bus().State(0).output, 9.0);
}

TEST(Refused, ValueIsSentAgainWithOrWithoutChannels) {
  for (const bool show : {false, true}) {
    Rig rig;
    rig.engine.MutableEntries() = {rig.Entry(0, '0')};
    rig.engine.MutableSettings().ShowAsChannels = show;
    // A silent module does not answer, so the value counts as not sent.
    rig.Bus().SetSilent(0, true);
    rig.Feed(5);
    rig.engine.SendOutputs();
    // -1 marks the failed send, so the next SendOutputs sends 5 again.
    EXPECT_EQ(rig.engine.Entries()[0].LastSent, -1.0f);
    rig.Bus().SetSilent(0, false);
    rig.engine.SendOutputs();
    EXPECT_EQ(rig.Wire(), (Wire{"#FF05.000", "#FF05.000"})) << show;
    EXPECT_EQ(rig.Bus().State(0).output, 5.0);
    auto channel = rig.engine.PluginChannels()[0];
    // With channels shown, the plugin channel records the failure as -1 and then the accepted 5;
    // without them it gets no samples.
    EXPECT_EQ(channel->SampleCount(), show ? 2 : 0);
    if (show) {
      EXPECT_EQ(channel->ValueAt(0), -1.0f);
      EXPECT_EQ(channel->ValueAt(1), 5.0f);
    }
  }
}

TEST(Watchdog, StartAndStopSequences) {
  Rig rig;
  TAOut constant = rig.Entry(2, '2');
  constant.SourceBuffer = "Constant";
  constant.ChannelName = kConstantChannel;
  rig.engine.MutableEntries() = {rig.Entry(0, '0'), constant, rig.Entry(10, '1')};
  rig.engine.MutableSettings().WatchdogEnabled = true;
  rig.engine.SetWatchdogSeconds("2");
  rig.engine.StartWatchdog();
  // Two commands go to each of the modules at 0 and 10. The Constant entry at position 2 is
  // neither addressed nor armed.
  EXPECT_EQ(rig.Wire(), (Wire{"~FF0", "~FF3114", "~0A0", "~0A3114"}));
  EXPECT_TRUE(rig.Bus().State(0).armed);
  EXPECT_FALSE(rig.Bus().State(2).armed);
  rig.Bus().Step(3);  // tripped while nobody fed them
  rig.engine.StopWatchdog();
  // Stopping sends three commands to each armed module and clears the trip caused by the three
  // seconds without feeding.
  EXPECT_EQ(rig.Wire(), (Wire{"~FF0", "~FF1", "~FF3014", "~0A0", "~0A1", "~0A3014"}));
  EXPECT_FALSE(rig.Bus().State(0).armed);
  EXPECT_FALSE(rig.Bus().State(0).tripped);
}

TEST(Watchdog, StartWithoutAnySourceSwitchesItOff) {
  Rig rig;
  TAOut e = NewEntry(0, '0', 0);  // no source channel
  rig.engine.MutableEntries() = {e};
  rig.engine.MutableSettings().WatchdogEnabled = true;
  rig.engine.StartWatchdog();
  // With no source channel anywhere, the watchdog cannot be fed. The option is switched off and
  // nothing is sent.
  EXPECT_FALSE(rig.engine.Settings().WatchdogEnabled);
  EXPECT_TRUE(rig.Wire().empty());
}

// Steps acquisition and the bus clock together by 0.1 s, with one notification.
void Tick(Rig& rig, double value) {
  rig.app->AdvanceSamples(256);  // 0.1 s at 2560 samples/s
  rig.Bus().Step(0.1);
  rig.Feed(value);
  rig.engine.SendOutputs();
}

TEST(Watchdog, HeartbeatOnlyAfterTheIntervalAndOnlyWhenAnEntryMatched) {
  Rig rig;
  rig.engine.MutableEntries() = {rig.Entry(0, '0')};
  rig.engine.MutableSettings().WatchdogEnabled = true;
  rig.engine.SetWatchdogSeconds("1");  // heartbeat every 0.25 s
  rig.app->SetRunMode(host::kRunModeScope);
  rig.engine.StartWatchdog();
  rig.Wire();
  std::vector<double> beats;
  for (int i = 0; i < 10; ++i) {
    // Ten ticks of 0.1 s, each with a new value, so every tick sends.
    Tick(rig, 1 + i);
    // A beat is recorded at the acquisition time of the tick that sent it. The beat at 0.6 s
    // follows the one at 0.3 s because at 0.5 s only 0.2 s have passed.
    for (const auto& e : rig.Bus().Log()) {
      if (e.command == "~**") beats.push_back(rig.app->AcquisitionClock()->CurrentTime());
    }
    rig.Bus().ClearLog();
  }
  ASSERT_EQ(beats.size(), 3u);  // 0.3, 0.6, 0.9 s: each more than 0.25 s after the last
  EXPECT_NEAR(beats[0], 0.3, 1e-9);
  EXPECT_NEAR(beats[2], 0.9, 1e-9);
  // No entry matches a used channel: no heartbeat however long.
  rig.source->SetUsed(false);
  for (int i = 0; i < 10; ++i) Tick(rig, 1);
  EXPECT_TRUE(rig.Wire().empty());
  // Without heartbeats the module trips.
  EXPECT_TRUE(rig.Bus().State(0).tripped);
}

TEST(Watchdog, StoredOneSecondWatchdogRunsThirtySecondsWithoutATrip) {
  Rig rig;
  TOutvane stored;
  stored.MutableEntries() = {rig.Entry(0, '0')};
  stored.SetWatchdogHex("0A");
  stored.MutableSettings().WatchdogEnabled = true;
  common::MemoryStream stream;
  stored.Write(stream);
  stream.Seek(0);
  rig.engine.Read(stream);  // after a new setup's 2.5 s heartbeat
  // Reading the stored watchdog time also sets the heartbeat interval, here 0.25 s, instead of
  // keeping the new setup's interval.
  EXPECT_DOUBLE_EQ(rig.engine.Settings().HeartbeatInterval, 0.25);
  rig.app->SetRunMode(host::kRunModeScope);
  rig.engine.StartWatchdog();
  // 300 ticks of 0.1 s make 30 s. The values cycle through 0..19, so every tick brings a change.
  for (int i = 0; i < 300; ++i) Tick(rig, i % 20);
  EXPECT_FALSE(rig.Bus().State(0).tripped);
  EXPECT_TRUE(rig.Bus().State(0).armed);
}

TEST(Watchdog, DrivesSafeValuesWhenNotificationsStop) {
  Rig rig;
  TAOut a = rig.Entry(0, '0');
  a.Predefined = 2;
  TAOut b = rig.Entry(10, '1');
  b.Predefined = 5;
  rig.engine.MutableEntries() = {a, b};
  rig.engine.MutableSettings().WatchdogEnabled = true;
  rig.engine.MutableSettings().ShowAsChannels = true;
  rig.engine.SetWatchdogSeconds("1");
  rig.engine.SendPredefined();  // the safe values 2 mA and 5 mA
  rig.app->SetRunMode(host::kRunModeScope);
  rig.engine.StartWatchdog();
  for (int i = 0; i < 20; ++i) Tick(rig, 10 + (i % 3));
  // The last tick, i = 19, fed 10 + 19 % 3 = 11, and the module at 0 holds it.
  EXPECT_EQ(rig.Bus().State(0).output, 10 + 19 % 3);
  EXPECT_FALSE(rig.Bus().State(0).tripped);

  // The host stops feeding; the bus's clock runs on.
  rig.Bus().Step(1.5);
  for (const int p : {0, 10}) {
    // After 1.5 s without a heartbeat both modules have tripped and drive the safe values sent
    // above.
    EXPECT_TRUE(rig.Bus().State(p).tripped) << p;
  }
  EXPECT_EQ(rig.Bus().State(0).output, 2.0);
  EXPECT_EQ(rig.Bus().State(10).output, 5.0);

  // Notifications resume: refused, −1 in the plugin channel.
  Tick(rig, 15);
  auto channel = rig.engine.PluginChannels()[0];
  // The plugin channel's last sample is the refusal's -1, and LastSent is -1 too, while the module
  // keeps its safe value of 2.
  EXPECT_EQ(channel->ValueAt(channel->WritePosition() - 1), -1.0f);
  EXPECT_EQ(rig.engine.Entries()[0].LastSent, -1.0f);
  EXPECT_EQ(rig.Bus().State(0).output, 2.0);
  // The status reset with the predefined values; then the value goes out again.
  rig.engine.SendPredefined();
  Tick(rig, 15);
  // After the reset the next tick's 15 is accepted and also recorded in the plugin channel.
  EXPECT_EQ(rig.Bus().State(0).output, 15.0);
  EXPECT_EQ(channel->ValueAt(channel->WritePosition() - 1), 15.0f);

  // Stop and start: the outputs follow again on both modules.
  rig.Bus().Step(5);
  rig.engine.StopWatchdog();
  rig.engine.StartWatchdog();
  // One tick after the restart reaches both modules, and the module at 10 is no longer tripped.
  Tick(rig, 16);
  EXPECT_EQ(rig.Bus().State(0).output, 16.0);
  EXPECT_NEAR(rig.Bus().State(10).output, 16.0, 1e-9);
  EXPECT_FALSE(rig.Bus().State(10).tripped);
}

TEST(PluginChannels, ShownAsTheValuesSent) {
  Rig rig;
  TAOut a = rig.Entry(0, '0');
  // Only the low 32 bits appear as the channel colour, 0x00A0B0C0.
  a.ChannelColor = 0xFFFFFFFF00A0B0C0LL;
  TAOut constant = rig.Entry(2, '2');
  constant.SourceBuffer = "Constant";
  rig.engine.MutableEntries() = {a, constant, rig.Entry(10, '1')};
  rig.engine.ShowValuesAsChannels();  // the option is off
  // With the option off, the channel keeps its placeholder name.
  EXPECT_EQ(rig.engine.PluginChannels()[0]->Name(), "AO dummy 0");
  rig.engine.MutableSettings().ShowAsChannels = true;
  rig.engine.ShowValuesAsChannels();
  // A reference into the engine's channels, so the checks after ResetPluginChannels see the reset
  // state.
  const auto& ch = rig.engine.PluginChannels();
  EXPECT_EQ(ch[0]->Name(), "TESSEL-AO1 Adr 0");
  EXPECT_TRUE(ch[0]->Used());
  EXPECT_EQ(ch[0]->Unit(), "mA");
  EXPECT_EQ(ch[0]->DisplayMax(), 20.0f);
  EXPECT_EQ(ch[0]->Comment(), "-");
  EXPECT_EQ(ch[0]->Color(), 0x00A0B0C0);
  EXPECT_FALSE(ch[1]->Used());  // Constant
  EXPECT_EQ(ch[1]->Name(), "AO dummy 1");
  EXPECT_EQ(ch[2]->DisplayMin(), 4.0f);
  // Puts the channels checked below back to their placeholder name, unused, with no unit and
  // colour 0.
  rig.engine.ResetPluginChannels();
  EXPECT_EQ(ch[0]->Name(), "AO dummy 0");
  EXPECT_FALSE(ch[0]->Used());
  EXPECT_EQ(ch[0]->Unit(), "");
  EXPECT_EQ(ch[0]->Color(), 0);
}

TEST(Rebuild, NewEntriesFromTheModules) {
  Rig rig;
  // Built from the rig's modules at positions 0, 2 and 10.
  rig.engine.RebuildFromModules();
  const auto& e = rig.engine.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].ModuleName, "TESSEL-AO1 Adr 0");
  EXPECT_EQ(e[1].ModuleNumber, 2);
  EXPECT_EQ(e[1].RangeCode, '2');
  EXPECT_EQ(e[1].MaxRange, 10.0f);
  // A new entry's predefined value is the bottom of its range, 4 for the entry at position 10.
  EXPECT_EQ(e[2].Predefined, 4.0f);
  EXPECT_EQ(e[2].ChannelName, " ");
  EXPECT_EQ(e[2].SourceBuffer, "Direct");
  EXPECT_EQ(e[2].ChannelUnit, "-");
  EXPECT_EQ(e[2].LastSent, -1.0f);
  // The colour of the host channel at the module's position; none past the channels.
  EXPECT_EQ(e[0].ChannelColor, rig.app->Data()->Channels()->Item(0)->Color());
  EXPECT_EQ(e[2].ChannelColor, rig.app->Data()->Channels()->Item(10)->Color());
  // A bus whose only module lies past the host's channels gives that entry colour 0.
  Rig far({40, {{30, 5, '0', 0}}}, false);
  far.engine.RebuildFromModules();
  ASSERT_LE(far.app->Data()->Channels()->Count(), 30);
  EXPECT_EQ(far.engine.Entries()[0].ChannelColor, 0);
  // No module: one placeholder.
  Rig none({4, {}});
  none.engine.RebuildFromModules();
  ASSERT_EQ(none.engine.Entries().size(), 1u);
  // The placeholder has range code 0.
  EXPECT_EQ(none.engine.Entries()[0].RangeCode, 0);
}

TEST(Rebuild, MergesWhatTheOldEntriesHeld) {
  Rig rig;
  auto group = rig.app->Data()->ChannelGroups(host::kPluginChannelGroup);
  // A plugin channel named Gone, used while the old entries are set up and no longer used before
  // the rebuild.
  auto gone = group->AddChannel(5, true, 10);
  gone->SetName("Gone");
  gone->SetUsed(true);
  TAOut constant = rig.Entry(0, '0');
  constant.SourceBuffer = "Constant";
  constant.ChannelName = kConstantChannel;
  constant.Predefined = 30;  // clamped to 20 mA
  TAOut unused = rig.Entry(2, '2');
  unused.ChannelName = "Gone";
  unused.MinRange = -1;
  unused.MaxRange = 1;
  TAOut unit = rig.Entry(10, '1');
  unit.ChannelUnit = "psi";
  unit.SourceBuffer = "Reduced AVE";
  unit.Predefined = 1;  // clamped to 4 mA
  rig.engine.MutableEntries() = {constant, unused, unit};
  gone->SetUsed(false);
  // Module 2 removed, module 5 added.
  rig.Bus().Configure({12, {{0, 5, '0', 0}, {5, 5, '2', 0}, {10, 5, '1', 4}}});
  // Module 0 keeps its Constant source and channel, with the predefined value clamped to its
  // range. The new module at 5 starts with " ". Module 10 keeps its channel and source but takes
  // the channel's unit and a clamped predefined value.
  rig.engine.RebuildFromModules();
  const auto& e = rig.engine.Entries();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].ChannelName, kConstantChannel);
  EXPECT_EQ(e[0].SourceBuffer, "Constant");
  EXPECT_EQ(e[0].Predefined, 20.0f);
  EXPECT_EQ(e[1].ModuleNumber, 5);
  EXPECT_EQ(e[1].ChannelName, " ");  // new
  EXPECT_EQ(e[2].ChannelName, "Src");
  EXPECT_EQ(e[2].SourceBuffer, "Reduced AVE");
  EXPECT_EQ(e[2].ChannelUnit, "bar");  // the channel's unit replaces the stored one
  EXPECT_EQ(e[2].Predefined, 4.0f);
  // The removed module's source was no longer used: an old entry for position 2 coming back
  // would take " ".
  rig.Bus().Configure(testing::ThreeModules());
  // The old entry for position 2 names Gone, which is no longer used. It comes back with " " but
  // keeps its own first point, -1.
  rig.engine.MutableEntries() = {rig.Entry(0, '0'), unused};
  rig.engine.RebuildFromModules();
  EXPECT_EQ(rig.engine.Entries()[1].ChannelName, " ");
  EXPECT_EQ(rig.engine.Entries()[1].MinRange, -1.0f);
}

}  // namespace
}  // namespace outvane
