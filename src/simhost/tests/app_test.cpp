/*
 * Drives the simulated host through the calls a measurement program makes: version, session and
 * run mode, channel lists and properties, plugin channels, ring positions, update brackets, event
 * subscriptions, real-time advance, the screen presenter, logs, posted messages and the module
 * bus. Most cases use CreateApp with its defaults. Those that need known sample values use MakeApp
 * with RampSetup, whose Count channel holds each sample's index.
 */
#include "simhost/app.hpp"

#include <gtest/gtest.h>

#include "host/host_error.hpp"
#include "test_support.hpp"

namespace simhost {
namespace {

using testing::EventRecorder;
using testing::MakeApp;
using testing::RampSetup;

TEST(App, VersionIsOneTheMeasurementProgramAcceptsAndConfigurable) {
  auto app = CreateApp();
  // 7.0.1 packing to 70001 shows Number as major·10000 + minor·100 + patch, so the default 6.5.2
  // gives 60502, above the bound.
  EXPECT_GT(app->GetVersion().Number(), 60306);
  EXPECT_EQ(app->VersionString(), "6.5.2");
  Options options;
  options.version = {7, 0, 1};
  EXPECT_EQ(CreateApp(options)->GetVersion().Number(), 70001);
}

TEST(App, SessionCallsOfTheMeasurementProgram) {
  auto app = CreateApp();
  app->SetClientPath("/opt/modal/");
  app->Initialize();
  app->SetStoreMode(false);
  app->SetStartupOptionA(false);
  app->SetStartupOptionB(false);
  EXPECT_FALSE(app->StoreMode() || app->StartupOptionA() || app->StartupOptionB());
  // The expected data path is the client path with "data/" appended.
  EXPECT_EQ(app->DataPath(), "/opt/modal/data/");
  app->StartSetup();
  EXPECT_TRUE(app->IsSetupMode());
  EXPECT_TRUE(app->Data()->Acquiring());
  app->SetRunMode(host::kRunModeModalyx);
  EXPECT_EQ(app->RunMode(), host::kRunModeModalyx);
  EXPECT_EQ(app->Acquisition()->State(), kStateRunning);
  app->AdvanceSamples(2560);
  // 2560 samples move the clock by exactly one second, so the default rate is 2560 samples per
  // second.
  EXPECT_DOUBLE_EQ(app->AcquisitionClock()->CurrentTime(), 1.0);
  app->Stop();
  EXPECT_FALSE(app->Data()->Acquiring());
  app->AdvanceSamples(2560);  // a stopped clock produces nothing
  EXPECT_DOUBLE_EQ(app->AcquisitionClock()->CurrentTime(), 1.0);
  EXPECT_THROW(app->SetSampleRate(0), host::HostError);
  app->SetTriggered(true);
  EXPECT_TRUE(app->Triggered());
}

TEST(App, ChannelListsLookupAndProperties) {
  auto app = CreateApp();
  auto data = app->Data();
  auto inputs = data->InputChannels();
  // Valid indices are 0..16, so both 17 and -1 throw.
  ASSERT_EQ(inputs->Count(), 17);
  EXPECT_THROW(inputs->Item(17), host::HostError);
  EXPECT_THROW(inputs->Item(-1), host::HostError);
  EXPECT_EQ(data->UsedChannels()->Count(), 2);
  // The two further default channels a new project marks as used.
  EXPECT_EQ(data->DefaultChannel(2, 1, 0, 0, 0, 0), inputs->Item(2));
  EXPECT_EQ(data->DefaultChannel(2, 1, 1, 0, 0, 0), inputs->Item(3));
  // Arguments that match no default channel give nullptr rather than throwing.
  EXPECT_EQ(data->DefaultChannel(7, 1, 0, 0, 0, 0), nullptr);
  auto c = inputs->Item(4);
  EXPECT_EQ(data->FindChannel(c->Key()), c);
  EXPECT_EQ(data->FindChannel(host::ChannelKey::Unassigned()), nullptr);
  EXPECT_EQ(data->ChannelByName("Speed"), inputs->Item(8));
  EXPECT_EQ(data->ChannelByName("nothing"), nullptr);
  c->SetNote("tip");
  c->SetComment("-");
  EXPECT_EQ(c->Note(), "tip");
  EXPECT_EQ(c->TypeCode(), kTypeAnalogInput);
  // Equal minimum and maximum are refused and leave the range at its -500 minimum.
  EXPECT_THROW(c->SetRange(5, 5), host::HostError);
  EXPECT_EQ(c->RangeMin(), -500);
  c->SetUsed(true);
  EXPECT_EQ(data->UsedChannels()->Count(), 3);
}

TEST(App, PluginChannelGroupAddsAndRemovesChannelsWithUniqueKeys) {
  auto app = CreateApp();
  // Group number 3 is not accepted.
  EXPECT_THROW(app->Data()->ChannelGroups(3), host::HostError);
  auto group = app->Data()->ChannelGroups(host::kPluginChannelGroup);
  // With true the channel takes asynchronous values; b, added with false, refuses AddAsyncValue
  // and is written through its buffer instead.
  auto a = group->AddChannel(kTypePluginValue, true, -1);
  auto b = group->AddChannel(kTypePluginValue, false, -1);
  EXPECT_EQ(group->Count(), 2);
  EXPECT_NE(a->Key(), b->Key());
  // Two more than the 17 inputs.
  EXPECT_EQ(app->Data()->Channels()->Count(), 19);
  a->AddAsyncValue(4.5, 0.25);
  EXPECT_EQ(a->SampleCount(), 1);
  EXPECT_EQ(a->ValueAt(0), 4.5f);
  EXPECT_EQ(a->TimeAt(0), 0.25);
  EXPECT_THROW(b->AddAsyncValue(1, 0), host::HostError);
  float* p = b->BufferPointer();
  p[0] = 1;
  p[1] = 3;
  b->AdvanceWritePosition(2);
  EXPECT_EQ(b->WritePosition(), 2);
  // Samples 1 and 3 form one reduced entry with maximum 3 and average (1 + 3) / 2 = 2.
  EXPECT_EQ(b->ReducedCount(), 1);
  EXPECT_EQ(b->ReducedAt(0).maximum, 3.0f);
  EXPECT_EQ(b->ReducedAt(0).average, 2.0f);
  group->RemoveChannel(a);
  // A removed channel is no longer found by key, and removing it again throws.
  EXPECT_EQ(app->Data()->FindChannel(a->Key()), nullptr);
  EXPECT_THROW(group->RemoveChannel(a), host::HostError);
}

TEST(App, PositionsCountChunksOfTheRun) {
  auto app = MakeApp(RampSetup(1000), 5.0);  // chunks of 100 samples, rings of 5000
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(5250);
  EXPECT_EQ(app->Data()->BlockSize(), 100);
  // 5250 samples in chunks of 100 are block 52 plus 50 samples; the ring of 5000 keeps samples
  // 250..5249, so the first position is block 2 plus 50.
  EXPECT_EQ(app->Data()->CurrentPosition(), (host::BlockPosition{52, 50}));
  EXPECT_EQ(app->Data()->FirstPosition(), (host::BlockPosition{2, 50}));
  auto count = testing::ChannelNamed(*app, "Count");
  EXPECT_EQ(count->SampleCount(), 5000);
  // WritePosition is where the next sample goes, so the newest lies one slot before it, wrapping
  // to the last slot when it is 0.
  const std::int32_t newest =
      (count->WritePosition() + count->BufferSize() - 1) % count->BufferSize();
  EXPECT_EQ(count->ValueAt(newest), 5249.0f);
  // Count holds the sample index, and sample 5249 at 1000 samples/s lies at 5.249 s.
  EXPECT_DOUBLE_EQ(count->TimeAt(newest), 5.249);
  EXPECT_THROW(count->ValueAt(count->BufferSize()), host::HostError);
}

TEST(App, UpdateBracketsMustPair) {
  auto app = CreateApp();
  app->Data()->BeginUpdate();
  app->Data()->BeginUpdate();
  app->Data()->EndUpdate();
  app->Data()->EndUpdate();
  // Brackets nest like a counter; an EndUpdate with none open throws.
  EXPECT_THROW(app->Data()->EndUpdate(), host::HostError);
}

// The measurement program stops acquisition from inside its new-data handler.
class StoppingSink : public host::IAppEvents {
 public:
  explicit StoppingSink(host::IApp& app) : app_(app) {}
  void Invoke(std::int32_t id, const std::vector<std::string>&) override {
    // Counts only new-data events and stops acquisition on the third, from inside the handler.
    if (id == host::kEventNewData && ++calls == 3) app_.Stop();
  }
  int calls = 0;

