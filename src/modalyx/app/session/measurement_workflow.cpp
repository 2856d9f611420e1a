/*
 * Runs one measurement session between the host controller, the averaging FRF calculator and the
 * view. The constructor points the controller's start, data and stop callbacks and the
 * calculator's overload and stop-average callbacks at this object, so most control arrives through
 * them. EnterMeasurePage checks the channel lists, then either starts a live test or replays
 * stored data through CalcFromStoredData. A live test runs TestStarted once, then GetNewData for
 * each block, and the display is refreshed at most every 0.1 s. A generation counter, raised by
 * each new test, replay, reset and page leave, lets HandleStopRequest drop stop requests posted
 * during an earlier measurement.
 */
#include "modalyx/app/session/measurement_workflow.hpp"

#include <cmath>
#include <exception>

#include "common/error_report.hpp"
#include "modalyx/engine/real_fft.hpp"
#include "modalyx/project/measurement_setup.hpp"

namespace session {

namespace {
// Minimum spacing between refreshes: a refresh asked for sooner after the last one is skipped, so
// blocks at 1.0 s and 1.05 s redraw only once.
constexpr double kRefreshInterval = 0.1;  // s between display refreshes
// Measured from the last completed refresh: a refresh arriving more than this later stops the
// test, e.g. refreshes at 1.0 s and 6.5 s.
constexpr double kOverloadedGap = 5.0;    // s without a refresh: the system cannot keep up
}  // namespace

// The five callbacks set here replace any handlers set on the controller and the calculator
// before, and they capture this, so the workflow must outlive both while they can fire.
TMeasurementWorkflow::TMeasurementWorkflow(TController& controller, engine::TAveFRFCalc& calc,
                                           project::TFRFProject& project, WorkflowView& view,
                                           common::MessageService& messages, Clock clock)
    : controller_(controller),
      calc_(calc),
      project_(project),
      view_(view),
      messages_(messages),
      clock_(std::move(clock)) {
  controller_.OnStartTest = [this] { TestStarted(); };
  controller_.OnGetData = [this] { GetNewData(); };
  controller_.OnStopTest = [this] { TestFinished(); };
  calc_.OnOverload = [this] { NotifyChanOvl(); };
  calc_.OnStopAverages = [this] { NotifyStopOnXAvgs(); };
}

// Keeps the text so InfoText() returns the last notice shown.
void TMeasurementWorkflow::Info(const std::string& text, InfoColour colour) {
  infoText_ = text;
  view_.ShowInfo(text, colour);
}

void TMeasurementWorkflow::AveragesText(std::int32_t count) {
  averagesLabel_ = "Averages: " + std::to_string(count);
  view_.ShowAveragesLabel(averagesLabel_);
}

// 0 when no host is bound; a live test reads the host's current rate, a replay the rate of the
// stored data.
double TMeasurementWorkflow::SampleRate() const {
  const auto& app = controller_.App();
  if (!app) return 0;
  return settings.fromMeasure ? app->SampleRate() : app->Data()->SampleRate();
}

// The checks run in order, excitation before response; the first warning found is shown and
// returned before the host is touched.
std::string TMeasurementWorkflow::EnterMeasurePage() {
  std::string warning;
  try {
    if (calc_.ExcCount() == 0) {
      warning = kNoExcitationWarning;
    } else if (calc_.RespCount() == 0) {
      warning = kNoResponseWarning;
    }
    if (!warning.empty()) {
      messages_.Show(common::MessageKind::kWarning, warning);
      return warning;
    }
    Info("Initializing the system ...", InfoColour::kRed);
    const auto& app = controller_.App();
    calc_.EstablishConnections(app->Data());
    // Every entry is scanned; an entry with no channel, or with an unused one, sets the same
    // warning however many entries fail.
    for (const auto* list : {&calc_.ExcEntries, &calc_.RespEntries}) {
      for (const auto& entry : *list) {
        if (!entry->Channel || !entry->Channel->Used()) warning = kChannelsMissingWarning;
      }
    }
    if (!warning.empty()) {
      messages_.Show(common::MessageKind::kWarning, warning);
      return warning;
    }
    measurePage_ = true;
    // Clears an overload flag left by an earlier test before the page is shown.
    calc_.Overloaded = 0;
    view_.ShowMeasurePage(settings.fromMeasure);
    // Only a live test sets the host rate from the project's span; a replay keeps the rate of the
    // stored data.
    if (settings.fromMeasure) app->SetSampleRate(project::SampleRateForSpan(project_.Span));
    app->SetStoreMode(false);
    if (settings.fromMeasure) {
      // StartTest makes the controller call OnStartTest, which the constructor bound to
      // TestStarted.
      controller_.StartTest();
    } else {
      view_.InitiateDisplays();
      CalcFromStoredData();
    }
  } catch (const std::exception& e) {
    // The exception is reported and swallowed; a failure after the checks therefore still returns
    // an empty warning.
    common::HandleException(e, "MainForm.ChangeMainMenu");
  }
  return warning;
}

// The generation bump makes HandleStopRequest drop any stop request still queued from this
// measurement.
void TMeasurementWorkflow::LeaveMeasurePage() {
  try {
    controller_.StopTest();
    calc_.DropConnections();
    measurePage_ = false;
    dataLostTag_ = false;
    ++generation_;
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.ChangeMainMenu");
  }
}

// Controller start callback: rebuilds the connections and line count from the project, hooks
// trigger-type changes and applies the current trigger type to host and scopes.
void TMeasurementWorkflow::TestStarted() {
  try {
    const bool triggered = calc_.TrigType == engine::kTriggered;
    Info(triggered ? "Waiting for first trigger ..." : "Free run ...", InfoColour::kLime);
    view_.ShowAverageCount(0);
    // 0 means no refresh yet, so the first block always redraws and the overload gap is not
    // measured against an earlier test.
    lastRefresh_ = 0;
    ++generation_;
    const auto& app = controller_.App();
    app->CloseDataFile();
    calc_.EstablishConnections(app->Data());
    calc_.SetLines(project::LineCountForLines(project_.Lines));
    view_.InitiateDisplays();
    calc_.OnTrigTypeChange = [this](engine::TAveFRFCalc&) { FRFExcTypeChanged(); };
    calc_.OnNewBlock = nullptr;
    app->SetRunMode(host::kRunModeModalyx);
    // Applies the current trigger type once now, before UpdateTrigType.
    FRFExcTypeChanged();
    calc_.UpdateTrigType();
    // The averages are not cleared here; GetNewData clears them right before the first block.
    resetPending_ = true;
    view_.TestStarting();
    testRunning_ = true;
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.TestStarted");
  }
}

void TMeasurementWorkflow::GetNewData() {
  // Blocks arriving after the controller stopped are ignored, so a stopped test keeps its average
  // count.
  if (!controller_.Running()) return;
  try {
    // A reset requested by TestStarted, ResetAverages or NextPoint runs once, just before the
    // block it applies to.
    if (resetPending_) {
      calc_.Reset(settings.fromMeasure);
      resetPending_ = false;
    }
    calc_.Calculate();
    // A view with a message loop handles the refresh itself; otherwise it runs here, under the
    // same 0.1 s limit.
    if (!view_.SendRefresh()) RefreshDisplay();
  } catch (const std::exception& e) {
    common::HandleException(e, "Controller.VortaGetData");
  }
}

void TMeasurementWorkflow::RefreshDisplay() {
  try {
    const double now = clock_();
    if (lastRefresh_ != 0 && now - lastRefresh_ < kRefreshInterval) return;
    std::int32_t averages = 0;
    {
      // The hit notice is read and cleared, and the count read, under the lock, so each notice is
      // shown only once.
      std::lock_guard lock(displayLock_);
      if (calc_.HitNotice) {
        if (calc_.Overloaded) {
          Info("Channel overloaded. Try again ...", InfoColour::kRed);
          if (settings.beepOnTrigger) view_.Beep(BeepKind::kWarning);
        } else if (!stopNoticeShown_) {
          Info("Hit accepted.", InfoColour::kLime);
          if (settings.beepOnTrigger) view_.Beep(BeepKind::kDefault);
        }
        calc_.HitNotice = 0;
      }
      averages = calc_.AvgCount;
    }
    view_.ShowAverageCount(averages);
    // The gap is measured from the previous refresh: 1.0 s then 6.5 s gives 5.5 s, over 5 s, so
    // the test stops, yet this pass still updates the display.
    if (lastRefresh_ != 0 && now - lastRefresh_ > kOverloadedGap) {
      controller_.StopTest();
      Info("System is overloaded.", InfoColour::kRed);
    }
    AveragesText(averages);
    view_.RedrawDisplays();
    // Reads the clock again so the interval counts from the end of the redraw.
    lastRefresh_ = clock_();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.RefreshDisplay");
  }
}

// The stop request is posted, not acted on, so it runs after the current calculation. With auto
// reject, a single average that can be rejected resets the whole average; otherwise only the last
// block is rejected.
void TMeasurementWorkflow::NotifyChanOvl() {
  if (project_.StopOnOverload) view_.PostStopRequest(kStopForOverload);
  if (settings.autoReject) {
    if (calc_.AvgCount == 1 && calc_.GetCanReject()) {
      calc_.Reset(true);
    } else {
      calc_.RejectLast();
    }
  }
}

// The stop itself and its notice happen in WMStopQuillon.
void TMeasurementWorkflow::NotifyStopOnXAvgs() {
  if (settings.stopAfter) view_.PostStopRequest(kStopForAverages);
}

// Stops for either reason; only the averages reason writes the stopped notice and sets
// stopNoticeShown_.
void TMeasurementWorkflow::WMStopQuillon(int wparam) {
  controller_.StopTest();
  if (wparam == kStopForAverages) {
    const std::int32_t count = calc_.AvgCount;
    AveragesText(count);
    Info("Test is stopped at " + std::to_string(count) + " averages.", InfoColour::kRed);
    stopNoticeShown_ = true;
  }
}

// generation is the value Generation() had when the request was posted; any test, replay, reset or
// page leave since then makes it stale.
void TMeasurementWorkflow::HandleStopRequest(int wparam, std::uint64_t generation) {
  if (generation != generation_) return;
  WMStopQuillon(wparam);
}

// Outside the measure page the event is ignored; on it, the tag stays until LeaveMeasurePage or
// ClearDataLostNotice.
void TMeasurementWorkflow::DataLost() {
  if (!measurePage_) return;
  controller_.StopTest();
  Info("Data lost. Acquisition stopped. ", InfoColour::kRed);
  dataLostTag_ = true;
}

// Nothing is cleared yet: the averages are reset on the next block, and stop requests of the old
// average become stale.
void TMeasurementWorkflow::ResetAverages() {
  ++generation_;
  calc_.Overloaded = 0;
  stopNoticeShown_ = false;
  resetPending_ = true;
}

void TMeasurementWorkflow::RejectLast() {
  if (!calc_.GetCanReject() || !calc_.RejectLast()) return;
  // The counters show what is averaged now, also when the test stands still.
  view_.ShowAverageCount(calc_.AvgCount);
  AveragesText(calc_.AvgCount);
}

// A replay is not stopped through the controller: ReplayLoop reads this flag after each block.
void TMeasurementWorkflow::Stop() {
  if (settings.fromMeasure) {
    controller_.StopTest();
  } else {
    replayStopRequest_ = true;
  }
}

// Asks only once: the flag is cleared before asking, so after Cancel the question is not asked
// again. OK clears both result lists.
bool TMeasurementWorkflow::ConfirmClearsImported() {
  if (!importedResults) return false;
  importedResults = false;
  if (messages_.Show(common::MessageKind::kWarning, kDeleteAnalysisQuestion,
                     common::MessageButtons::kOkCancel) == common::MessageAnswer::kOk) {
    project_.Results.Clear();
    project_.ExcResults.Clear();
    return true;
  }
  return false;
}

// An exception is reported and counts as not confirmed.
bool TMeasurementWorkflow::Confirm() {
  try {
    // An empty average is no measurement: nothing to take over.
    if (calc_.AvgCount <= 0) {
      Info(kNothingToConfirm, InfoColour::kRed);
      return false;
    }
    ConfirmClearsImported();
    project_.CopyDataToResults();
    return true;
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.MeasConfirmToolButtonClick");
    return false;
  }
}

// Needs exactly one excitation and one response. A failed confirm leaves the point and the test as
// they are. Otherwise the page is left and entered again one point on (12X+ becomes 13X+); the
// result is true only when re-entering shows no warning.
bool TMeasurementWorkflow::NextPoint(bool excitation) {
  if (calc_.ExcCount() != 1 || calc_.RespCount() != 1) return false;
  if (!Confirm()) return false;
  LeaveMeasurePage();
  auto& entry = excitation ? *calc_.ExcEntries.front() : *calc_.RespEntries.front();
  entry.Point += 1;
  stopNoticeShown_ = false;
  return EnterMeasurePage().empty();
}

// Same as NextPoint but stays on the page; the window does the leave and re-entry.
bool TMeasurementWorkflow::StepPoint(bool excitation) {
  if (calc_.ExcCount() != 1 || calc_.RespCount() != 1) return false;
  if (!Confirm()) return false;
  auto& entry = excitation ? *calc_.ExcEntries.front() : *calc_.RespEntries.front();
  entry.Point += 1;
  stopNoticeShown_ = false;
  return true;
}

bool TMeasurementWorkflow::NextExcitation() { return NextPoint(true); }
bool TMeasurementWorkflow::NextResponse() { return NextPoint(false); }

// BeginUpdate and EndUpdate bracket the body only on hosts above kTriggerBracketVersion; EndUpdate
// also runs when the body throws, and the exception is then rethrown.
void TMeasurementWorkflow::WithUpdateBracket(const std::function<void()>& body) {
  const auto& app = controller_.App();
  const bool bracket = controller_.VersionNumber() > kTriggerBracketVersion;
  if (bracket) app->Data()->BeginUpdate();
  try {
    body();
  } catch (...) {
    if (bracket) app->Data()->EndUpdate();
    throw;
  }
  if (bracket) app->Data()->EndUpdate();
}

// Needs a host, at least one excitation and an FFT on the first excitation, whose channel the
// scope parameters go to.
void TMeasurementWorkflow::SetScopeParams() {
  const auto& app = controller_.App();
  if (!app || calc_.ExcCount() == 0 || !calc_.ExcEntries.front()->FFT) return;
  project::SetScopeParams(*app, calc_.ExcEntries.front()->Channel, SampleRate(), calc_.LineCount,
                          project_.Pretrigger, project_.TriggerLevel);
}

// Hosts at or below kTriggerBracketVersion are not told the trigger mode; every host gets the
// scope lines and parameters.
void TMeasurementWorkflow::FRFExcTypeChanged() {
  WithUpdateBracket([this] {
    const auto& app = controller_.App();
    const bool triggered = calc_.TrigType == engine::kTriggered;
    if (controller_.VersionNumber() > kTriggerBracketVersion) app->SetTriggered(triggered);
    view_.ShowTriggerLines(triggered);
    SetScopeParams();
  });
}

// Ends when the source has no more blocks, when Stop was pressed, or when Stop after is on and the
// calculator reached its count. Pending events are processed between blocks so that Stop can be
// handled.
void TMeasurementWorkflow::ReplayLoop(const std::function<bool()>& nextBlock) {
  while (nextBlock()) {
    calc_.Calculate();
    if (!view_.PostRefresh()) RefreshDisplay();
    view_.ProcessPendingEvents();
    if (replayStopRequest_ || (calc_.StopReached && settings.stopAfter)) break;
  }
}

void TMeasurementWorkflow::CalcFromStoredData() {
  // Sets replaying_ for the whole call and clears it on every exit, including an exception.
  struct Replaying {
    explicit Replaying(bool& flag) : flag_(flag) { flag_ = true; }
    ~Replaying() { flag_ = false; }
    bool& flag_;
  } replaying(replaying_);
  try {
    // A Stop pressed before the replay starts does not end it.
    replayStopRequest_ = false;
    ++generation_;
    Info("Calculating from stored data ...", InfoColour::kLime);
    const auto& app = controller_.App();
    const auto data = app->Data();
    calc_.EstablishConnections(data);
    calc_.SetLines(project::LineCountForLines(project_.Lines));
    calc_.OnTrigTypeChange = [this](engine::TAveFRFCalc&) { FRFExcTypeChanged(); };
    FRFExcTypeChanged();
    calc_.UpdateTrigType();
    lastRefresh_ = 0;
    const host::StoredRange a = data->StoredRangeA();
    const host::StoredRange b = data->StoredRangeB();
    if (calc_.TrigType == engine::kTriggered) {
      // Triggered data is cut by the host; free run reads blocks of 2 × LineCount samples, e.g.
      // 256 for 128 lines.
      app->ReplayTriggered(b.first, b.second, a.first, a.second);
      calc_.Reset(false);
      ReplayLoop([&] { return app->NextTriggeredBlock(); });
    } else {
      calc_.Reset(false);
      const auto replay = app->Replay();
      replay->Prepare(b.first, b.second, a.first, a.second, 2 * calc_.LineCount);
      ReplayLoop([&] { return replay->NextBlock(); });
    }
    replayStopRequest_ = false;
    view_.ReplayDone();
    Info("Done.", InfoColour::kLime);
    // A replay that reached the wanted averages posts the stop request just as a live test does.
    if (calc_.StopReached) NotifyStopOnXAvgs();
    // Zeroed so that the final refresh is not skipped by the 0.1 s limit.
    lastRefresh_ = 0;
    if (!view_.PostRefresh()) RefreshDisplay();
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.CalcFromStoredData");
  }
}

}  // namespace session
