// The general scope graph: up to 16 curves over one X axis and a multi-channel Y axis, with
// marker lines, the nearest-point cursor and click-edited axis limits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modalyx/graphs/graph_control.hpp"
#include "modalyx/graphs/panels.hpp"
#include "modalyx/graphs/simple_vc.hpp"

namespace graphs {

class TGraphData {
 public:
  std::int32_t Length = 0;
  graphs::Color Color = kLime;
  std::int32_t AxisIndex = 1;
  std::vector<float> XValues, YValues;

  void SetDataLength(std::int32_t n);
};

class TSimpleGraph : public TSimpleVC, public GraphControl {
 public:
  TSimpleGraph();

  TAxes XAxes, YAxes;
  TXAxis XAxis;
  TMultiYAxis YAxis;
  TTopPanel TopPanel;
  TRightPanel RightPanel;
  TXYTicks Ticks;
  std::vector<std::unique_ptr<TBHorLine>> HorLines;
  std::vector<std::unique_ptr<TBVerLine>> VerLines;
  std::vector<double> YScale, YOffset;
  double XScale = 1, XOffset = 0;
  std::vector<std::unique_ptr<TGraphData>> Data;
  std::int32_t CurveCount = 0;

  // Cursor state: screen point, curve (0 = none) and point of the nearest point, the mouse
  // point it was searched from, and the text shown.
  Point CursorPoint;
  std::int32_t CursorCurve = 0;
  std::int32_t CursorIndex = -1;
  bool HasMousePoint = false;
  Point MousePoint;
  std::string CursorText;

  std::int32_t PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  TBLine* DragLine = nullptr;
  bool Focusable = false;
  bool Active = false;
  bool AutoScaleY = false;
  bool RangeEditable = false;
  FontSpec Font;
  Color BackColor = kBlack;
  int Width = 400, Height = 200;

  std::function<void(TSimpleGraph&)> OnActivate;
  std::function<void(TBLine&)> OnLineMoved;
  std::function<void(TSimpleGraph&, Painter&, std::uint8_t, const Rect&)> OnBeforeDraw, OnAfterDraw;

  void SetMaxChannels(std::int32_t n);
  void SetBackColor(Color color);
  TBHorLine& AddHorLine();
  TBVerLine& AddVerLine();
  void AutoScaleYAxisD();
  void DrawData(Painter& canvas, const Rect& rect, std::uint8_t mode);
  void GetDims(Painter& canvas, const Rect& rect);
  void RecalcCursor(int x, int y);
  void DrawCursor(Painter& canvas, Point point);
  void RemoveCursor(Painter& canvas);
  int FilterXValue(int x) const { return FilterX(x, PlotLeft, PlotRight); }
  int FilterYValue(int y) const { return FilterY(y, PlotTop, PlotBottom); }
  // Screen point of point j of curve i; X rounded (cursor search) or truncated (drawing).
  Point CurvePoint(int curve, int j, bool roundX) const;

  void ReadFromStream(common::Stream& stream) override;
  void WriteToStream(common::Stream& stream) override;

  // GraphControl
  void AttachHost(GraphHost* host) override;
  const FontSpec& ControlFont() const override { return Font; }
  void PaintControl(Painter& canvas, const Rect& client) override;
  void RenderCopy(Painter& canvas, const Rect& client) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) override;
  void MouseMove(ShiftState shift, int x, int y, Painter& overlay) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) override;

 private:
  void ComputeTransforms();
  void DrawCurves(Painter& canvas);
  void DrawLines(Painter& canvas);
  void UpdateMouseCursor(int x, int y);
  int Cursor() const;
  void SetCursor(int id);

  GraphHost* host_ = nullptr;
  std::vector<Transform> yTransforms_;
  Transform xTransform_;
  std::vector<Point> points_;
  SavedArea cursorSave_;
  Rect cursorTextRect_;
};

}  // namespace graphs
