// The Nyquist (circle) plot of the circle fit of one stored result.
#pragma once

#include <cstdint>

#include "modalyx/graphs/graph_control.hpp"
#include "modalyx/project/frf_result.hpp"

namespace graphs {

// Mouse input is ignored: the three mouse handlers below do nothing, and AttachHost keeps no host,
// so this graph never asks a host for anything.
class TModCircGraph : public GraphControl {
 public:
  // Not owned by the graph; nullptr until set.
  const project::TFRFData* Project = nullptr;
  // -1 by default.
  std::int32_t Index = -1;

  // ControlFont hands out this member, so the host reads the font that the graph itself keeps.
  FontSpec Font;

  void Paint(Painter& canvas, const Rect& client);

  void AttachHost(GraphHost*) override {}
  const FontSpec& ControlFont() const override { return Font; }
  // Screen painting and copy rendering both go through Paint, so both give the same picture.
  void PaintControl(Painter& canvas, const Rect& client) override { Paint(canvas, client); }
  void RenderCopy(Painter& canvas, const Rect& client) override { Paint(canvas, client); }
  void MouseDown(MouseButton, ShiftState, int, int, Painter&) override {}
  void MouseMove(ShiftState, int, int, Painter&) override {}
  void MouseUp(MouseButton, ShiftState, int, int, Painter&) override {}

 private:
  void DrawFit(Painter& canvas, const modal::TModalCircle& circle, int width, int height);
};

}  // namespace graphs
