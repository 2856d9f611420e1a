/*
 * Drives TMeasurementWorkflow end to end against a fake host with three signals whose block
 * connections the tests fill with sine blocks, and a view that records redraws, beeps and stop
 * requests. Each test assigns channels, enters the measure page and feeds blocks through the
 * controller's data callback at clock times it picks, then checks averages, notices, stops and
 * results. Stop requests are handed back by the test itself, as the window's message loop would
 * do.
 */
#include "modalyx/app/session/measurement_workflow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

#include "common/error_report.hpp"
#include "host/testing/fake_app.hpp"
#include "host/testing/fake_block_connection.hpp"
#include "modalyx/engine/frf_items.hpp"

namespace session {
namespace {

using host::testing::FakeApp;
using host::testing::FakeSignal;

// Stop requests are only queued; tests pass them to WMStopQuillon or HandleStopRequest themselves.
class RecordingView : public WorkflowView {
 public:
  int redraws = 0;
  std::vector<BeepKind> beeps;
  std::deque<int> stopRequests;
  void RedrawDisplays() override { ++redraws; }
  void Beep(BeepKind kind) override { beeps.push_back(kind); }
  void PostStopRequest(int wparam) override { stopRequests.push_back(wparam); }
};

// A host with a hammer and accelerometers whose block connections the test fills.
class WorkflowRig : public ::testing::Test {
 protected:
  void SetUp() override {
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reported.push_back(e.what()); });
    // Resets the global FRF options so that no settings carry over between tests.
    engine::FRFOptions() = engine::TFRFOptions{};
    app = std::make_shared<FakeApp>();
    for (const char* name : {"12X+", "1Z+", "2Z+"}) {
      // Numbers the channels 1 to 3 in name order; the range of ±100 is what a peak of 150
      // overloads.
      signals.emplace_back(name, static_cast<std::int16_t>(signals.size() + 1));
      signals.back().channel->SetRange(-100, 100);
      app->data->channels->channels.push_back(signals.back().channel);
    }
    TController::Environment env;
    env.createApp = [this] { return app; };
    env.messages = &messages;
    controller = std::make_unique<TController>(env);
    project = std::make_unique<project::TFRFProject>(app, calc, "/tmp");
    project->Lines = 100;  // n = 128 lines, blocks of 256 samples
    workflow = std::make_unique<TMeasurementWorkflow>(*controller, calc, *project, view, messages,
                                                      [this] { return now; });
  }
  void TearDown() override { common::ClearApplicationExceptionHandler(); }

