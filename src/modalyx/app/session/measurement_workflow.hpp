// The measurement itself, as the main window runs it: starting and stopping the host's
// acquisition, feeding each new block to the FRF calculator, the bounded display refresh
// with its trigger and overload notices, the stop requests of the engine, reset, reject,
// confirm and stepping to the next test point, and the replay of stored time data.
// Plain C++: what the user sees goes through WorkflowView, which the window program draws
// with widgets and the batch program prints.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_project.hpp"

namespace session {

enum class InfoColour { kRed, kLime };
enum class BeepKind { kDefault, kWarning };

// Window message numbers of the display refresh and of the engine's stop request.
inline constexpr int kRefreshMessage = 0x401;
inline constexpr int kStopMessage = 0x402;
inline constexpr int kStopForOverload = 1;
inline constexpr int kStopForAverages = 0;

inline constexpr const char* kNoExcitationWarning = "No excitation channels are defined.";
inline constexpr const char* kNoResponseWarning = "No response channels are defined.";
inline constexpr const char* kChannelsMissingWarning =
    "Some of the channels are not available or unused.";
inline constexpr const char* kNothingToConfirm = "No averages yet: nothing to confirm.";
inline constexpr const char* kDeleteAnalysisQuestion =
    "Do you really want to delete all analysis data?";

// What the measurement shows the user; every call has a harmless default.
class WorkflowView {
 public:
  virtual ~WorkflowView() = default;
  virtual void ShowInfo(const std::string& /*text*/, InfoColour /*colour*/) {}
  virtual void ShowAverageCount(std::int32_t /*count*/) {}
  // "Averages: " + count below the FRF display.
  virtual void ShowAveragesLabel(const std::string& /*text*/) {}
  virtual void Beep(BeepKind /*kind*/) {}
  // Live grid, FRF graph and the scope and spectrum graphs.
  virtual void RedrawDisplays() {}
  virtual void InitiateDisplays() {}
  // Shows or hides the trigger level and pretrigger lines of the scopes.
  virtual void ShowTriggerLines(bool /*visible*/) {}
  // The stored-data replay lets the message loop run between blocks.
  virtual void ProcessPendingEvents() {}
  // Posts the engine's stop request (message 0x402) to be handled after the current call;
  // the window hands it back through HandleStopRequest with Generation() as it was now.
  virtual void PostStopRequest(int wparam) = 0;
  // The refresh as a window message 0x401: sent (handled before the call returns) after a
  // new block, posted between replayed blocks. A view that has no message loop answers
  // false and the workflow refreshes directly.
  virtual bool SendRefresh() { return false; }
  virtual bool PostRefresh() { return false; }
  // The checks of the measure page passed: show it before the measurement starts. `live`
  // is false for a replay of stored data (Confirm, Reset, Reject, Next are disabled).
  virtual void ShowMeasurePage(bool /*live*/) {}
  // A live test is about to run: the setup frame shows the current values and the window
  // comes to the foreground.
  virtual void TestStarting() {}
  // The replay of stored data went through to its end (or was stopped): Confirm is offered.
  virtual void ReplayDone() {}
};

// The check boxes and choices of the measure page that steer the flow.
struct WorkflowSettings {
  bool fromMeasure = true;    // "From measure" (else "From stored data")
  bool stopAfter = false;     // "Stop after" x averages
  bool autoReject = false;    // "Auto reject on overload"
  bool beepOnTrigger = true;  // "BeepOnTrigger" of the settings file
};

class TMeasurementWorkflow {
 public:
  using Clock = std::function<double()>;  // seconds, monotonic

  TMeasurementWorkflow(TController& controller, engine::TAveFRFCalc& calc,
                       project::TFRFProject& project, WorkflowView& view,
                       common::MessageService& messages, Clock clock);

  WorkflowSettings settings;
  bool importedResults = false;  // the analysis results came from a universal file

  // Entering the measure page: the checks of the page, then the live test or the replay.
  // Returns the warning shown (empty when the measurement started).
  std::string EnterMeasurePage();
  void LeaveMeasurePage();

  // Controller callbacks.
  void TestStarted();
  void GetNewData();
  void TestFinished() { testRunning_ = false; }

  // Message 0x401.
  void RefreshDisplay();
  // Calculator callbacks.
  void NotifyChanOvl();
  void NotifyStopOnXAvgs();
  // Message 0x402.
  void WMStopQuillon(int wparam);
  // Message 0x402 as posted: a request left over from an earlier measurement (another
  // generation) is dropped, so it never stops the next one.
  void HandleStopRequest(int wparam, std::uint64_t generation);
  // Counts the measurements: a new test, a replay, a reset of the averages and leaving the
  // measure page each start a new generation.
  std::uint64_t Generation() const { return generation_; }
  // The host's data-lost event.
  void DataLost();

  // Measure toolbar.
  void ResetAverages();
  void RejectLast();
  void Stop();
  // Takes the FRFs of the current point over as results; false (and said in the information
  // panel) when there is no average to take.
  bool Confirm();
  // Next exc. / Next resp.: confirm, then measure the next point; false when the button
  // is not offered (more than one excitation or response).
  bool NextExcitation();
  bool NextResponse();
  // The window's Next exc. / Next resp.: confirm and move the excitation's (or the
  // response's) point on by one; the window then passes through the empty page back to the
  // measure page. False when the button is not offered or there was nothing to confirm.
  bool StepPoint(bool excitation);

  void CalcFromStoredData();

  // Hands the project's pretrigger and trigger level to the host.
  void SetScopeParams();
  void FRFExcTypeChanged();

  bool TestRunning() const { return testRunning_; }
  // True while stored data is being replayed (the replay lets the message loop run).
  bool Replaying() const { return replaying_; }
  bool ResetPending() const { return resetPending_; }
  bool StopNoticeShown() const { return stopNoticeShown_; }
  bool MeasurePageShown() const { return measurePage_; }
  bool DataLostNotice() const { return dataLostTag_; }
  // A new span makes the data-lost notice obsolete.
  void ClearDataLostNotice() { dataLostTag_ = false; }
  const std::string& InfoText() const { return infoText_; }
  const std::string& AveragesLabel() const { return averagesLabel_; }

 private:
  void Info(const std::string& text, InfoColour colour);
  void AveragesText(std::int32_t count);
  bool ConfirmClearsImported();
  bool NextPoint(bool excitation);
  double SampleRate() const;
  void WithUpdateBracket(const std::function<void()>& body);
  void ReplayLoop(const std::function<bool()>& nextBlock);

  TController& controller_;
  engine::TAveFRFCalc& calc_;
  project::TFRFProject& project_;
  WorkflowView& view_;
  common::MessageService& messages_;
  Clock clock_;
  std::mutex displayLock_;

  bool measurePage_ = false;
  bool testRunning_ = false;
  bool resetPending_ = false;
  bool replayStopRequest_ = false;
  bool replaying_ = false;
  bool stopNoticeShown_ = false;
  bool dataLostTag_ = false;
  std::uint64_t generation_ = 0;
  double lastRefresh_ = 0;  // 0 = none
  std::string infoText_;
  std::string averagesLabel_;
};

}  // namespace session