 private:
  host::IApp& app_;
};

TEST(App, EventsReachSubscribersUntilTheyUnsubscribeOrStop) {
  auto app = MakeApp(RampSetup());
  auto recorder = std::make_shared<EventRecorder>();
  auto stopper = std::make_shared<StoppingSink>(*app);
  const std::int32_t cookie = app->Advise(recorder);
  app->Advise(stopper);
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(1000);  // ten chunks, but the third new-data stops acquisition
  EXPECT_EQ(stopper->calls, 3);
  // The recorder also sees exactly 3, so no subscriber gets new data after the Stop, even for
  // later chunks of the same call.
  EXPECT_EQ(recorder->CountOf(host::kEventNewData), 3);
  app->Unadvise(cookie);
  // A cookie works once; unadvising it again throws.
  EXPECT_THROW(app->Unadvise(cookie), host::HostError);
  // Setting the run mode again starts a new run, yet the unsubscribed recorder stays at 3.
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(100);
  EXPECT_EQ(recorder->CountOf(host::kEventNewData), 3);
}

TEST(App, RealTimeAdvanceKeepsFractionsOfASample) {
  auto app = MakeApp(RampSetup(1000));
  app->SetRunMode(host::kRunModeModalyx);
  // Each call is 1.5 samples at 1 kHz. Reaching 10 rather than 7 after seven calls shows the half
  // samples carry over between calls.
  for (int i = 0; i < 7; ++i) app->Advance(0.0015);  // 10.5 samples
  EXPECT_EQ(app->GetEngine().LiveRun().Position(), 10);
}

class RecordingPresenter : public ScreenPresenter {
 public:
  // Records every presenter call so the case can check what the app forwarded.
  void PlaceSetupScreen(const ScreenPlacement& p) override { placements.push_back(p); }
  void ShowHardwareSetup(bool modal) override { dialogs.push_back(modal); }
  void Refresh() override { ++refreshes; }
  std::vector<ScreenPlacement> placements;
  std::vector<bool> dialogs;
  int refreshes = 0;
};

TEST(App, DockingAndHardwareDialogGoToThePresenter) {
  auto app = CreateApp();
  // Without a presenter the hardware dialog throws.
  EXPECT_THROW(app->ShowHardwareSetup(true), host::HostError);
  auto presenter = std::make_shared<RecordingPresenter>();
  app->SetScreenPresenter(presenter);
  app->SetParentWindow(42);
  app->SetTop(0);
  app->SetLeft(0);
  app->SetHeight(300);
  app->SetWidth(500);
  app->SetSetupScreenVisible(true);
  // The parent window, visibility, the two zero offsets, then width 500 before height 300.
  const ScreenPlacement expected{42, true, 0, 0, 500, 300};
  EXPECT_EQ(presenter->placements.back(), expected);
  EXPECT_EQ(app->ParentWindow(), 42u);
  // A negative width is refused.
  EXPECT_THROW(app->SetWidth(-1), host::HostError);
  app->ShowHardwareSetup(true);
  EXPECT_EQ(presenter->dialogs, std::vector<bool>{true});
  app->NewSetup();
  EXPECT_GE(presenter->refreshes, 1);
}

TEST(App, LogsErrorsPostedMessagesAndAnEmptyModuleBus) {
  auto app = CreateApp();
  app->AddLogMessage("a");
  app->AddErrorMessage("b");
  app->PostOleMsg(4, 0, 0);
  app->PostOleMsg(5, 1, 2);
  // Log and error messages are kept in separate lists.
  EXPECT_EQ(app->LogMessages(), std::vector<std::string>{"a"});
  EXPECT_EQ(app->ErrorMessages(), std::vector<std::string>{"b"});
  const auto posted = app->TakePostedMessages();
  ASSERT_EQ(posted.size(), 2u);
  // Element 0 of each posted entry is the first argument of its PostOleMsg call.
  EXPECT_EQ(posted[1][0], 5);
  // Taking the posted messages empties the queue.
  EXPECT_TRUE(app->TakePostedMessages().empty());
  EXPECT_EQ(app->Modules()->Count(), 0);
  // A bus without modules: nobody answers.
  EXPECT_EQ(app->SendModuleCommand("#0104.000\r", 50), "");
  // The unanswered command is still logged on the bus.
  EXPECT_EQ(app->Bus().Log().size(), 1u);
}

}  // namespace
}  // namespace simhost
