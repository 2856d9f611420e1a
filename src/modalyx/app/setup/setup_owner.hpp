// What the setup logic needs from the main window: the page it shows, the running test, and
// the displays and panels that live there. The main window implements it once and hands it
// to TFRFSetupFrame and MeasureSetup.
#pragma once

namespace appsetup {

class SetupOwner {
 public:
  virtual ~SetupOwner() = default;

  // True while the Measure page is the current page.
  virtual bool MeasurePageShown() const = 0;
  // Stop and start the live test around a span or lines change on the Measure page.
  virtual void StopTest() = 0;
  virtual void StartTest() = 0;
  // A frame parameter reached the engine or the project: restart the averaging (Reset
  // keeping the stream position) when the Measure page is shown with "From measure".
  virtual void ParameterApplied() = 0;
  // Pretrigger or trigger level changed: move the scopes' lines and hand the trigger to the
  // host (SetScopeParamsAndScope).
  virtual void TriggerChanged() = 0;
  // The calculation type changed (the calculator already has it): resize the data panel.
  virtual void TrigTypeChanged(bool triggered) = 0;
  // "Stop after" or "Auto reject on overload" was toggled; the frame's StopAfterChecked and
  // AutoRejectChecked hold the new state.
  virtual void StopOptionsChanged() = 0;
  // A new span typed or chosen in SpanComboBox: the instantaneous spectrum's frequency axis
  // becomes 0 … span and goes through NotifyXAxisChange.
  virtual void SpanAxisChanged(int span) = 0;
  // New time-axis maximum of both scope graphs, in ms.
  virtual void ScopeTimeAxisChanged(double maxMs) = 0;
  // Clear the information panel's tag (the data-lost notice).
  virtual void ClearInfoTag() = 0;
  // Stored analysis results no longer match the acquisition: offer deleting them
  // (ClearAnalysis, which asks the user).
  virtual void OfferClearAnalysis() = 0;
};

}  // namespace appsetup
