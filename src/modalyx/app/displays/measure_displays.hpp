// The displays of the Measure page without widgets: the two scopes, the instantaneous and
// the averaged excitation spectrum and the live FRF display, their set-up, the curves of a
// display refresh, the trigger lines, the display options and their stored settings.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/stream.hpp"
#include "modalyx/app/displays/displays_owner.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/graphs/simple_graph.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appdisplays {

inline constexpr int kPreviewPoints = 200;
inline constexpr graphs::Color kPreviewColor = 0xC0C0C0;

class MeasureDisplays {
 public:
  // Builds the five graphs and installs their callbacks (activation, trigger-line drags,
  // frequency-axis edits). The calculator, project and owner must outlive the displays.
  MeasureDisplays(engine::TAveFRFCalc& calc, project::TFRFProject& project, DisplaysOwner& owner);
  MeasureDisplays(const MeasureDisplays&) = delete;
  MeasureDisplays& operator=(const MeasureDisplays&) = delete;

  graphs::TFRFGraph& FrfGraph() { return frf_; }
  graphs::TSimpleGraph& ExcitationScope() { return excScope_; }
  graphs::TSimpleGraph& ResponseScope() { return respScope_; }
  graphs::TSimpleGraph& InstantSpectrum() { return instFft_; }
  graphs::TSimpleGraph& AveragedSpectrum() { return aveFft_; }
  // The four scope/FFT graphs; throws std::invalid_argument for the FRF display.
  graphs::TSimpleGraph& SimpleGraph(DisplayId id);
  graphs::TSimpleVC& Selection(DisplayId id);
  static DisplayItems ItemsOf(DisplayId id);

  // Trigger lines: the pretrigger line of each scope, the level line of the excitation scope.
  graphs::TBVerLine& ExcitationPretriggerLine() { return *excScope_.VerLines.front(); }
  graphs::TBVerLine& ResponsePretriggerLine() { return *respScope_.VerLines.front(); }
  graphs::TBHorLine& LevelLine() { return *excScope_.HorLines.front(); }

  // Sample rate and frequency maximum of the FRF display, the channels every graph shows
  // and their starting y ranges.
  void InitiateDisplays();
  // Frequency axes from the project's saved range (or the whole span), time axes of a block.
  void InitXAxis();
  // Drops shown indices beyond the graph's list; with none left, shows the first min(4, count).
  void AddChannels(graphs::TSimpleVC& graph);
  // A frequency axis was changed by the user: clamped to 0.0001 … span; on the analysis page
  // only saved in the project, elsewhere given to both spectra and the FRF display as well.
  void NotifyXAxisChange(graphs::TXAxis& axis, bool onAnalysisPage);
  // The live grid now edits `id`; only it keeps the active mark; its option panel is shown.
  void GraphActivate(DisplayId id);
  // The chosen display again (the FRF display when none was chosen yet).
  void ShowChosenDisplay();
  DisplayId Chosen() const { return chosen_; }
  // The live grid changed the chosen display's selection.
  void LiveFRFChangeChannels();

  // The display refresh: the FRF display is repainted, the scope and spectrum curves are
  // taken from the calculator and their graphs repainted.
  void RefreshDisplays();

  // Places the level and pretrigger lines from the project, then hands the trigger to the
  // host.
  void SetScopeParamsAndScope();
  // The user dragged a trigger line: the project's level or pretrigger follows it, the setup
  // frame shows it and the host gets the trigger. Throws std::invalid_argument for a line
  // that is no trigger line.
  void ScopeGraphLineMoved(graphs::TBLine& line);
  // Shows (triggered) or hides the trigger lines; shown lines are placed from the project
  // and the auto-scale check box follows the excitation scope.
  void ShowTriggerLines(bool triggered);

  // A span taken from SpanComboBox: the instantaneous spectrum shows 0 … span, passed on
  // through NotifyXAxisChange.
  void SpanAxisChanged(std::int32_t span);
  // New time-axis maximum of both scopes, in ms.
  void SetScopeTimeAxis(double maxMs);

  // Display options. The FRF ones take the combo-box item index and throw
  // std::out_of_range (changing nothing) for any other.
  void SetFrfDisplayMode(int index);
  void SetFrfAmplitudeScale(int index);
  void SetFrfFrequencyScale(int index);
  FrfOptions CurrentFrfOptions() const;
  // Auto scale and logarithmic x axis of the chosen scope/FFT graph (log x only on the
  // spectra); nothing while the FRF display is chosen.
  void SetAutoScaleY(bool on);
  void SetLogXAxis(bool on);

  // The five graphs' settings in the order of the project file's display section: FRF
  // display, excitation scope, response scope, excitation FFT, averaged excitation FFT.
  void WriteDisplaySettings(common::Stream& stream);
  // Raises common::StreamError on a damaged section and leaves every graph as it was.
  void ReadDisplaySettings(common::Stream& stream);

 private:
  struct Preview {
    std::int32_t type = -1, param = -1;
    std::array<float, kPreviewPoints> values{};
  };

  void SetUpScope(graphs::TSimpleGraph& g, const char* title, bool levelLine);
  void SetUpSpectrum(graphs::TSimpleGraph& g, const char* title);
  graphs::TSimpleGraph* SimpleGraphOrNull(DisplayId id);
  DisplayId IdOf(const graphs::TSimpleVC& graph) const;
  const std::vector<std::unique_ptr<engine::TChListEntry>>& EntriesOf(DisplayId id) const;
  std::shared_ptr<host::IApp> App() const;
  // IApp.SampleRate measuring live, IData.SampleRate from stored data.
  double SessionSampleRate() const;
  double FrequencyLimit() const;
  void InitialYRange(DisplayId id);
  void PlaceTriggerLines();
  void PlaceLevelLine();
  bool TimeCopyEmpty() const;
  void ClearCurves();
  // Curves of one scope/FFT graph from the calculator (fs = IData.SampleRate).
  void FillGraph(DisplayId id, double fs);
  void FillScope(DisplayId id, double fs);
  void FillInstantSpectrum(double fs);
  void FillAveragedSpectrum(double fs);
  void FillPreview(graphs::TSimpleGraph& g, Preview& cache, const engine::TRealFFT* item,
                   bool scaleParam, double fs, int curve);
  void RepaintSimpleGraphs();
  template <class Body>
  void WithUpdateBracket(Body&& body);

  engine::TAveFRFCalc& calc_;
  project::TFRFProject& project_;
  DisplaysOwner& owner_;
  graphs::TFRFGraph frf_;
  graphs::TSimpleGraph excScope_, respScope_, instFft_, aveFft_;
  DisplayId chosen_ = DisplayId::kFrf;
  bool anyChosen_ = false;
  Preview excPreview_, respPreview_;
};

}  // namespace appdisplays
