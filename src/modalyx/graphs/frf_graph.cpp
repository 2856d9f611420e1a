/*
 * Draws a frequency response as two stacked plots that share one frequency axis. The lower plot
 * shows magnitude, on a linear, log or dB scale set by AmpScale. The upper plot shows coherence,
 * phase, real, imaginary or a mode indicator, set by DisplayMode. Data come from a live source or
 * from a project's stored results, and are copied into flat per-slot float stores. Each paint
 * fills the stores, lays out, draws the curves and records their points in LowerPos/UpperPos.
 * Mouse moves then search those points to move the XOR cursor, and clicks toggle markers, select a
 * line, zoom or auto-scale.
 */
#include "modalyx/graphs/frf_graph.hpp"

#include <algorithm>
#include <cmath>

#include "common/curve_colors.hpp"
#include "common/error_report.hpp"
#include "common/number_format.hpp"
#include "common/section_markers.hpp"
#include "modalyx/graphs/frf_calc.hpp"

namespace graphs {

namespace {
constexpr double kRadToDeg = 57.295779513082320877;
// ReadFromStream sets MinVal to this value, which tells Initiate to auto-scale the amplitude axis.
constexpr double kAutoScaleMarker = -9999;
const FontSpec kCursorFont{"Arial", -9, false};  // Arial 7 pt
}  // namespace

// Each store holds kSlots·kMaxLines floats, so changing the line count or the selection never
// reallocates curve data.
TFRFGraph::TFRFGraph()
    : amp_(new float[static_cast<std::size_t>(kSlots) * kMaxLines]),
      sec_(new float[static_cast<std::size_t>(kSlots) * kMaxLines]) {
  YAxes.Members = {&AmpAxis, &SecAxis};
  for (TXYTicks* g : {&LowerGrid, &UpperGrid}) {
    g->XDivisions = 4;
    g->YDivisions = 4;
  }
  AmpAxis.MinVal[1] = 0.001;
  AmpAxis.MaxVal[1] = 1;
  AmpAxis.ChannelName[1] = "Transfer curve";
  AmpAxis.ChannelDecimals[1] = 3;
  SecAxis.ChannelDecimals[1] = 3;
  for (TMultiYAxis* a : {&AmpAxis, &SecAxis}) a->BackColor = kBlack;
  EditIcon = &TopPanel.AddIcon(PictureId::kEdit);
  ZoomIcon = &TopPanel.AddIcon(PictureId::kZoom);
  EditIcon->Pressed = true;
  TopPanel.OnIconClick = [this](TTopPanel&, int index) { ZoomClicked(index); };
  RightPanel.OnZoom = [this](TRightPanel&, MouseButton, float factor) { IconClicked(factor); };
  MaxSelected = 8;
  // The channel count is read from the live source on each call, not stored.
  Channels = [this] { return Live() ? Live()->ChannelCount() : 0; };
  xPixels_.resize(Lines);
  polyline_.resize(Lines + 4);
  TopPanel.Title.clear();
}

TFRFGraph::~TFRFGraph() = default;

FrfLiveSource* TFRFGraph::Live() const {
  // Live() pushes the current Estimator into FRFCalc on every call, so assigning Estimator later
  // takes effect at the next access.
  if (FRFCalc) FRFCalc->Estimator = Estimator;
  return LiveSource;
}

void TFRFGraph::SetFRFCalc() {
  // In stored mode no TFRFCalc is created, and LiveSource stays as the caller set it.
  if (!StoredMode) {
    FRFCalc = std::make_unique<TFRFCalc>();
    FRFCalc->Estimator = Estimator;
    LiveSource = FRFCalc.get();
  }
  SetLines(256);
}

int TFRFGraph::CurveCount() const {
  // The shown curve count is capped by SelCount, by the slot count and by what the source offers.
  // In stored mode that is the index span: FirstIndex 0 and LastIndex 2 allow 3 curves. In live
  // mode it is the number of selected channels.
  int n = std::min(SelCount, kSlots);
  if (StoredMode)
    n = std::min(n, LastIndex - FirstIndex + 1);
  else
    n = std::min(n, static_cast<int>(SelChannels.size()));
  return std::max(0, n);
}

double TFRFGraph::LineFrequency(int j) const {
  return static_cast<double>(j) / Lines * SampleRate / 2;
}

Color TFRFGraph::CurveColor(int curve) const {
  // Stored curves take palette colours by result index. Live curves take their channel's colour,
  // and fall back to white when the source is missing or throws.
  if (StoredMode) return common::CurveColor(FirstIndex + curve - 1);
  try {
    if (Live() && curve - 1 < static_cast<int>(SelChannels.size()))
      return Live()->ChannelColor(SelChannels[curve - 1]);
  } catch (const std::exception&) {
  }
  return kWhite;
}

void TFRFGraph::SetLines(std::int32_t n) {
  try {
    if (n == Lines) return;
    // A count outside 1..kMaxLines throws before anything changes, so the handler reports it and
    // all sizes stay as they were.
    if (n < 1 || n > kMaxLines)
      throw std::out_of_range("FRF display: " + std::to_string(n) + " lines, at most " +
                              std::to_string(kMaxLines) + " are possible");
    Lines = n;
    // Markers hold line numbers, so they are dropped when the line count changes.
    Analyses.Clear();
    xPixels_.resize(n);
    polyline_.resize(n + 4);
    LowerPos.Reserve(n);
    UpperPos.Reserve(n);
    // FRFCalc's slot buffers follow the new count only in live mode.
    if (!StoredMode && FRFCalc) FRFCalc->SetLines(n);
  } catch (const std::exception& e) {
    common::HandleException(e, "TFRFGraph.SetLines");
  }
}

void TFRFGraph::ClearData() {
  try {
    // DrawLock is held so that a paint cannot read the stores while they are being zeroed.
    std::lock_guard lock(DrawLock);
    // Slots are 1-based here, as every caller in this file indexes AmpData and SecData.
    for (int s = 1; s <= kSlots; ++s) {
      std::fill_n(AmpData(s), Lines, 0.0f);
      std::fill_n(SecData(s), Lines, 0.0f);
    }
    LowerPos.Clear();
    UpperPos.Clear();
  } catch (const std::exception& e) {
    common::HandleException(e, "TFRFGraph.ClearData");
  }
}

// ---- Stores ----

void TFRFGraph::FillLive() {
  FrfLiveSource& live = *Live();
  // No more lines are read than both the display and the source hold.
  const int n = std::min(Lines, live.Lines());
  {
    // Responses for all selected curves are prepared once, under the estimator lock, before any
    // curve is read.
    std::lock_guard estimatorLock(live.EstimatorLock());
    live.PrepareChannels(SelChannels.data(), CurveCount());
  }
  for (int s = 0; s < CurveCount(); ++s) {
    // The lock is taken again for each curve instead of being held across all of them.
    std::lock_guard estimatorLock(live.EstimatorLock());
    // Curve s goes into store slot s + 1, while the source receives the 0-based slot s.
    live.ReadChannel(SelChannels[s], s, DisplayMode, AmpData(s + 1), SecData(s + 1), n);
  }
}

void TFRFGraph::FillStored() {
  // The name is reset on each fill because SetupUpperAxis renames it in MIF mode.
  AmpAxis.ChannelName[1] = "Transfer curve";
  if (Project == nullptr) return;
  const project::TFRFData& results = Project->Results();
  const project::ModeIndicator* mif = DisplayMode == kShowMIF ? &Project->ModeIndicator() : nullptr;
  for (int s = 1; s <= CurveCount(); ++s) {
    const int index = FirstIndex + s - 1;
    float* amp = AmpData(s);
    float* sec = SecData(s);
    // An index past the stored results gives a zero curve, not an error.
    if (index < 0 || index >= results.Count()) {
      std::fill_n(amp, Lines, 0.0f);
      std::fill_n(sec, Lines, 0.0f);
      continue;
    }
    const project::TFRFResult& r = results.GetFRFResult(index);
    // Lines beyond the shortest of Size, Re and Im read as zero.
    const int have =
        std::min<int>({r.Size, static_cast<int>(r.Re.size()), static_cast<int>(r.Im.size())});
    for (int i = 0; i < Lines; ++i) {
      const double re = i < have ? r.Re[i] : 0.0;
      const double im = i < have ? r.Im[i] : 0.0;
      if (mif != nullptr) {
        // In MIF mode the lower plot shows the shared significance function instead of the
        // magnitude, so every curve gets the same values.
        amp[i] = i < static_cast<int>(mif->Significance.size()) ? mif->Significance[i] : 0.0f;
      } else {
        amp[i] = static_cast<float>(std::sqrt(re * re + im * im));
      }
      switch (DisplayMode) {
        case kShowCoherence:
          // Results without coherence show a constant 1.
          sec[i] =
              r.HasCoherence() && i < static_cast<int>(r.Coherence.size()) ? r.Coherence[i] : 1.0f;
          break;
        case kShowPhase:
          // Phase comes from atan2 in degrees, in the range -180..180, which matches the axis that
          // SetupUpperAxis sets.
          sec[i] = static_cast<float>(std::atan2(im, re) * kRadToDeg);
          break;
        case kShowReal:
          sec[i] = static_cast<float>(re);
          break;
        case kShowImaginary:
          sec[i] = static_cast<float>(im);
          break;
        default:
          sec[i] = i < static_cast<int>(mif->MIF.size()) ? mif->MIF[i] : 0.0f;
      }
    }
  }
}

bool TFRFGraph::FillStores() {
  // With nothing selected, only slot 1 is zeroed and the paint goes on.
  if (SelCount == 0) {
    std::fill_n(AmpData(1), Lines, 0.0f);
    std::fill_n(SecData(1), Lines, 0.0f);
    return true;
  }
  if (!StoredMode) {
    FrfLiveSource* live = Live();
    // Returning false makes DrawData skip the whole paint until the estimator has a result.
    if (live == nullptr || live->WaitingForResult()) return false;
    // The display takes over the source's line count before reading.
    SetLines(live->Lines());
    FillLive();
    return true;
  }
  FillStored();
  return true;
}

void TFRFGraph::SetupUpperAxis() {
  const int c = 1;
  switch (DisplayMode) {
    case kShowCoherence:
      SecAxis.MinVal[c] = 0;
      SecAxis.MaxVal[c] = 1;
      SecAxis.ChannelUnits[c] = "-";
      // Two or more excitations give a multiple coherence, and the axis is named to match.
      SecAxis.ChannelName[c] =
          !StoredMode && Live() && Live()->ExcitationCount() >= 2 ? "M. Coherence" : "Coherence";
      break;
    case kShowPhase:
      SecAxis.MinVal[c] = -180;
      SecAxis.MaxVal[c] = 180;
      SecAxis.ChannelUnits[c] = "deg";
      SecAxis.ChannelName[c] = "Angle";
      break;
    case kShowReal:
    case kShowImaginary:
      // Real and imaginary parts use a range symmetric about zero, taken from the amplitude
      // maximum and in the amplitude's units.
      SecAxis.MaxVal[c] = AmpAxis.MaxVal[1];
      SecAxis.MinVal[c] = -AmpAxis.MaxVal[1];
      SecAxis.ChannelUnits[c] = AmpAxis.ChannelUnits[1];
      SecAxis.ChannelName[c] = "Amplitude";
      break;
    default:
      SecAxis.MinVal[c] = 0;
      SecAxis.MaxVal[c] = 1;
      SecAxis.ChannelUnits[c] = "-";
      SecAxis.ChannelName[c] = "Mode indicator function";
      AmpAxis.ChannelName[1] = "Significance function";
  }
}

// ---- Layout and drawing ----

void TFRFGraph::GetDims(Painter& canvas, const Rect& rect) {
  // Only the amplitude axis is measured. The secondary axis gets its bounds from the same layout,
  // and YAxes is set by hand below.
  XAxes.GetDims(canvas);
  AmpAxis.GetDims(canvas);
  TopPanel.GetDims(canvas);
  RightPanel.GetDims(canvas);
  const FrfLayout g =
      LayoutFrfGraph(rect, {AmpAxis.Width, XAxis.Height, TopPanel.Height, RightPanel.Width});
  UpperHeight = g.upperHeight;
  XAxes.SetBounds(g.xAxis);
  AmpAxis.SetBounds(g.ampAxis);
  SecAxis.SetBounds(g.secAxis);
  YAxes.Left = g.secAxis.left;
  YAxes.Top = g.secAxis.top;
  YAxes.Width = g.ampAxis.Width();
  // YAxes reaches from the top of the upper axis to the bottom of the lower one, so a click on
  // either axis lands in the Y-axis group.
  YAxes.Height = g.ampAxis.bottom - g.secAxis.top;
  TopPanel.SetBounds(g.title);
  RightPanel.SetBounds(g.right);
  UpperGrid.SetBounds(g.upperGrid);
  LowerGrid.SetBounds(g.lowerGrid);
  PlotLeft = g.plot.left;
  PlotTop = g.plot.top;
  PlotRight = g.plot.right;
  PlotBottom = g.plot.bottom;
  // The upper plot takes the top UpperHeight pixels and the lower plot takes the rest. YPixel and
  // the phase-wrap edges use these bounds.
  upperTop_ = PlotTop;
  upperBottom_ = PlotTop + UpperHeight;
  lowerTop_ = PlotTop + UpperHeight;
  lowerBottom_ = PlotBottom;
}

void TFRFGraph::Axis(Painter& canvas, std::uint8_t mode) {
  RightPanel.DrawData(canvas, mode);
  TopPanel.DrawData(canvas, mode);
  AmpAxis.DrawData(canvas, mode);
  SecAxis.DrawData(canvas, mode);
  XAxis.DrawData(canvas, mode);
}

void TFRFGraph::ComputeXPixels() {
  xT_ = FrfXTransform(XAxis.Min, XAxis.Max, XAxis.LogScale, PlotLeft, PlotRight);
  // A log-axis minimum at or below zero is raised to 0.001 and passed to the transform as logMin.
  if (XAxis.LogScale && XAxis.Min <= 0) XAxis.Min = 0.001;
  xT_.logMin = XAxis.Min;
  for (int j = 0; j < Lines; ++j)
    xPixels_[j] = std::clamp(Trunc(xT_.Raw(LineFrequency(j))), PlotLeft + 1, PlotRight - 1);
}

int TFRFGraph::YPixel(bool upper, double v) const {
  const Transform& t = upper ? upperT_ : lowerT_;
  const int top = upper ? upperTop_ : lowerTop_;
  const int bottom = upper ? upperBottom_ : lowerBottom_;
  int y;
  if (t.log) {
    const double raw = t.Raw(v);
    // A non-finite result is placed at the bottom edge.
    y = std::isfinite(raw) ? Trunc(raw) : bottom;
  } else {
    // In dB mode the lower plot converts the magnitude before applying the linear transform.
    if (!upper && AmpScale == 2) v = GetDBValue(v);
    y = Round(t.scale * v + t.offset);
  }
  // Points are kept one pixel inside the plot's frame.
  return std::clamp(y, top + 1, bottom - 1);
}

void TFRFGraph::DrawFRFGraph(Painter& canvas, bool upper) {
  const TMultiYAxis& axis = upper ? SecAxis : AmpAxis;
  const int top = upper ? upperTop_ : lowerTop_;
  const int bottom = upper ? upperBottom_ : lowerBottom_;
  (upper ? upperT_ : lowerT_) =
      FrfYTransform(axis.MinVal[1], axis.MaxVal[1], axis.LogScale, top, bottom);
  TGraphPositioning& pos = upper ? UpperPos : LowerPos;
  for (int s = 1; s <= CurveCount(); ++s) {
    const float* values = upper ? SecData(s) : AmpData(s);
    canvas.SetPen(CurveColor(s));
    // Per-curve counts are recorded only for the first kCurves curves.
    if (s <= TGraphPositioning::kCurves) {
      pos.PointCount[s] = Lines;
      pos.FirstPoint[s] = 0;
    }
    int n = 0;
    for (int j = 0; j < Lines; ++j) {
      const Point p{xPixels_[j], YPixel(upper, values[j])};
      pos.Store(s, j, p);
      // When PhaseWrap reports a jump, the segment runs to one edge and is drawn, and a new
      // segment starts from the opposite edge. A positive wrap goes to the bottom and restarts at
      // the top; a negative wrap does the reverse.
      const int wrap = upper && j > 0 ? PhaseWrap(values[j - 1], values[j]) : 0;
      if (wrap != 0) {
        const Point prev = polyline_[n - 1];
        polyline_[n++] = {prev.x, wrap > 0 ? bottom : top};
        canvas.Polyline(polyline_.data(), CompactPolyline(polyline_.data(), n));
        n = 0;
        polyline_[n++] = {p.x, wrap > 0 ? top : bottom};
      }
      polyline_[n++] = p;
    }
    // A single leftover point is not drawn.
    if (n >= 2) canvas.Polyline(polyline_.data(), CompactPolyline(polyline_.data(), n));
  }
}

void TFRFGraph::DrawZoom(Painter& canvas) {
  if (!ZoomCursor.Active) return;
  canvas.SetPen(kYellow);
  if (ZoomCursor.StartX >= 0)
    canvas.Line(ZoomCursor.StartX, PlotTop, ZoomCursor.StartX, PlotBottom);
  if (ZoomCursor.Tracking && ZoomCursor.CurX >= 0)
    canvas.Line(ZoomCursor.CurX, PlotTop, ZoomCursor.CurX, PlotBottom);
}

void TFRFGraph::DrawData(Painter& canvas, const Rect& rect, std::uint8_t mode) {
  // DrawLock is held for the whole paint, so ClearData cannot zero the stores partway through a
  // draw.
  std::lock_guard lock(DrawLock);
  canvas.SetFont(Font);
  // The paint covers the cursor pictures, so their saved areas are discarded rather than restored
  // later.
  cursorSave_.valid = false;
  UpperCursorBuf.valid = false;
  // Nothing at all, not even the axes, is drawn while the live source has no result.
  if (!FillStores()) return;
  SetupUpperAxis();
  GetDims(canvas, rect);
  Axis(canvas, mode);
  // Each grid takes the shared frequency range together with its own axis's range: the lower grid
  // uses the amplitude axis, the upper grid the secondary axis.
  for (TXYTicks* g : {&LowerGrid, &UpperGrid}) {
    const TMultiYAxis& a = g == &LowerGrid ? AmpAxis : SecAxis;
    g->XMin = XAxis.Min;
    g->XMax = XAxis.Max;
    g->XLog = XAxis.LogScale;
    g->YMin = a.MinVal[1];
    g->YMax = a.MaxVal[1];
    g->YLog = a.LogScale;
    g->DrawData(canvas, mode);
  }
  canvas.SetPen(mode == kModeScreen ? kWhite : kBlack);
  // This line across the whole rect separates the two plots.
  canvas.Line(rect.left, PlotTop + UpperHeight, rect.right, PlotTop + UpperHeight);
  // The x pixels must be ready before both curve passes and the markers.
  ComputeXPixels();
  DrawFRFGraph(canvas, true);
  DrawFRFGraph(canvas, false);
  DrawZoom(canvas);
  DrawAnalysis(canvas, mode);
  // The cursor readout is skipped for frameless output and when a copy is being rendered.
  if (mode != kModeNoFrame && !RenderingCopy()) DrawCursorValue(canvas);
  TVisualControl::DrawData(canvas, rect, mode);
}

void TFRFGraph::AfterDrawData(Painter& canvas) {
  const int c = LowerPos.CurCurve, p = LowerPos.CurPoint;
  // Nothing is drawn unless the current curve and point are valid.
  if (c < 1 || c > TGraphPositioning::kCurves || p < 0 || p >= LowerPos.PointCount[c]) return;
  DrawCursor(canvas, LowerPos.At(c, p), cursorSave_);
  // The same curve and line are marked in both plots, each over its own saved area.
  DrawCursor(canvas, UpperPos.At(c, p), UpperCursorBuf);
}

// ---- Markers ----

void TFRFGraph::DrawMarker(Painter& canvas, const TAnalysis& marker, std::uint8_t mode) {
  const int s = marker.Channel;
  if (s < 1 || s > CurveCount()) return;
  const float* amp = AmpData(s);
  const int first = std::max(0, marker.Line - Analyses.Tolerance);
  const int last = std::min(Lines - 1, marker.Line + Analyses.Tolerance);
  double best = -1e23;
  int line = -1;
  for (int j = first; j <= last; ++j)
    if (amp[j] > best) {
      best = amp[j];
      line = j;
    }
  // A window that falls past the last line draws nothing.
  if (line < 0) return;
  const Color ink = mode == kModeScreen ? kWhite : kBlack;
  const int x = xPixels_[line];
  const int y = YPixel(false, amp[line]);
  canvas.SetPen(ink, 1, PenStyle::kDashDot);
  canvas.Line(x, PlotBottom, x, y);
  canvas.SetPen(ink);
  canvas.Ellipse({x - 2, y - 2, x + 3, y + 3}, ink, true);
  canvas.SetTextColor(ink);
  const std::string f = common::FormatFixedLocal(LineFrequency(line), XAxis.Decimals);
  canvas.TextOut(x - canvas.TextWidth(f) / 2, PlotBottom + 1, f);
  const double shown = AmpScale == 2 ? GetDBValue(amp[line]) : amp[line];
  const std::string a = AmpAxis.LabelText(1, shown);
  const int th = canvas.TextHeight(a);
  // The amplitude label is placed above the point, but never lower than just above the plot
  // bottom.
  canvas.TextOut(x - canvas.TextWidth(a) / 2, std::min(y - th - 2, PlotBottom - th - 2), a);
  const double upper = SecData(s)[line];
  const int uy = YPixel(true, upper);
  canvas.Ellipse({x - 2, uy - 2, x + 3, uy + 3}, ink, true);
  const std::string u = UpperValueText(upper);
  // The upper label is kept below the upper plot's top edge.
  canvas.TextOut(x - canvas.TextWidth(u) / 2, std::max(upperTop_ + 1, uy - th - 2), u);
}

void TFRFGraph::DrawAnalysis(Painter& canvas, std::uint8_t mode) {
  if (!StoredMode) {
    // Live mode draws every peak marker. Stored mode draws only the selected line's triangle and
    // vertical line.
    for (int i = 0; i < Analyses.Count(); ++i) DrawMarker(canvas, Analyses.Item(i), mode);
    return;
  }
  // The selected line is hidden while zooming.
  if (ZoomCursor.Active || SelectedLine < 0 || SelectedLine >= Lines) return;
  const Color ink = mode == kModeScreen ? kWhite : kBlack;
  const int x = xPixels_[SelectedLine];
  const Point tri[] = {{x - 4, PlotTop}, {x + 4, PlotTop}, {x, PlotTop + 8}};
  canvas.SetPen(ink);
  canvas.Polygon(tri, 3, ink);
  canvas.Line(x, PlotTop, x, PlotBottom);
}

// ---- Cursor text ----

std::string TFRFGraph::UpperValueText(double v) const {
  // Phase is truncated to whole degrees.
  if (DisplayMode == kShowPhase) return std::to_string(Trunc(v)) + " deg.";
  return common::FormatFixedLocal(v, 3);
}

std::string TFRFGraph::LiveCursorText(int curve, int point) {
  const double f = LineFrequency(point);
  // Frequencies below 100 get one more decimal.
  const int decimals = f < 100 ? XAxis.Decimals + 1 : XAxis.Decimals;
  const double amp = AmpData(curve)[point];
  static const char* const kPrefixes[] = {"Coh: ", "Fi: ", "Re: ", "Im: ", "Coh: "};
  // DisplayMode selects the label, and modes above 4 reuse the last entry.
  std::string prefix = kPrefixes[std::min<int>(DisplayMode, 4)];
  FrfLiveSource& live = *Live();
  if (DisplayMode == kShowCoherence && live.ExcitationCount() >= 2) prefix = "M. Coh: ";
  const bool db = AmpScale == 2;
  // The channel name and units come from the live source and may throw. DrawCursorValue catches
  // that and prints an empty text.
  return LowerPos.CursorPrefix + common::FormatFixedLocal(f, decimals) + " " + XAxis.Units +
         "; Amp: " + live.ChannelName(SelChannels[curve - 1]) + "= " +
         common::FloatToStrConst(4, db ? GetDBValue(amp) : amp) + " " +
         (db ? std::string("dB") : AmpAxis.ChannelUnits[1]) + " ;  " + prefix +
         UpperValueText(SecData(curve)[point]) + "     ";
}

std::string TFRFGraph::StoredCursorText(int curve, int point) const {
  // Curve c starts at (c − 1)·kMaxLines in the flat stores, so curve 3 starts at 2·kMaxLines.
  const float* amp = amp_.get() + static_cast<std::size_t>(curve - 1) * kMaxLines;
  const float* sec = sec_.get() + static_cast<std::size_t>(curve - 1) * kMaxLines;
  const bool db = AmpScale == 2;
  // In stored mode the last entry carries no prefix.
  static const char* const kPrefixes[] = {"Coh: ", "Fi: ", "Re: ", "Im: ", ""};
  return "f = " + common::FormatGeneralLocal(LineFrequency(point), 5) + "Hz; " +
         "Amp: " + common::FormatGeneralLocal(db ? GetDBValue(amp[point]) : amp[point], 5) +
         (db ? "dB; " : "; ") + kPrefixes[std::min<int>(DisplayMode, 4)] +
         UpperValueText(sec[point]) + "     ";
}

void TFRFGraph::DrawCursorValue(Painter& canvas) {
  try {
    const FontSpec saved = canvas.Font();
    canvas.SetFont(kCursorFont);
    const int th = canvas.TextHeight("0");
    const int x = TopPanel.Left + 10;
    // The previous readout is erased by filling up to TextEnd, so a shorter new text leaves
    // nothing of the old one behind.
    if (TextEnd > x) canvas.FillRect({x, 4, TextEnd, 4 + th + 6}, kBlack);
    TextEnd = x;
    const int c = LowerPos.CurCurve, p = LowerPos.CurPoint;
    if (c >= 1 && c <= CurveCount() && p >= 0 && p < Lines) {
      std::string text;
      Color color = CurveColor(c);
      if (StoredMode) {
        text = StoredCursorText(c, p);
      } else {
        try {
          text = LiveCursorText(c, p);
        } catch (const std::exception&) {
          text.clear();
          color = kWhite;
        }
      }
      // The text is also kept in LowerPos.CursorText.
      LowerPos.CursorText = text;
      canvas.SetTextColor(color);
      canvas.TextOut(x, 4, text);
      TextEnd = x + canvas.TextWidth(text);
    }
    canvas.SetFont(saved);
  } catch (const std::exception& e) {
    common::HandleException(e, "TFFTGraph.DrawCursorValue");
  }
}

// ---- Axes ----

void TFRFGraph::SetXAxisLog(bool on) {
  XAxis.LogScale = on;
  XAxis.Max = RangeMax;
  // A log axis spans as many decades as the line count has: 1600 lines give truncated log10 = 3,
  // so the axis runs from 400 Hz down to 0.4 Hz.
  XAxis.Min = on ? XAxis.Max / std::pow(10.0, Trunc(std::log10(std::max(1, Lines)))) : 0;
}

void TFRFGraph::ChangeTimeScale() {
  try {
    // The range is capped at half the sample rate; an 800 Hz rate allows at most 400.
    if (RangeMax > SampleRate / 2) RangeMax = SampleRate / 2;
    XAxis.Max = RangeMax;
    XAxis.Min =
        XAxis.LogScale ? XAxis.Max / std::pow(10.0, Trunc(std::log10(std::max(1, Lines)))) : 0;
    XAxis.DoScaleChange();
  } catch (const std::exception& e) {
    common::HandleException(e, "TFFFGraph.ChangeTimeScale");
  }
}

void TFRFGraph::Initiate() {
  try {
    // The marker must be read before SetupYAxis, which overwrites MinVal on a stored log axis.
    const bool autoScale = AmpAxis.MinVal[1] == kAutoScaleMarker;
    XAxis.Decimals = 1;
    XAxis.Name = "Frequency";
    XAxis.Units = "Hz";
    RightPanel.Caption = "f [Hz]";
    SetupYAxis();
    if (autoScale) AutoScaleY();
    LowerPos.Clear();
    UpperPos.Clear();
  } catch (const std::exception& e) {
    common::HandleException(e, "TFRFGraph.Initiate");
  }
}

void TFRFGraph::SetupYAxis() {
  // AmpScale 1 selects a log axis; 2 means dB on a linear axis.
  AmpAxis.LogScale = AmpScale == 1;
  if (StoredMode && AmpAxis.LogScale) AmpAxis.MinVal[1] = 0.001;
  AmpAxis.Divisions = AmpAxis.LogScale ? 2 : 4;
  if (AmpScale == 2) {
    AmpAxis.ChannelUnits[1] = "dB";
  } else if (StoredMode) {
    AmpAxis.ChannelUnits[1] = " ";
  } else if (Live() && !SelChannels.empty()) {
    try {
      AmpAxis.ChannelUnits[1] =
          Live()->ResponseUnits(SelChannels[0]) + "/" + Live()->ExcitationUnits(SelChannels[0]);
    } catch (const std::exception&) {
      AmpAxis.ChannelUnits[1] = " ";
    }
  }
}

void TFRFGraph::AddChannelByIndex(std::int32_t index) {
  TSimpleVC::AddChannelByIndex(index);
  // A new channel changes the curve set, so the markers and cursor are reset and the axis is
  // rescaled.
  Analyses.Clear();
  LowerPos.Clear();
  SetupYAxis();
  AutoScaleY();
}

void TFRFGraph::AutoScaleY() { GetWholeAxisRange(AmpAxis.MinVal[1], AmpAxis.MaxVal[1]); }

void TFRFGraph::GetWholeAxisRange(double& min, double& max) {
  if (StoredMode) {
    // The stored range comes from the extremes of the filled stores, over all lines and curves.
    FillStores();
    max = 1e-9;
    min = 1e9;
    for (int s = 1; s <= CurveCount(); ++s) {
      const float* amp = AmpData(s);
      for (int j = 0; j < Lines; ++j) {
        max = std::max(max, static_cast<double>(amp[j]));
        min = std::min(min, static_cast<double>(amp[j]));
      }
    }
  } else {
    // The live range is the largest full-scale ratio among the selected channels, not the data
    // itself. If a lookup throws, the method returns before AdjustWholeRange.
    max = 1e-6;
    try {
      for (int s = 0; s < CurveCount() && Live(); ++s)
        max = std::max(max, Live()->RangeRatio(SelChannels[s]));
    } catch (const std::exception&) {
      return;
    }
  }
  // AmpScale values above 2 are treated as 2.
  AdjustWholeRange(static_cast<AmpScaleKind>(std::min<int>(AmpScale, 2)), min, max);
}

void TFRFGraph::AutoScaleAxis() {
  // The stores are filled by a paint; fill them here as well, so a click before the first
  // paint scales to the current data rather than to whatever the stores held.
  if (!FillStores()) return;
  int first = 0, last = -1;
  // Only lines inside the visible frequency span are scanned; if none are visible, the axis is
  // left unchanged.
  if (!VisibleLines(XAxis.Min, XAxis.Max, SampleRate, Lines, first, last)) return;
  const bool skipZero = AmpScale != 0;
  double hi = -1e38, lo = 1e38;
  for (int s = 1; s <= CurveCount(); ++s) {
    const float* amp = AmpData(s);
    for (int j = first; j <= last; ++j) {
      // On the log and dB scales, zero amplitudes are skipped because they have no logarithm.
      if (skipZero && amp[j] == 0) continue;
      const double v = AmpScale == 2 ? GetDBValue(amp[j]) : amp[j];
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
  }
  if (AmpScale == 1) {
    double wholeMin = 0, wholeMax = 0;
    GetWholeAxisRange(wholeMin, wholeMax);
    // Log scaling uses the visible maximum (0 when nothing was found) and the minimum of the whole
    // data.
    LogAutoScale(hi < -1e37 ? 0 : hi, AmpAxis.Divisions, wholeMin, AmpAxis.MinVal[1],
                 AmpAxis.MaxVal[1]);
    return;
  }
  // If no value was found, the linear or dB axis is left unchanged.
  if (hi < lo) return;
  RoundVal(AmpAxis.Divisions, hi, lo);
  AmpAxis.MinVal[1] = lo;
  AmpAxis.MaxVal[1] = hi;
}

void TFRFGraph::IconClicked(float factor) {
  // A factor of 2 also resets the minimum to zero before the maximum is doubled.
  if (factor == 2.0f) XAxis.Min = 0;
  XAxis.Max = factor * XAxis.Max;
  if (XAxis.OnAxisChange) XAxis.OnAxisChange(XAxis);
  if (Host()) Host()->Invalidate();
}

void TFRFGraph::ZoomClicked(int index) {
  // Index 0 is edit mode and index 1 is zoom mode; the two icons act as a radio pair.
  EditIcon->Pressed = index == 0;
  ZoomIcon->Pressed = index == 1;
  ZoomCursor.Active = index == 1;
  ZoomCursor.Initiate();
  if (Host()) Host()->Invalidate();
}

double TFRFGraph::FrequencyStep() const {
  // Zoom uses the first result's frequency step, or 0 when there are no results.
  if (Project == nullptr || Project->Results().Count() == 0) return 0;
  return Project->Results().GetFRFResult(0).FreqStep;
}

bool TFRFGraph::ZoomAxis(double df) {
  const auto range = ZoomRange(ZoomCursor.StartX, ZoomCursor.CurX, ZoomCursor.StartLine,
                               ZoomCursor.EndLine, XAxis.LogScale, df);
  if (!range) return false;
  XAxis.Min = range->first;
  XAxis.Max = range->second;
  // Initiate reapplies the axis settings, and the project is told the new range.
  Initiate();
  if (Project) Project->SetZoomRange(static_cast<float>(XAxis.Min), static_cast<float>(XAxis.Max));
  return true;
}

// ---- Mouse ----

bool TFRFGraph::InPlot(int x, int y) const {
  // A point counts as in the plot only if it is strictly inside the frame and outside every panel.
  return x > PlotLeft && x < PlotRight && y > PlotTop && y < PlotBottom && !XAxes.InBounds(x, y) &&
         !YAxes.InBounds(x, y) && !TopPanel.InBounds(x, y) && !RightPanel.InBounds(x, y);
}

void TFRFGraph::MouseDown(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) {
  // A plot click needs an activated graph and a cursor already on a curve.
  const bool clickInPlot = InPlot(x, y) && Activated && LowerPos.CurCurve >= 1;
  const bool overPanels = RightPanel.InBounds(x, y) || TopPanel.InBounds(x, y);
  // Over the amplitude axis with the auto-scale cursor, a left press scales to the visible data
  // and a right press to the whole range.
  if (AmpAxis.InBounds(x, y) && Cursor() == kCursorAutoScale && AmpAxis.GetAxisAtPos(x) > 0) {
    if (button == MouseButton::kLeft)
      AutoScaleAxis();
    else if (button == MouseButton::kRight)
      AutoScaleY();
    if (Host()) Host()->Invalidate();
  } else if (StoredMode && ZoomCursor.Active && !overPanels) {
    if (button == MouseButton::kLeft) {
      ZoomCursor.StartX = x;
      ZoomCursor.CurX = x;
      ZoomCursor.StartLine = LowerPos.CurPoint;
    } else if (button == MouseButton::kRight) {
      if (Project) Project->SetZoomRange(-1, -1);
      if (OnReload) OnReload(*this);
    }
  } else if (clickInPlot && button == MouseButton::kLeft) {
    if (StoredMode)
      SelectedLine = LowerPos.CurPoint;
    else
      Analyses.Add(LowerPos.CurCurve, LowerPos.CurPoint);
    if (Host()) Host()->Invalidate();
  }
  // The base handler passes every press on to the panels.
  TDataGraph::MouseDown(button, shift, x, y, overlay);
}

void TFRFGraph::MouseUp(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) {
  // Releasing the left button after a started span ends the span at the cursor line and applies
  // the zoom.
  if (StoredMode && ZoomCursor.Active && button == MouseButton::kLeft && ZoomCursor.StartX >= 0) {
    ZoomCursor.EndLine = LowerPos.CurPoint;
    ZoomAxis(FrequencyStep());
    ZoomCursor.Initiate();
  }
  TDataGraph::MouseUp(button, shift, x, y, overlay);
}

void TFRFGraph::MoveCursor(Painter& overlay, std::int32_t curve, std::int32_t point) {
  const bool had = LowerPos.CurCurve >= 1;
  LowerPos.CurCurve = UpperPos.CurCurve = curve;
  LowerPos.CurPoint = UpperPos.CurPoint = point;
  // The first placement needs a full repaint because no area has been saved yet. After that, the
  // old pictures are restored and new ones are XOR-drawn on the overlay.
  if (!had) {
    if (Host()) Host()->Invalidate();
    return;
  }
  RemoveCursor(overlay, cursorSave_);
  RemoveCursor(overlay, UpperCursorBuf);
  AfterDrawData(overlay);
  DrawCursorValue(overlay);
}

void TFRFGraph::MouseMove(ShiftState, int x, int y, Painter& overlay) {
  int cursor = kCursorDefault;
  if (AmpAxis.InBounds(x, y)) {
    // Within 30 pixels of either end of the amplitude axis, the value-entry cursor shows.
    // Elsewhere on the axis the auto-scale cursor shows, and MouseDown checks for it.
    const bool nearEnd = y < AmpAxis.Top + 30 || y > AmpAxis.Top + AmpAxis.Height - 30;
    cursor = nearEnd ? kCursorEnterValue : kCursorAutoScale;
  } else if (XAxis.InBounds(x, y)) {
    if (x < XAxis.Left + 20 || x > XAxis.Left + XAxis.Width - 20) cursor = kCursorEnterValue;
  } else if (ZoomCursor.Active) {
    cursor = kCursorZoom;
  }
  SetCursor(cursor);
  if (ZoomCursor.Active && !RightPanel.InBounds(x, y) && !TopPanel.InBounds(x, y)) {
    ZoomCursor.CurX = x;
    ZoomCursor.Tracking = true;
    if (Host()) Host()->Invalidate();
  }
  // A point above the amplitude axis is searched among the upper plot's positions.
  const TGraphPositioning& pos = y < AmpAxis.Top ? UpperPos : LowerPos;
  std::int32_t curve = -1, point = -1;
  if (!pos.Search(x, y, CurveCount(), curve, point)) return;
  // Staying on the same point skips the redraw.
  if (curve == LowerPos.CurCurve && point == LowerPos.CurPoint) return;
  MoveCursor(overlay, curve, point);
}

// ---- Stream ----

void TFRFGraph::WriteToStream(common::Stream& stream) {
  TSimpleVC::WriteToStream(stream);
  // A constant 1 is written before the settings; ReadFromStream reads it and ignores it.
  common::WriteInt32(stream, 1);
  common::WriteUInt8(stream, DisplayMode);
  common::WriteUInt8(stream, AmpScale);
  common::WriteUInt8(stream, XAxis.LogScale ? 1 : 0);
}

void TFRFGraph::ReadFromStream(common::Stream& stream) {
  std::vector<std::int32_t> selection = ReadSelection(stream);
  common::ReadInt32(stream);
  const std::uint8_t displayMode = common::ReadUInt8(stream);
  const std::uint8_t ampScale = common::ReadUInt8(stream);
  const bool xLog = common::ReadUInt8(stream) != 0;
  // All values are checked before any is applied, so a rejected stream leaves the selection and
  // settings unchanged.
  if (displayMode > kShowMIF)
    throw common::StreamError("FRF display settings: unknown display mode " +
                              std::to_string(displayMode));
  if (ampScale > 2)
    throw common::StreamError("FRF display settings: unknown amplitude scale " +
                              std::to_string(ampScale));
  SetSelection(std::move(selection));
  DisplayMode = displayMode;
  AmpScale = ampScale;
  XAxis.LogScale = xLog;
  // This marks the amplitude axis for auto-scaling at the next Initiate.
  AmpAxis.MinVal[1] = kAutoScaleMarker;
}

}  // namespace graphs
