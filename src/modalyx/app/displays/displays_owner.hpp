// What the Measure page's displays need of the main window. The window implements it once and
// hands it to MeasureDisplays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/app.hpp"
#include "modalyx/graphs/simple_vc.hpp"

namespace appdisplays {

// The five graphs of the Measure page.
enum class DisplayId {
  kFrf,               // live FRF display, FRFPanel
  kExcitationScope,   // "Excitation scope", DataPanel left
  kResponseScope,     // "Response scope", DataPanel right
  kInstantSpectrum,   // "Excitation INST FFT", FFTPanel left
  kAveragedSpectrum,  // "Excitation AVERAGED FFT", FFTPanel right
};
inline constexpr int kDisplayCount = 5;

// What the rows of a display's selection are, for the live grid's clicks.
enum class DisplayItems {
  kExcitations,  // excitation-name cells (row 0)
  kResponses,    // response-name cells (column 0)
  kFrfs,         // FRF cells, index nresp·(c − 2) + (r − 2)
};

// Item indexes of FRFDisplayComboBox ("Coherence", "Phase", "Real", "Imaginary"; -1 none),
// FRFScaleComboBox ("Lin", "Log", "dB scale") and FRFfreqComboBox ("Lin", "Log").
struct FrfOptions {
  int displayMode = 1;
  int amplitudeScale = 1;
  int frequencyScale = 0;
};

// AutoScaleYCheckBox and LogXAxisChkBox; the latter is shown only when logXAvailable.
struct ScopeOptions {
  bool logXAvailable = false;
  bool autoScaleY = true;
  bool logX = false;
};

class DisplaysOwner {
 public:
  virtual ~DisplaysOwner() = default;

  // Repaint the widget that shows `display`.
  virtual void Repaint(DisplayId display) = 0;
  // Repaint the live grid (its sunken cells follow the chosen display's selection).
  virtual void RepaintLiveGrid() = 0;
  // The live grid now edits the selection of `display`, whose rows are `items`.
  virtual void LiveGridEdits(graphs::TSimpleVC* display, DisplayItems items) = 0;
  // Show the FRF display options (and hide the scope/FFT options) with these items chosen.
  virtual void ShowFrfOptions(const FrfOptions& options) = 0;
  // Show the scope/FFT options (and hide the FRF display options) in this state.
  virtual void ShowScopeOptions(const ScopeOptions& options) = 0;
  // Check or clear "Auto scale y axis" without acting on it.
  virtual void ShowAutoScaleY(bool checked) = 0;
  // The setup frame's TriggerLevelEdit text, without acting on it.
  virtual void ShowTriggerLevel(const std::string& text) = 0;
  // The setup frame's PretriggerComboBox text, without acting on it.
  virtual void ShowPretrigger(const std::string& text) = 0;
  // Hand the project's pretrigger and level to the host (the workflow's SetScopeParams).
  virtual void SetScopeParams() = 0;
  // The project's saved frequency range changed on the analysis page: renew the print preview.
  virtual void SavedRangeChanged() = 0;
  // A test runs (between TestStarted and TestFinished).
  virtual bool TestRunning() const = 0;
  // "From measure" is checked (else "From stored data").
  virtual bool FromMeasure() const = 0;
  // The host application; null before the session is bound.
  virtual std::shared_ptr<host::IApp> HostApp() const = 0;
  // The host's version number (e.g. 60301 for 6.3.1).
  virtual std::int32_t HostVersionNumber() const = 0;
};

}  // namespace appdisplays
