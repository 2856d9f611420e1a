// The base of the FRF display: an X axis, the title bar and the right panel around a plot,
// with the cursor picture saved, XOR-drawn and restored without a full repaint.
#pragma once

#include <memory>
#include <string>

#include "modalyx/graphs/panels.hpp"
#include "modalyx/graphs/visual_control.hpp"

namespace graphs {

class TDataGraph : public TVisualControl {
 public:
  TDataGraph();

  TAxes XAxes, YAxes;
  TXAxis XAxis;
  TTopPanel TopPanel;
  TRightPanel RightPanel;
  std::int32_t PlotLeft = 0, PlotTop = 0, PlotRight = 0, PlotBottom = 0;
  std::unique_ptr<TXYTicks> Grid;
  std::string Title = "Title";
  Color BackColor = kBlack;
  Color FrameColor = kGray;

  virtual void GetDims(Painter& canvas, const Rect& rect);
  virtual void ChangeTimeScale() {}
  // Saves the pixels under the cursor picture centred on point and XOR-draws it.
  void DrawCursor(Painter& canvas, Point point, SavedArea& save);
  void RemoveCursor(Painter& canvas, SavedArea& save);
  int FilterXValue(int x) const { return std::clamp(x, PlotLeft + 1, PlotRight - 1); }

  void AttachHost(GraphHost* host) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) override;
  void MouseMove(ShiftState shift, int x, int y, Painter& overlay) override;
  void MouseUp(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) override;

 protected:
  void SetCursor(int id) {
    if (Host()) Host()->SetCursorId(id);
  }
  int Cursor() const { return Host() ? Host()->CursorId() : kCursorDefault; }
  void ForwardMouseUp(MouseButton button, ShiftState shift, int x, int y);
  SavedArea cursorSave_;
};

}  // namespace graphs