  // The first nexc signals become excitations and the next nresp responses, at most three in all.
  void Assign(int nexc, int nresp) {
    for (int i = 0; i < nexc + nresp; ++i) {
      auto entry = std::make_unique<engine::TChListEntry>();
      entry->ConnectToChannel(signals[static_cast<std::size_t>(i)].channel);
      (i < nexc ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
    }
  }

  // One block on every channel; `peak` scales the force.
  void Offer(float peak = 1.0f) {
    // One 256-sample block per signal, matching 2 × 128 lines; signal s is a sine of 0.1·(s+1) rad
    // per sample, and only signal 0, the force, is scaled by peak.
    for (std::size_t s = 0; s < signals.size(); ++s) {
      std::vector<float> block(256);
      for (int t = 0; t < 256; ++t) {
        block[t] = (s == 0 ? peak : 1.0f) * static_cast<float>(std::sin(0.1 * t * (s + 1)));
      }
      signals[s].connection->blocks.push_back(block);
    }
  }

  void NewData(double at) {
    // Set first, so the refresh for this block sees that time.
    now = at;
    controller->VortaGetData();
  }

  std::vector<std::string> reported;
  double now = 1.0;
  std::shared_ptr<FakeApp> app;
  std::vector<FakeSignal> signals;
  common::ScriptedMessageService messages;
  RecordingView view;
  engine::TAveFRFCalc calc;
  std::unique_ptr<TController> controller;
  std::unique_ptr<project::TFRFProject> project;
  std::unique_ptr<TMeasurementWorkflow> workflow;
};

TEST_F(WorkflowRig, TwoEventsFiftyMillisecondsApartAreBothAveraged) {
  Assign(1, 2);
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  EXPECT_TRUE(controller->Running());
  EXPECT_EQ(workflow->InfoText(), "Free run ...");
  EXPECT_EQ(app->RunMode(), host::kRunModeModalyx);
  EXPECT_EQ(app->SampleRate(), 5120) << "span 2000 Hz";
  Offer();
  // No refresh yet, so the first block redraws.
  NewData(1.0);
  EXPECT_EQ(calc.AvgCount, 1);
  EXPECT_EQ(view.redraws, 1);
  Offer();
  // 0.05 s after the refresh at 1.0 s: averaged, but under the 0.1 s limit, so not redrawn.
  NewData(1.05);
  EXPECT_EQ(calc.AvgCount, 2);
  EXPECT_EQ(view.redraws, 1) << "the second refresh comes too soon";
  // No new block is offered; the call at 1.2 s still refreshes and shows 2 averages.
  NewData(1.2);
  EXPECT_EQ(view.redraws, 2);
  EXPECT_EQ(workflow->AveragesLabel(), "Averages: 2");
  EXPECT_TRUE(reported.empty());
}

TEST_F(WorkflowRig, StopAfterTheWantedAveragesAndKeepTheNotice) {
  Assign(1, 1);
  calc.TrigType = engine::kTriggered;
  calc.StopAfter = 3;
  workflow->settings.stopAfter = true;
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  EXPECT_EQ(workflow->InfoText(), "Waiting for first trigger ...");
  ASSERT_EQ(app->triggers.size(), 1u) << "the trigger goes to the host";
  // Three triggered hits one second apart; the third reaches StopAfter and posts exactly one
  // request.
  for (int i = 0; i < 3; ++i) {
    Offer();
    NewData(1.0 + i);
  }
  EXPECT_EQ(workflow->InfoText(), "Hit accepted.");
  ASSERT_EQ(view.stopRequests, std::deque<int>{kStopForAverages});
  workflow->WMStopQuillon(view.stopRequests.front());
  EXPECT_FALSE(controller->Running());
  EXPECT_EQ(workflow->InfoText(), "Test is stopped at 3 averages.");
  EXPECT_TRUE(workflow->StopNoticeShown());
  // A later hit notice no longer replaces the stopped notice.
  calc.HitNotice = 1;
  now = 3.5;
  workflow->RefreshDisplay();
  EXPECT_EQ(workflow->InfoText(), "Test is stopped at 3 averages.") << "not overwritten";
  // After the stop, new data is ignored.
  Offer();
  // The controller has stopped, so GetNewData returns at once.
  NewData(4);
  EXPECT_EQ(calc.AvgCount, 3);
  // Rejecting the last hit of the stopped test shows the count that is left.
  workflow->RejectLast();
  EXPECT_EQ(calc.AvgCount, 2);
  EXPECT_EQ(workflow->AveragesLabel(), "Averages: 2");
}

// A stop request still queued when its measurement ended must not stop the next one.
TEST_F(WorkflowRig, AStopRequestLeftFromAnEarlierMeasurementIsDropped) {
  Assign(1, 1);
  calc.TrigType = engine::kTriggered;
  calc.StopAfter = 1;
  workflow->settings.stopAfter = true;
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  Offer();
  NewData(1.0);
  ASSERT_EQ(view.stopRequests.size(), 1u);
  // Taken while the request is queued; leaving and re-entering the page raise the generation.
  const std::uint64_t posted = workflow->Generation();
  workflow->LeaveMeasurePage();
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  ASSERT_TRUE(controller->Running());
  // Stale generation: the request is dropped and the new test keeps running.
  workflow->HandleStopRequest(view.stopRequests.front(), posted);
  EXPECT_TRUE(controller->Running());
  EXPECT_FALSE(workflow->StopNoticeShown());
  // The request of the running measurement still stops it.
  workflow->HandleStopRequest(kStopForAverages, workflow->Generation());
  EXPECT_FALSE(controller->Running());
}

TEST_F(WorkflowRig, OverloadedHitIsAnnouncedAndRejected) {
  Assign(1, 1);
  calc.TrigType = engine::kTriggered;
  workflow->settings.autoReject = true;
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  Offer();
  NewData(1.0);
  ASSERT_EQ(calc.AvgCount, 1);
  // 150 is beyond the channel range of ±100.
  Offer(150.0f);  // the force clips at the range
  NewData(2.0);
  EXPECT_EQ(calc.AvgCount, 1) << "the overloaded hit is taken out again";
  EXPECT_EQ(workflow->InfoText(), "Channel overloaded. Try again ...");
  EXPECT_EQ(view.beeps.back(), BeepKind::kWarning);
  EXPECT_TRUE(view.stopRequests.empty()) << "stop on overload is off";
}

TEST_F(WorkflowRig, AGapOfMoreThanFiveSecondsStopsTheTest) {
  Assign(1, 1);
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  Offer();
  NewData(1.0);
  Offer();
  // 5.5 s after the last refresh, over the 5 s gap.
  NewData(6.5);
  EXPECT_FALSE(controller->Running());
  EXPECT_EQ(workflow->InfoText(), "System is overloaded.");
}

TEST_F(WorkflowRig, NextExcitationContinuesAtTheNextPoint) {
  Assign(1, 1);
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  Offer();
  NewData(1.0);
  // Stores the result for 12X+, moves the point to 13X+ and restarts with the reset pending until
  // the next block.
  ASSERT_TRUE(workflow->NextExcitation());
  EXPECT_EQ(project->Results.Count(), 1);
  EXPECT_EQ(project->Results.GetFRFResult(0).GetExcString(), "12X+");
  EXPECT_EQ(calc.ExcEntries.front()->GetModePoint(), "13X+");
  EXPECT_TRUE(controller->Running()) << "the measurement restarts";
  EXPECT_TRUE(workflow->ResetPending());
}

TEST_F(WorkflowRig, ConfirmWithoutAveragesAppendsNothing) {
  Assign(1, 1);
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  EXPECT_FALSE(workflow->Confirm());
  EXPECT_EQ(project->Results.Count(), 0);
  EXPECT_EQ(project->ExcResults.Count(), 0);
  EXPECT_EQ(workflow->InfoText(), kNothingToConfirm);
  // StepPoint fails at Confirm, so the point is not moved.
  EXPECT_FALSE(workflow->StepPoint(true));
  EXPECT_EQ(calc.ExcEntries.front()->GetModePoint(), "12X+") << "the point stays";
}

TEST_F(WorkflowRig, NextExcitationIsNotOfferedWithTwoExcitations) {
  Assign(2, 1);
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  // Two excitations: refused before Confirm, so there is no result and the point stays.
  EXPECT_FALSE(workflow->NextExcitation());
  EXPECT_EQ(project->Results.Count(), 0);
  EXPECT_EQ(calc.ExcEntries.front()->Point, 12);
}

TEST_F(WorkflowRig, MissingChannelsAreRefused) {
  // No channels assigned yet: the excitation check comes first.
  EXPECT_EQ(workflow->EnterMeasurePage(), kNoExcitationWarning);
  Assign(1, 1);
  // The response's channel is unused, so the check after connecting refuses and no test starts.
  signals[1].channel->used_ = false;
  EXPECT_EQ(workflow->EnterMeasurePage(), kChannelsMissingWarning);
  EXPECT_FALSE(controller->Running());
  EXPECT_EQ(messages.messages.back().text, kChannelsMissingWarning);
}

TEST_F(WorkflowRig, DataLostOnlyMattersOnTheMeasurePage) {
  // Not on the measure page yet, so the event is ignored.
  workflow->DataLost();
  EXPECT_FALSE(workflow->DataLostNotice());
  Assign(1, 1);
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  workflow->DataLost();
  EXPECT_FALSE(controller->Running());
  EXPECT_EQ(workflow->InfoText(), "Data lost. Acquisition stopped. ");
  EXPECT_TRUE(workflow->DataLostNotice());
  workflow->LeaveMeasurePage();
  EXPECT_FALSE(workflow->DataLostNotice());
}

}  // namespace
}  // namespace session
