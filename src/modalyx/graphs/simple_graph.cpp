/*
 * Draws a scope-style graph: each curve's samples are mapped through one X transform and per-axis
 * Y transforms into the plot rectangle and drawn as polylines, with yellow marker lines, an XOR
 * nearest-point cursor and an optional focus frame on top. DrawData is the single paint path. It
 * lays out the panels, repairs log ranges, draws the ticks, and only then runs ComputeTransforms,
 * because DrawCurves and the cursor search read the cached transforms. The mouse handlers rely on
 * the plot bounds and transforms left by the last paint. The host pointer given to AttachHost is
 * shared with every panel and marker line, and it carries the mouse-cursor id and repaint
 * requests.
 */
#include "modalyx/graphs/simple_graph.hpp"

#include <algorithm>
#include <cmath>

#include "common/error_report.hpp"
#include "common/number_format.hpp"
#include "common/section_markers.hpp"

namespace graphs {

// A negative n gives an empty curve, and both value vectors always match Length, so indices
// 0..Length-1 stay valid.
void TGraphData::SetDataLength(std::int32_t n) {
  Length = std::max(0, n);
  XValues.resize(Length);
  YValues.resize(Length);
}

// Registers the one X axis and the one Y axis with their axes panels, gives Y channel 1 a range of
// -1..1 in two divisions, and sizes the per-channel storage for 16 channels.
TSimpleGraph::TSimpleGraph() {
  XAxes.Members.push_back(&XAxis);
  YAxes.Members.push_back(&YAxis);
  XAxis.Editable = true;
  YAxis.MinVal[1] = -1;
  YAxis.MaxVal[1] = 1;
  YAxis.Divisions = 2;
  TopPanel.Title = "Simple graph";
  RightPanel.Caption = "t [s]";
  RightPanel.ShowZoom = false;
  SetBackColor(kBlack);
  SetMaxChannels(16);
}

// The per-channel vectors hold n+1 slots because curves are numbered from 1; slot 0 still gets a
// transform in ComputeTransforms. Existing TGraphData objects are kept and only new slots are
// filled, so SetMaxChannels(4) after 16 drops Data[5..16] and lowers CurveCount to at most 4.
void TSimpleGraph::SetMaxChannels(std::int32_t n) {
  n = std::clamp(n, 0, TMultiYAxis::kMaxChannels);
  YScale.resize(n + 1);
  YOffset.resize(n + 1);
  yTransforms_.resize(n + 1);
  Data.resize(n + 1);
  for (auto& d : Data)
    if (!d) d = std::make_unique<TGraphData>();
  CurveCount = std::min(CurveCount, n);
}

void TSimpleGraph::SetBackColor(Color color) {
  RightPanel.BackColor = color;
  TopPanel.BackColor = color;
  XAxis.BackColor = color;
  YAxis.BackColor = color;
  BackColor = color;
}

// The line takes the current host as owner; lines added before AttachHost receive it there.
TBHorLine& TSimpleGraph::AddHorLine() {
  HorLines.push_back(std::make_unique<TBHorLine>());
  HorLines.back()->Owner = host_;
  return *HorLines.back();
}

TBVerLine& TSimpleGraph::AddVerLine() {
  VerLines.push_back(std::make_unique<TBVerLine>());
  VerLines.back()->Owner = host_;
  return *VerLines.back();
}

void TSimpleGraph::AttachHost(GraphHost* host) {
  host_ = host;
  for (TGraphPanel* p : std::initializer_list<TGraphPanel*>{&XAxes, &YAxes, &XAxis, &YAxis,
                                                            &TopPanel, &RightPanel, &Ticks})
    p->Owner = host;
  for (auto& l : HorLines) l->Owner = host;
  for (auto& l : VerLines) l->Owner = host;
}

// Without a host, Cursor reports the default and SetCursor does nothing, so UpdateMouseCursor
// always goes on to the marker-line tests.
int TSimpleGraph::Cursor() const { return host_ ? host_->CursorId() : kCursorDefault; }
void TSimpleGraph::SetCursor(int id) {
  if (host_) host_->SetCursorId(id);
}

// Channel i is scaled from curve i's own samples, whatever that curve's AxisIndex is; Length is
// capped by the vector size.
void TSimpleGraph::AutoScaleYAxisD() {
  const int last = std::min<int>(CurveCount, TMultiYAxis::kMaxChannels);
  for (int i = 1; i <= last && i < static_cast<int>(Data.size()); ++i) {
    const TGraphData& d = *Data[i];
    const int n = std::min<int>(d.Length, static_cast<int>(d.YValues.size()));
    AutoScaleCurve(d.YValues.data(), n, YAxis.LogScale, YAxis.MinVal[i], YAxis.MaxVal[i]);
  }
}

// Each panel must be measured before LayoutGraph splits rect. The resulting plot rectangle feeds
// the transforms, the marker lines and the mouse hit tests.
void TSimpleGraph::GetDims(Painter& canvas, const Rect& rect) {
  XAxes.GetDims(canvas);
  YAxes.GetDims(canvas);
  TopPanel.GetDims(canvas);
  RightPanel.GetDims(canvas);
  const PanelSizes sizes{YAxes.Width, XAxes.Height, TopPanel.Height, RightPanel.Width};
  const GraphLayout g = LayoutGraph(rect, sizes);
  XAxes.SetBounds(g.xAxes);
  YAxes.SetBounds(g.yAxes);
  TopPanel.SetBounds(g.title);
  RightPanel.SetBounds(g.right);
  Ticks.SetBounds(g.plot);
  PlotLeft = g.plot.left;
  PlotTop = g.plot.top;
  PlotRight = g.plot.right;
  PlotBottom = g.plot.bottom;
}

// XScale/XOffset and YScale/YOffset copy the transforms for outside readers; k runs over
// 0..YAxis.Count, capped by the number of slots.
void TSimpleGraph::ComputeTransforms() {
  xTransform_ = XTransform(XAxis.Min, XAxis.Max, XAxis.LogScale, PlotLeft, PlotRight);
  XScale = xTransform_.scale;
  XOffset = xTransform_.offset;
  const int channels = std::min<int>(YAxis.Count, static_cast<int>(yTransforms_.size()) - 1);
  for (int k = 0; k <= channels; ++k) {
    yTransforms_[k] =
        YTransform(YAxis.MinVal[k], YAxis.MaxVal[k], YAxis.LogScale, PlotTop, PlotBottom);
    YScale[k] = yTransforms_[k].scale;
    YOffset[k] = yTransforms_[k].offset;
  }
}

// AxisIndex is clamped into the transform range, so an out-of-range index uses the first or last
// axis. The caller must keep curve and j within Data and the curve's Length.
Point TSimpleGraph::CurvePoint(int curve, int j, bool roundX) const {
  const TGraphData& d = *Data[curve];
  const double rawX = xTransform_.Raw(d.XValues[j]);
  const int axis = std::clamp<int>(d.AxisIndex, 0, static_cast<int>(yTransforms_.size()) - 1);
  return {FilterXValue(roundX ? Round(rawX) : Trunc(rawX)),
          FilterYValue(Round(yTransforms_[axis].Raw(d.YValues[j])))};
}

// Curves with fewer than two points are skipped. points_ only grows, so later paints reuse the
// buffer, and CompactPolyline reports how many leading points to draw.
void TSimpleGraph::DrawCurves(Painter& canvas) {
  const int last = std::min<int>(CurveCount, static_cast<int>(Data.size()) - 1);
  for (int i = 1; i <= last; ++i) {
    const TGraphData& d = *Data[i];
    const int n = std::min<int>(d.Length, static_cast<int>(d.YValues.size()));
    if (n < 2) continue;
    points_.resize(std::max<std::size_t>(points_.size(), n));
    for (int j = 0; j < n; ++j) points_[j] = CurvePoint(i, j, false);
    canvas.SetPen(d.Color);
    canvas.Polyline(points_.data(), CompactPolyline(points_.data(), n));
  }
}

void TSimpleGraph::DrawLines(Painter& canvas) {
  canvas.SetPen(kYellow);
  for (const auto& l : VerLines) {
    if (!l->Visible) continue;
    // Position is a fraction of the plot; with PlotLeft 50, PlotRight 450 and Position 0.25, x =
    // 50 + Round(400 * 0.25) = 150.
    const int x = PlotLeft + Round((PlotRight - PlotLeft) * static_cast<double>(l->Position));
    canvas.Line(x, PlotTop, x, PlotBottom);
  }
  for (const auto& l : HorLines) {
    if (!l->Visible) continue;
    const int y = PlotTop + Round((PlotBottom - PlotTop) * static_cast<double>(l->Position));
    canvas.Line(PlotLeft, y, PlotRight, y);
  }
}

void TSimpleGraph::DrawData(Painter& canvas, const Rect& rect, std::uint8_t mode) {
  try {
    canvas.SetFont(Font);
    // A full repaint overwrites the pixels saved under the last cursor, so RemoveCursor must not
    // restore them.
    cursorSave_.valid = false;
    GetDims(canvas, rect);
    RightPanel.DrawData(canvas, mode);
    TopPanel.DrawData(canvas, mode);
    YAxes.DrawData(canvas, mode);
    XAxes.DrawData(canvas, mode);
    Ticks.XDivisions = XAxis.Divisions;
    Ticks.YDivisions = YAxis.Divisions;
    // Ranges are repaired before they are copied to the ticks and turned into transforms.
    if (XAxis.LogScale) RepairXLogRange(XAxis.Min, XAxis.Max);
    if (YAxis.LogScale)
      for (int k = 0; k <= std::min<int>(YAxis.Count, TMultiYAxis::kMaxChannels); ++k)
        RepairYLogRange(YAxis.MinVal[k], YAxis.MaxVal[k]);
    Ticks.XMin = XAxis.Min;
    Ticks.XMax = XAxis.Max;
    Ticks.XLog = XAxis.LogScale;
    // The grid shows only channel 1's Y range.
    Ticks.YMin = YAxis.MinVal[1];
    Ticks.YMax = YAxis.MaxVal[1];
    Ticks.YLog = YAxis.LogScale;
    if (OnBeforeDraw) OnBeforeDraw(*this, canvas, mode, rect);
    Ticks.DrawData(canvas, mode);
    ComputeTransforms();
    DrawCurves(canvas);
    // The cursor appears only on screen, never in a printed copy, and it is searched again here
    // because the transforms may have changed.
    if (HasMousePoint && mode == kModeScreen) {
      RecalcCursor(MousePoint.x, MousePoint.y);
      DrawCursor(canvas, CursorPoint);
    }
    DrawLines(canvas);
    // The double white frame marks the active graph and is left out in kModeNoFrame.
    if (Focusable && Active && mode != kModeNoFrame) {
      canvas.SetPen(kWhite);
      canvas.FrameRect(rect);
      canvas.FrameRect({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
    }
    if (OnAfterDraw) OnAfterDraw(*this, canvas, mode, rect);
  } catch (const std::exception& e) {
    common::HandleException(e, "SimpleGraph.Paint");
  }
}

void TSimpleGraph::PaintControl(Painter& canvas, const Rect& client) {
  canvas.FillRect(client, BackColor);
  DrawData(canvas, client, kModeScreen);
}

void TSimpleGraph::RenderCopy(Painter& canvas, const Rect& client) {
  canvas.FillRect(client, kWhite);
  DrawData(canvas, client, kModePrint);
}

// This is a brute-force search over every point of curves 1..CurveCount by squared screen
// distance, with X rounded. On a tie the earlier point wins. If no curve has two points,
// CursorCurve stays 0 and DrawCursor draws nothing.
void TSimpleGraph::RecalcCursor(int x, int y) {
  MousePoint = {x, y};
  HasMousePoint = true;
  CursorCurve = 0;
  CursorIndex = -1;
  double best = 1e38;
  const int last = std::min<int>(CurveCount, static_cast<int>(Data.size()) - 1);
  for (int i = 1; i <= last; ++i) {
    const TGraphData& d = *Data[i];
    const int n = std::min<int>(d.Length, static_cast<int>(d.YValues.size()));
    if (n < 2) continue;
    for (int j = 0; j < n; ++j) {
      const Point p = CurvePoint(i, j, true);
      const double dx = x - p.x, dy = y - p.y;
      const double dist = dx * dx + dy * dy;
      if (dist < best) {
        best = dist;
        CursorCurve = i;
        CursorIndex = j;
        CursorPoint = p;
      }
    }
  }
}

// The area under the picture is saved before the XOR draw so RemoveCursor can restore it. The
// readout goes in a band ending 2 px above the plot, cleared to the title colour and written in
// the curve's colour, with Y decimals from the curve's clamped axis.
void TSimpleGraph::DrawCursor(Painter& canvas, Point point) {
  try {
    if (CursorCurve <= 0) return;
    const int w = canvas.PictureWidth(PictureId::kCursor2);
    const int h = canvas.PictureHeight(PictureId::kCursor2);
    const Rect area{point.x - w / 2, point.y - h / 2, point.x - w / 2 + w, point.y - h / 2 + h};
    canvas.SaveArea(area, cursorSave_);
    canvas.DrawPicture(PictureId::kCursor2, area.left, area.top, PictureMode::kXor);
    const TGraphData& d = *Data[CursorCurve];
    const int axis = std::clamp<int>(d.AxisIndex, 0, TMultiYAxis::kMaxChannels);
    CursorText =
        "X: " + common::FormatFixedLocal(d.XValues[CursorIndex], XAxis.Decimals) +
        "; Y: " + common::FormatGeneralLocal(d.YValues[CursorIndex], YAxis.ChannelDecimals[axis]);
    canvas.SetFont(Font);
    const int th = canvas.TextHeight(CursorText);
    cursorTextRect_ = {PlotLeft + 8, PlotTop - th - 2, PlotLeft + 8 + canvas.TextWidth(CursorText),
                       PlotTop - 2};
    canvas.FillRect(cursorTextRect_, TopPanel.BackColor);
    canvas.SetTextColor(d.Color);
    canvas.TextOut(cursorTextRect_.left, cursorTextRect_.top, CursorText);
  } catch (const std::exception& e) {
    common::HandleException(e, "TDataGraph.DrawCursor");
  }
}

// cursorTextRect_ is emptied so that a second call clears nothing.
void TSimpleGraph::RemoveCursor(Painter& canvas) {
  try {
    if (cursorSave_.valid) canvas.RestoreArea(cursorSave_);
    cursorSave_.valid = false;
    if (cursorTextRect_.Width() > 0) canvas.FillRect(cursorTextRect_, TopPanel.BackColor);
    cursorTextRect_ = {};
  } catch (const std::exception& e) {
    common::HandleException(e, "TDataGraph.RemoveCursor");
  }
}

// The Y axis gives auto-scale away from its ends and value entry within 30 px of them; for
// example, with Top 20 and Height 300, y in 50..290 auto-scales. Within 40 px of either end of the
// X axes the cursor becomes value entry. Marker lines are tested only when the cursor is still the
// default, and the first line that accepts the fraction ends the search; max(1, …) avoids dividing
// by zero on an empty plot.
void TSimpleGraph::UpdateMouseCursor(int x, int y) {
  SetCursor(kCursorDefault);
  if (YAxis.InBounds(x, y)) {
    const bool nearEnd = y < YAxis.Top + 30 || y > YAxis.Top + YAxis.Height - 30;
    if (!nearEnd)
      SetCursor(kCursorAutoScale);
    else if (RangeEditable)
      SetCursor(kCursorEnterValue);
  }
  if (XAxes.InBounds(x, y) && (x < XAxes.Left + 40 || x > XAxes.Left + XAxes.Width - 40))
    SetCursor(kCursorEnterValue);
  if (Cursor() != kCursorDefault) return;
  const double fx = static_cast<double>(x - PlotLeft) / std::max(1, PlotRight - PlotLeft);
  for (auto& l : VerLines)
    if (l->SetCriteria(fx)) return;
  const double fy = static_cast<double>(y - PlotTop) / std::max(1, PlotBottom - PlotTop);
  for (auto& l : HorLines)
    if (l->SetCriteria(fy)) return;
}

// A left drag moves the line picked in MouseDown and requests a repaint, and a right drag does
// nothing. Otherwise the old cursor is removed from the overlay before the new search and draw.
void TSimpleGraph::MouseMove(ShiftState shift, int x, int y, Painter& overlay) {
  if (shift.left) {
    if (DragLine == nullptr) return;
    DragLine->Position = DragLine->Vertical() ? DragPosition(x, PlotLeft, PlotRight)
                                              : DragPosition(y, PlotTop, PlotBottom);
    if (OnLineMoved) OnLineMoved(*DragLine);
    if (host_) host_->Invalidate();
    return;
  }
  if (shift.right) return;
  UpdateMouseCursor(x, y);
  overlay.SetFont(Font);
  RemoveCursor(overlay);
  RecalcCursor(x, y);
  DrawCursor(overlay, CursorPoint);
}

// The horizontal lines are checked second, so a hit horizontal line takes precedence over a hit
// vertical one. Auto-scale follows the cursor id set by the last mouse move.
void TSimpleGraph::MouseDown(MouseButton, ShiftState, int, int, Painter&) {
  if (Focusable) {
    Active = true;
    if (OnActivate) OnActivate(*this);
  }
  DragLine = nullptr;
  for (auto& l : VerLines)
    if (l->Hit) {
      DragLine = l.get();
      break;
    }
  for (auto& l : HorLines)
    if (l->Hit) {
      DragLine = l.get();
      break;
    }
  if (Cursor() == kCursorAutoScale) AutoScaleYAxisD();
  if (host_) host_->Invalidate();
}

// The release is forwarded only to the panels under the pointer, and any line drag ends.
void TSimpleGraph::MouseUp(MouseButton button, ShiftState shift, int x, int y, Painter&) {
  for (TGraphPanel* p : std::initializer_list<TGraphPanel*>{&XAxes, &YAxes, &TopPanel, &RightPanel})
    if (p->InBounds(x, y)) p->MouseUp(button, shift, x, y);
  DragLine = nullptr;
}

// After the selection section come a 32-bit 1 and one byte for the auto-scale flag.
void TSimpleGraph::WriteToStream(common::Stream& stream) {
  TSimpleVC::WriteToStream(stream);
  common::WriteInt32(stream, 1);
  common::WriteUInt8(stream, AutoScaleY ? 1 : 0);
}

// The selection is applied only after the trailing fields have been read; the 32-bit value is read
// and discarded.
void TSimpleGraph::ReadFromStream(common::Stream& stream) {
  std::vector<std::int32_t> selection = ReadSelection(stream);
  common::ReadInt32(stream);
  const bool autoScale = common::ReadUInt8(stream) != 0;
  SetSelection(std::move(selection));
  AutoScaleY = autoScale;
}

}  // namespace graphs
