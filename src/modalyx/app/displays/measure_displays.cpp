/*
 * Drives the five graphs of the Measure page: two time scopes, the instant and averaged excitation
 * spectra, and the live FRF display. The constructor sets up the graphs and routes every graph
 * callback through Guarded with a place name. RefreshDisplays and LiveFRFChangeChannels copy data
 * from the calculator into the graph curves while holding calc_.Lock. They then ask the
 * DisplaysOwner to repaint. chosen_, set by GraphActivate, decides which display the live grid and
 * the option controls act on. The frequency range is shared by both spectra and the FRF display
 * and is kept in the project's FreqMin/FreqMax; the scopes' trigger lines mirror the project's
 * TriggerLevel and Pretrigger.
 */
#include "modalyx/app/displays/measure_displays.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include "common/error_report.hpp"
#include "common/number_format.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/engine/windows.hpp"

namespace appdisplays {

namespace {

// Floor for an auto-scaled scope's half-range, so an all-zero signal still gets a nonzero axis.
constexpr double kMinScopeRange = 0.00001;
constexpr double kSpectrumDecades = 1e4;  // auto-scaled spectra show max/10⁴ … max
constexpr double kRangeDecades = 1e5;     // starting range of the spectra
constexpr double kLowestFrequency = 0.0001;
// The usable span is fs / 2 / 1.28: at fs 51200 Hz that is 25600 / 1.28 = 20000 Hz.
constexpr double kSpanFactor = 1.28;
// Number of channels selected by default when a display's selection is empty.
constexpr int kFirstChannels = 4;
constexpr float kLineTolerance = 0.02f;
constexpr std::array<DisplayId, 4> kSimpleIds = {
    DisplayId::kExcitationScope, DisplayId::kResponseScope, DisplayId::kInstantSpectrum,
    DisplayId::kAveragedSpectrum};

double Magnitude(const engine::TComplex& c) {
  const double re = c.re, im = c.im;
  return std::sqrt(re * re + im * im);
}

// Keeps only the low 24 bits of the channel colour.
graphs::Color ChannelColor(const host::IChannel& channel) {
  return static_cast<graphs::Color>(channel.Color()) & 0xFFFFFF;
}

// The next curve of a graph for an entry's channel: `length` points in the channel's colour
// on the graph's channel axis, whose unit is that of the first curve's channel.
graphs::TGraphData& NextCurve(graphs::TSimpleGraph& g, int& curve, std::int32_t length,
                              const engine::TChListEntry& entry) {
  // curve is pre-incremented, so curves fill Data[1], Data[2], …; the count ends equal to the last
  // index filled, and callers keep it below their own limit.
  graphs::TGraphData& d = *g.Data[++curve];
  d.SetDataLength(length);
  d.AxisIndex = 1;
  if (entry.Channel) {
    d.Color = ChannelColor(*entry.Channel);
    if (curve == 1) g.YAxis.ChannelUnits[1] = entry.Channel->Unit();
  }
  return d;
}

// An auto-scaled spectrum shows the four decades below its largest value.
void ScaleSpectrum(graphs::TSimpleGraph& g, double peak) {
  // Example: peak 2 gives the range 0.0002 … 2.
  g.YAxis.MinVal[1] = peak / kSpectrumDecades;
  g.YAxis.MaxVal[1] = peak;
}

void Guarded(const char* place, const std::function<void()>& body) {
  common::GuardedCall(place, body);
}

}  // namespace

MeasureDisplays::MeasureDisplays(engine::TAveFRFCalc& calc, project::TFRFProject& project,
                                 DisplaysOwner& owner)
    : calc_(calc), project_(project), owner_(owner) {
  SetUpScope(excScope_, "Excitation scope", true);
  SetUpScope(respScope_, "Response scope", false);
  SetUpSpectrum(instFft_, "Excitation INST FFT");
  SetUpSpectrum(aveFft_, "Excitation AVERAGED FFT");
  for (graphs::TSimpleGraph* g : {&excScope_, &instFft_, &aveFft_})
    g->Channels = [this] { return calc_.ExcCount(); };
  respScope_.Channels = [this] { return calc_.RespCount(); };

  frf_.StoredMode = false;
  frf_.Estimator = &calc_;
  frf_.SetFRFCalc();
  frf_.XAxis.Editable = true;
  frf_.OnActivated = [this](graphs::TVisualControl&) {
    Guarded("MainForm.GraphActivate", [this] { GraphActivate(DisplayId::kFrf); });
  };
  // One handler for all three frequency axes; each change is treated as made on the Measure page.
  const auto axisChanged = [this](graphs::TXAxis& axis) {
    Guarded("MainForm.NotifyXAxisChange", [this, &axis] { NotifyXAxisChange(axis, false); });
  };
  frf_.XAxis.OnAxisChange = axisChanged;
  instFft_.XAxis.OnAxisChange = axisChanged;
  aveFft_.XAxis.OnAxisChange = axisChanged;

  for (DisplayId id : kSimpleIds) {
    SimpleGraph(id).OnActivate = [this, id](graphs::TSimpleGraph&) {
      Guarded("MainForm.GraphActivate", [this, id] { GraphActivate(id); });
    };
  }
  for (graphs::TSimpleGraph* g : {&excScope_, &respScope_}) {
    g->OnLineMoved = [this](graphs::TBLine& line) {
      Guarded("MainForm.ScopeGraphLineMoved", [this, &line] { ScopeGraphLineMoved(line); });
    };
  }
}

void MeasureDisplays::SetUpScope(graphs::TSimpleGraph& g, const char* title, bool levelLine) {
  g.TopPanel.Title = title;
  g.XAxis.Name = "t";
  g.XAxis.Units = "ms";
  g.RightPanel.Caption = "t [ms]";
  g.YAxis.Count = 1;
  g.YAxis.ChannelName[1] = "Amplitude";
  g.YAxis.ChannelDecimals[1] = 4;
  g.YAxis.LogScale = false;
  // Axis channel 0 carries the window preview: value 1 at the top, 0 in the middle.
  g.YAxis.MinVal[0] = -1;
  g.YAxis.MaxVal[0] = 1;
  // The pretrigger line is added on both scopes; the level line only on the excitation scope.
  graphs::TBVerLine& pretrigger = g.AddVerLine();
  pretrigger.Visible = false;
  pretrigger.Tolerance = kLineTolerance;
  if (levelLine) {
    graphs::TBHorLine& level = g.AddHorLine();
    level.Visible = false;
    level.Tolerance = kLineTolerance;
  }
  g.Focusable = true;
  g.AutoScaleY = true;
}

void MeasureDisplays::SetUpSpectrum(graphs::TSimpleGraph& g, const char* title) {
  g.TopPanel.Title = title;
  g.XAxis.Name = "f";
  g.XAxis.Units = "Hz";
  g.RightPanel.Caption = "f [Hz]";
  g.YAxis.Count = 1;
  g.YAxis.ChannelName[1] = "Amplitude";
  g.YAxis.ChannelDecimals[1] = 4;
  g.YAxis.LogScale = true;
  g.YAxis.Divisions = 1;
  g.Focusable = true;
  g.AutoScaleY = true;
}

graphs::TSimpleGraph* MeasureDisplays::SimpleGraphOrNull(DisplayId id) {
  switch (id) {
    case DisplayId::kExcitationScope:
      return &excScope_;
    case DisplayId::kResponseScope:
      return &respScope_;
    case DisplayId::kInstantSpectrum:
      return &instFft_;
    case DisplayId::kAveragedSpectrum:
      return &aveFft_;
    case DisplayId::kFrf:
      break;
  }
  return nullptr;
}

graphs::TSimpleGraph& MeasureDisplays::SimpleGraph(DisplayId id) {
  graphs::TSimpleGraph* g = SimpleGraphOrNull(id);
  // Callers that must accept the FRF display use SimpleGraphOrNull instead.
  if (!g) throw std::invalid_argument("The FRF display is no scope or spectrum graph");
  return *g;
}

graphs::TSimpleVC& MeasureDisplays::Selection(DisplayId id) {
  if (id == DisplayId::kFrf) return frf_;
  return SimpleGraph(id);
}

// The excitation scope and both spectra all select excitation channels.
DisplayItems MeasureDisplays::ItemsOf(DisplayId id) {
  switch (id) {
    case DisplayId::kFrf:
      return DisplayItems::kFrfs;
    case DisplayId::kResponseScope:
      return DisplayItems::kResponses;
    default:
      return DisplayItems::kExcitations;
  }
}

DisplayId MeasureDisplays::IdOf(const graphs::TSimpleVC& graph) const {
  if (&graph == &excScope_) return DisplayId::kExcitationScope;
  if (&graph == &respScope_) return DisplayId::kResponseScope;
  if (&graph == &instFft_) return DisplayId::kInstantSpectrum;
  if (&graph == &aveFft_) return DisplayId::kAveragedSpectrum;
  if (&graph == &frf_) return DisplayId::kFrf;
  throw std::invalid_argument("The graph is no display of the Measure page");
}

const std::vector<std::unique_ptr<engine::TChListEntry>>& MeasureDisplays::EntriesOf(
    DisplayId id) const {
  // Every display except the response scope, the FRF display included, gets the excitation
  // entries.
  return id == DisplayId::kResponseScope ? calc_.RespEntries : calc_.ExcEntries;
}

std::shared_ptr<host::IApp> MeasureDisplays::App() const {
  auto app = owner_.HostApp();
  if (!app) throw std::logic_error("The Measure page's displays have no host");
  return app;
}

double MeasureDisplays::SessionSampleRate() const {
  const auto app = App();
  // Live acquisition rate when "From measure" is checked, otherwise the stored data's rate.
  return owner_.FromMeasure() ? app->SampleRate() : app->Data()->SampleRate();
}

double MeasureDisplays::FrequencyLimit() const {
  if (owner_.FromMeasure()) return project_.Span;
  // Example: stored data at 51200 Hz gives nearbyint(25600 / 1.28) = 20000 Hz.
  return std::nearbyint(App()->Data()->SampleRate() / 2 / kSpanFactor);
}

void MeasureDisplays::AddChannels(graphs::TSimpleVC& graph) {
  const std::int32_t count = graph.ChannelCount();
  auto& selection = graph.SelChannels;
  // Trims the selection to SelCount (negative counts as 0) and drops indexes outside [0, count):
  // with count 3, {5, 1} and SelCount 2 leaves {1}; an empty result falls back to the first
  // channels, e.g. {0, 1, 2}.
  selection.resize(std::min<std::size_t>(std::max(graph.SelCount, 0), selection.size()));
  std::erase_if(selection, [count](std::int32_t i) { return i < 0 || i >= count; });
  graph.SelCount = static_cast<std::int32_t>(selection.size());
  if (graph.SelCount == 0)
    for (std::int32_t i = 0; i < std::min(kFirstChannels, count); ++i) graph.AddChannelByIndex(i);
}

void MeasureDisplays::InitialYRange(DisplayId id) {
  graphs::TSimpleGraph& g = SimpleGraph(id);
  const auto& entries = EntriesOf(id);
  double& min = g.YAxis.MinVal[1];
  double& max = g.YAxis.MaxVal[1];
  // Linear axes start at ±100 and only widen to the channels' ranges; if no selected channel is
  // usable, a log axis keeps these values as well.
  min = -100;
  max = 100;
  bool logSet = false;
  for (std::int32_t s = 0; s < g.SelCount; ++s) {
    const auto index = static_cast<std::size_t>(g.SelChannels[s]);
    if (index >= entries.size() || !entries[index]->Channel) continue;
    const host::IChannel& channel = *entries[index]->Channel;
    if (g.YAxis.LogScale) {
      max = logSet ? std::max(max, std::abs(channel.RangeMax())) : std::abs(channel.RangeMax());
      logSet = true;
    } else {
      min = std::min(min, channel.RangeMin());
      max = std::max(max, channel.RangeMax());
    }
  }
  // Log axes span five decades below the largest |RangeMax|: RangeMax 10 gives 0.0001 … 10.
  if (logSet) min = max / kRangeDecades;
}

void MeasureDisplays::InitiateDisplays() {
  const double fs = SessionSampleRate();
  frf_.SampleRate = static_cast<float>(fs);
  frf_.RangeMax = std::nearbyint(fs / 2 / kSpanFactor);
  AddChannels(frf_);
  frf_.Initiate();
  for (DisplayId id : kSimpleIds) {
    AddChannels(SimpleGraph(id));
    InitialYRange(id);
  }
}

void MeasureDisplays::InitXAxis() {
  const double fs = SessionSampleRate();
  // -1 marks an unset limit; the defaults give 0 … fs / 2 / 1.28.
  const double max = project_.FreqMax != -1 ? project_.FreqMax : fs / kSpanFactor / 2;
  const double min = project_.FreqMin != -1 ? project_.FreqMin : 0;
  for (graphs::TXAxis* axis : {&instFft_.XAxis, &aveFft_.XAxis, &frf_.XAxis}) {
    axis->Min = min;
    axis->Max = max;
  }
  // The scope shows one block of 2 · LineCount samples in milliseconds: fs 25600 and LineCount
  // 1600 give 3200 samples, 125 ms.
  const double blockMs = std::nearbyint(1000 / fs * 2 * calc_.LineCount);
  for (graphs::TSimpleGraph* g : {&excScope_, &respScope_}) {
    g->XAxis.Min = 0;
    g->XAxis.Max = blockMs;
  }
  owner_.Repaint(DisplayId::kFrf);
  RepaintSimpleGraphs();
}

// A negative minimum becomes 0.0001 Hz and a maximum above FrequencyLimit is cut to it; the
// clamped values go back into the axis and the project before either branch.
void MeasureDisplays::NotifyXAxisChange(graphs::TXAxis& axis, bool onAnalysisPage) {
  double min = axis.Min, max = axis.Max;
  if (min < 0) min = kLowestFrequency;
  const double limit = FrequencyLimit();
  if (max > limit) max = limit;
  axis.Min = min;
  axis.Max = max;
  project_.FreqMin = static_cast<float>(min);
  project_.FreqMax = static_cast<float>(max);
  if (onAnalysisPage) {
    // On the analysis page only the saved range changes; the Measure page's axes stay as they
    // were.
    owner_.SavedRangeChanged();
    return;
  }
  for (graphs::TXAxis* a : {&instFft_.XAxis, &aveFft_.XAxis, &frf_.XAxis}) {
    a->Min = min;
    a->Max = max;
  }
  owner_.Repaint(DisplayId::kInstantSpectrum);
  owner_.Repaint(DisplayId::kAveragedSpectrum);
  owner_.Repaint(DisplayId::kFrf);
}

// Goes through NotifyXAxisChange so the span is clamped and copied to the averaged spectrum and
// FRF axes.
void MeasureDisplays::SpanAxisChanged(std::int32_t span) {
  instFft_.XAxis.Min = 0;
  instFft_.XAxis.Max = span;
  NotifyXAxisChange(instFft_.XAxis, false);
}

void MeasureDisplays::SetScopeTimeAxis(double maxMs) {
  excScope_.XAxis.Max = maxMs;
  respScope_.XAxis.Max = maxMs;
  owner_.Repaint(DisplayId::kExcitationScope);
  owner_.Repaint(DisplayId::kResponseScope);
}

void MeasureDisplays::GraphActivate(DisplayId id) {
  chosen_ = id;
  anyChosen_ = true;
  // Only graphs whose Active flag changed are repainted here; the chosen one is repainted once at
  // the end.
  for (DisplayId other : kSimpleIds) {
    graphs::TSimpleGraph& g = SimpleGraph(other);
    const bool active = other == id;
    if (g.Active != active) {
      g.Active = active;
      if (other != id) owner_.Repaint(other);
    }
  }
  const bool frfActive = id == DisplayId::kFrf;
  if (frf_.Activated != frfActive) {
    frf_.Activated = frfActive;
    if (!frfActive) owner_.Repaint(DisplayId::kFrf);
  }
  owner_.LiveGridEdits(&Selection(id), ItemsOf(id));
  if (frfActive) {
    owner_.ShowFrfOptions(CurrentFrfOptions());
  } else {
    const graphs::TSimpleGraph& g = SimpleGraph(id);
    const bool spectrum = id == DisplayId::kInstantSpectrum || id == DisplayId::kAveragedSpectrum;
    // The log-x option is offered only for the two spectra.
    owner_.ShowScopeOptions({spectrum, g.AutoScaleY, g.XAxis.LogScale});
  }
  owner_.Repaint(id);
}

// Before any display has been activated, the FRF display is chosen.
void MeasureDisplays::ShowChosenDisplay() { GraphActivate(anyChosen_ ? chosen_ : DisplayId::kFrf); }

void MeasureDisplays::LiveFRFChangeChannels() {
  // Nothing is refilled or repainted while a test runs.
  if (owner_.TestRunning()) return;
  owner_.RepaintLiveGrid();
  if (chosen_ != DisplayId::kFrf && calc_.Connected && !TimeCopyEmpty()) {
    const double fs = App()->Data()->SampleRate();
    // The sample rate is read before the lock is taken; FillGraph reads calculator buffers and
    // needs the lock.
    std::lock_guard lock(calc_.Lock);
    FillGraph(chosen_, fs);
  }
  owner_.Repaint(chosen_);
}

bool MeasureDisplays::TimeCopyEmpty() const {
  // Only the first excitation entry's time copy is checked.
  return calc_.ExcEntries.empty() || calc_.ExcEntries.front()->FFT == nullptr ||
         calc_.ExcEntries.front()->FFT->TimeData.empty();
}

void MeasureDisplays::ClearCurves() {
  for (DisplayId id : kSimpleIds) SimpleGraph(id).CurveCount = 0;
}

void MeasureDisplays::RepaintSimpleGraphs() {
  for (DisplayId id : kSimpleIds) owner_.Repaint(id);
}

void MeasureDisplays::RefreshDisplays() {
  owner_.Repaint(DisplayId::kFrf);
  if (TimeCopyEmpty()) {
    ClearCurves();
    RepaintSimpleGraphs();
    return;
  }
  // Without a connection the simple graphs keep whatever curves they already show.
  if (!calc_.Connected) return;
  const double fs = App()->Data()->SampleRate();
  {
    std::lock_guard lock(calc_.Lock);
    // All four graphs are filled under one lock hold; repainting waits until it is released.
    for (DisplayId id : kSimpleIds) FillGraph(id, fs);
  }
  RepaintSimpleGraphs();
}

void MeasureDisplays::FillGraph(DisplayId id, double fs) {
  switch (id) {
    case DisplayId::kExcitationScope:
    case DisplayId::kResponseScope:
      FillScope(id, fs);
      break;
    case DisplayId::kInstantSpectrum:
      FillInstantSpectrum(fs);
      break;
    case DisplayId::kAveragedSpectrum:
      FillAveragedSpectrum(fs);
      break;
    case DisplayId::kFrf:
      break;
  }
}

void MeasureDisplays::FillScope(DisplayId id, double fs) {
  graphs::TSimpleGraph& g = SimpleGraph(id);
  const auto& entries = EntriesOf(id);
  // A negative LineCount gives no samples; each curve is cut to one block of 2 · LineCount
  // samples.
  const std::size_t most = 2 * static_cast<std::size_t>(std::max(0, calc_.LineCount));
  const double dt = 1000 / fs;
  // Curves fill indexes up to Data.size() - 2, so the window preview at curve + 1 always has a
  // slot.
  const int lastCurve = static_cast<int>(g.Data.size()) - 2;  // one left for the preview
  double peak = 0;
  int curve = 0;
  for (std::int32_t s = 0; s < g.SelCount && curve < lastCurve; ++s) {
    const auto index = static_cast<std::size_t>(g.SelChannels[s]);
    if (index >= entries.size() || !entries[index]->FFT) continue;
    const engine::TChListEntry& entry = *entries[index];
    const std::vector<float>& time = entry.FFT->TimeData;
    const auto count = static_cast<std::int32_t>(std::min(time.size(), most));
    graphs::TGraphData& d = NextCurve(g, curve, count, entry);
    float* x = d.XValues.data();
    float* y = d.YValues.data();
    const float* v = time.data();
    float local = 0;
    for (std::int32_t j = 0; j < count; ++j) {
      x[j] = static_cast<float>(dt * j);
      y[j] = v[j];
      // The peak is the largest absolute sample, so the auto-scaled axis is symmetric, e.g. peak
      // 0.3 gives -0.3 … 0.3.
      local = std::max(local, std::abs(v[j]));
    }
    peak = std::max(peak, static_cast<double>(local));
  }
  g.CurveCount = curve;
  if (g.AutoScaleY) {
    const double range = std::max(peak, kMinScopeRange);
    g.YAxis.MinVal[1] = -range;
    g.YAxis.MaxVal[1] = range;
    // The level line's position is relative to the axis, so it is placed again after every
    // rescale.
    if (id == DisplayId::kExcitationScope) PlaceLevelLine();
  }
  const auto& items = calc_.FFTItems;
  if (id == DisplayId::kExcitationScope) {
    // The excitation scope previews the window of FFTItems[0], the response scope that of
    // FFTItems[1].
    FillPreview(g, excPreview_, items.empty() ? nullptr : items[0], true, fs, curve + 1);
  } else {
    FillPreview(g, respPreview_, items.size() < 2 ? nullptr : items[1], false, fs, curve + 1);
  }
}

void MeasureDisplays::FillPreview(graphs::TSimpleGraph& g, Preview& cache,
                                  const engine::TRealFFT* item, bool scaleParam, double fs,
                                  int curve) {
  if (item == nullptr || curve >= static_cast<int>(g.Data.size())) return;
  // The excitation window parameter is a percentage turned into preview points (50 gives half of
  // kPreviewPoints); the response one is used as is.
  std::int32_t param =
      scaleParam
          ? static_cast<std::int32_t>(std::nearbyint(item->WindowParam / 100.0 * kPreviewPoints))
          : item->WindowParam;
  // The transform takes a decay window without an end value as ending at 1 %.
  if (item->WindowType == engine::kExponentDown && param <= 0) param = 1;
  // The window is computed again only when its type or parameter differs from the cached one.
  if (cache.type != item->WindowType || cache.param != param) {
    engine::FillWindow(cache.values.data(), kPreviewPoints, item->WindowType, param);
    cache.type = item->WindowType;
    cache.param = param;
  }
  graphs::TGraphData& d = *g.Data[curve];
  d.SetDataLength(kPreviewPoints);
  d.Color = kPreviewColor;
  d.AxisIndex = 0;
  // The preview spans the same block length as the scope, spread over kPreviewPoints points.
  const double step = 1000 / fs * 2 * calc_.LineCount / kPreviewPoints;
  for (int i = 0; i < kPreviewPoints; ++i) {
    d.XValues[i] = static_cast<float>(step * i);
    d.YValues[i] = cache.values[i];
  }
  // CurveCount now includes the preview curve.
  g.CurveCount = curve;
}

void MeasureDisplays::FillInstantSpectrum(double fs) {
  graphs::TSimpleGraph& g = instFft_;
  if (calc_.AvgCount == 0) {
    g.CurveCount = 0;
    return;
  }
  const std::int32_t n = calc_.LineCount;
  // Bins 0 … n - 2 are shown, df = fs / 2 / n apart: fs 51200 and n 1600 give 16 Hz steps.
  const std::int32_t points = n - 1;
  const double df = fs / 2 / n;
  const int lastCurve = static_cast<int>(g.Data.size()) - 1;
  double peak = 0;
  int curve = 0;
  for (std::int32_t s = 0; s < g.SelCount && curve < lastCurve && points > 0; ++s) {
    const auto index = static_cast<std::size_t>(g.SelChannels[s]);
    if (index >= calc_.ExcEntries.size()) continue;
    const engine::TChListEntry& entry = *calc_.ExcEntries[index];
    if (!entry.FFT || !entry.FFT->ComplexBuffer || entry.FFT->BufLength < n) continue;
    const engine::TComplex* spectrum = entry.FFT->ComplexBuffer;
    graphs::TGraphData& d = NextCurve(g, curve, points, entry);
    float* x = d.XValues.data();
    float* y = d.YValues.data();
    x[0] = 0;
    // The DC bin is divided by 2n, the other bins by n.
    y[0] = static_cast<float>(Magnitude(spectrum[0]) / n / 2);
    double local = y[0];
    for (std::int32_t k = 1; k < points; ++k) {
      x[k] = static_cast<float>(df * k);
      const double v = Magnitude(spectrum[k]) / n;
      y[k] = static_cast<float>(v);
      local = std::max(local, v);
    }
    peak = std::max(peak, local);
  }
  g.CurveCount = curve;
  // Auto-scaling applies only in free run; in triggered modes the y range is left as it was.
  if (calc_.TrigType == engine::kFreeRun && g.AutoScaleY) ScaleSpectrum(g, peak);
}

void MeasureDisplays::FillAveragedSpectrum(double fs) {
  graphs::TSimpleGraph& g = aveFft_;
  // Unlike the instant spectrum, no averages leave the previous curves in place.
  if (calc_.AvgCount <= 0) return;
  const std::int32_t n = calc_.LineCount;
  const double df = fs / 2 / n;
  const double averages = calc_.AvgCount;
  const int lastCurve = static_cast<int>(g.Data.size()) - 1;
  double peak = 0;
  int curve = 0;
  for (std::int32_t s = 0; s < g.SelCount && curve < lastCurve && n > 0; ++s) {
    const auto index = static_cast<std::size_t>(g.SelChannels[s]);
    if (index >= calc_.ExcEntries.size() || index >= calc_.ExcSpectra.size() ||
        index >= calc_.ExcSpectra[index].size())
      continue;
    // Uses the diagonal element [index][index], the channel's own averaged spectrum.
    const engine::TAveragedItem& gxx = *calc_.ExcSpectra[index][index];
    if (!gxx.ComplexBuffer || gxx.BufLength < n) continue;
    graphs::TGraphData& d = NextCurve(g, curve, n, *calc_.ExcEntries[index]);
    float* x = d.XValues.data();
    float* y = d.YValues.data();
    const engine::TComplex* values = gxx.ComplexBuffer;
    double local = 0;
    for (std::int32_t k = 0; k < n; ++k) {
      x[k] = static_cast<float>(df * k);
      // Real part divided by the average count, negative values clamped to 0, then the square root
      // divided by n.
      const double v = std::sqrt(std::max(0.0, values[k].re / averages)) / n;
      y[k] = static_cast<float>(v);
      local = std::max(local, v);
    }
    peak = std::max(peak, local);
  }
  g.CurveCount = curve;
  if (g.AutoScaleY) ScaleSpectrum(g, peak);
}

void MeasureDisplays::PlaceLevelLine() {
  const double max = excScope_.YAxis.MaxVal[1];
  const double min = excScope_.YAxis.MinVal[1];
  // 0 is the top (max) and 1 the bottom (min): max 1, min -1 and level 0.5 give (0.5 - 1) / (-2) =
  // 0.25; equal limits give 0.
  const double position =
      max == min ? 0.0 : std::clamp((project_.TriggerLevel - max) / (min - max), 0.0, 1.0);
  LevelLine().Position = static_cast<float>(position);
}

void MeasureDisplays::PlaceTriggerLines() {
  PlaceLevelLine();
  // Both scopes' pretrigger lines share one position clamped to 0 … 1.
  const float p = std::clamp(project_.Pretrigger, 0.0f, 1.0f);
  ExcitationPretriggerLine().Position = p;
  ResponsePretriggerLine().Position = p;
}

void MeasureDisplays::SetScopeParamsAndScope() {
  PlaceTriggerLines();
  owner_.SetScopeParams();
  owner_.Repaint(DisplayId::kExcitationScope);
  owner_.Repaint(DisplayId::kResponseScope);
}

void MeasureDisplays::ShowTriggerLines(bool triggered) {
  ExcitationPretriggerLine().Visible = triggered;
  ResponsePretriggerLine().Visible = triggered;
  LevelLine().Visible = triggered;
  // When shown, the lines are synced with the project and the auto-scale box with the excitation
  // scope.
  if (triggered) {
    owner_.ShowAutoScaleY(excScope_.AutoScaleY);
    PlaceTriggerLines();
  }
  owner_.Repaint(DisplayId::kExcitationScope);
  owner_.Repaint(DisplayId::kResponseScope);
}

template <class Body>
void MeasureDisplays::WithUpdateBracket(Body&& body) {
  const auto app = owner_.HostApp();
  const std::shared_ptr<host::IData> data =
      app && owner_.HostVersionNumber() > session::kTriggerBracketVersion ? app->Data() : nullptr;
  if (data) data->BeginUpdate();
  try {
    body();
  } catch (...) {
    if (data) data->EndUpdate();
    throw;
  }
  if (data) data->EndUpdate();
}

void MeasureDisplays::ScopeGraphLineMoved(graphs::TBLine& line) {
  // A pretrigger line dragged on either scope moves both.
  const bool pretrigger =
      &line == &ExcitationPretriggerLine() || &line == &ResponsePretriggerLine();
  if (!pretrigger && &line != &LevelLine())
    throw std::invalid_argument("The moved line is no trigger line of the scopes");
  WithUpdateBracket([&] {
    if (pretrigger) {
      ExcitationPretriggerLine().Position = line.Position;
      ResponsePretriggerLine().Position = line.Position;
      // Rounded to 0.001 and shown in percent: 0.23456 becomes 0.235, shown as 23.5.
      const double p = std::nearbyint(line.Position * 1000.0) / 1000;
      project_.Pretrigger = static_cast<float>(p);
      owner_.ShowPretrigger(common::FormatGeneral(p * 100, 4));
    } else {
      const double max = excScope_.YAxis.MaxVal[1];
      const double min = excScope_.YAxis.MinVal[1];
      // Inverse of PlaceLevelLine: position 0.25 with max 1 and min -1 gives 0.5.
      const double level = max - line.Position * (max - min);
      project_.TriggerLevel = static_cast<float>(level);
      owner_.ShowTriggerLevel(common::FormatGeneral(level, 5));
    }
    // Runs inside the bracket, so the host sees the new level or pretrigger within the same
    // update.
    owner_.SetScopeParams();
  });
  owner_.Repaint(DisplayId::kExcitationScope);
  owner_.Repaint(DisplayId::kResponseScope);
}

void MeasureDisplays::SetFrfDisplayMode(int index) {
  if (index < graphs::kShowCoherence || index > graphs::kShowImaginary)
    throw std::out_of_range("FRF display: no display mode " + std::to_string(index));
  frf_.DisplayMode = static_cast<std::uint8_t>(index);
  if (!owner_.TestRunning()) owner_.Repaint(DisplayId::kFrf);
}

void MeasureDisplays::SetFrfAmplitudeScale(int index) {
  if (index < 0 || index > 2)
    throw std::out_of_range("FRF display: no amplitude scale " + std::to_string(index));
  frf_.AmpScale = static_cast<std::uint8_t>(index);
  // The y axis is set up for the new scale before it is auto-scaled.
  frf_.SetupYAxis();
  frf_.AutoScaleY();
  if (!owner_.TestRunning()) owner_.Repaint(DisplayId::kFrf);
}

void MeasureDisplays::SetFrfFrequencyScale(int index) {
  if (index < 0 || index > 1)
    throw std::out_of_range("FRF display: no frequency scale " + std::to_string(index));
  frf_.SetXAxisLog(index == 1);
  if (!owner_.TestRunning()) owner_.Repaint(DisplayId::kFrf);
}

FrfOptions MeasureDisplays::CurrentFrfOptions() const {
  // A display mode past kShowImaginary is reported as -1, so no combo item is selected.
  return {frf_.DisplayMode <= graphs::kShowImaginary ? frf_.DisplayMode : -1, frf_.AmpScale,
          frf_.XAxis.LogScale ? 1 : 0};
}

void MeasureDisplays::SetAutoScaleY(bool on) {
  // Has no effect while the FRF display is chosen.
  graphs::TSimpleGraph* g = SimpleGraphOrNull(chosen_);
  if (!g) return;
  g->AutoScaleY = on;
  // During a test the flag is stored but the graph is not refilled or repainted.
  if (owner_.TestRunning()) return;
  if (calc_.Connected && !TimeCopyEmpty()) {
    const double fs = App()->Data()->SampleRate();
    std::lock_guard lock(calc_.Lock);
    FillGraph(chosen_, fs);
  }
  owner_.Repaint(chosen_);
}

void MeasureDisplays::SetLogXAxis(bool on) {
  // Only the spectra offer a log x axis; for other displays the call does nothing.
  if (chosen_ != DisplayId::kInstantSpectrum && chosen_ != DisplayId::kAveragedSpectrum) return;
  SimpleGraph(chosen_).XAxis.LogScale = on;
  if (!owner_.TestRunning()) owner_.Repaint(chosen_);
}

void MeasureDisplays::WriteDisplaySettings(common::Stream& stream) {
  // The order FRF, then kSimpleIds, must match the order of `all` in ReadDisplaySettings.
  frf_.WriteToStream(stream);
  for (DisplayId id : kSimpleIds) SimpleGraph(id).WriteToStream(stream);
}

// Selections, auto-scale flags and the FRF display's mode, scale, log axis and amplitude minimum
// are saved first; if reading fails, only these are put back and the exception is passed on.
void MeasureDisplays::ReadDisplaySettings(common::Stream& stream) {
  struct Kept {
    std::vector<std::int32_t> selection;
    std::int32_t count;
  };
  std::array<Kept, kDisplayCount> kept;
  std::array<bool, kDisplayCount> autoScale{};
  std::array<graphs::TSimpleVC*, kDisplayCount> all = {&frf_, &excScope_, &respScope_, &instFft_,
                                                       &aveFft_};
  for (int i = 0; i < kDisplayCount; ++i) kept[i] = {all[i]->SelChannels, all[i]->SelCount};
  // all[0] is the FRF display; entries 1 to 4 are the four TSimpleGraph members.
  for (int i = 1; i < kDisplayCount; ++i)
    autoScale[i] = static_cast<graphs::TSimpleGraph*>(all[i])->AutoScaleY;
  const std::uint8_t displayMode = frf_.DisplayMode, ampScale = frf_.AmpScale;
  const bool logX = frf_.XAxis.LogScale;
  const double ampMin = frf_.AmpAxis.MinVal[1];
  try {
    for (graphs::TSimpleVC* g : all) g->ReadFromStream(stream);
  } catch (...) {
    for (int i = 0; i < kDisplayCount; ++i) {
      all[i]->SelChannels = std::move(kept[i].selection);
      all[i]->SelCount = kept[i].count;
    }
    for (int i = 1; i < kDisplayCount; ++i)
      static_cast<graphs::TSimpleGraph*>(all[i])->AutoScaleY = autoScale[i];
    frf_.DisplayMode = displayMode;
    frf_.AmpScale = ampScale;
    frf_.XAxis.LogScale = logX;
    frf_.AmpAxis.MinVal[1] = ampMin;
    throw;
  }
}

}  // namespace appdisplays
