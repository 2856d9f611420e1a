// What a graph window needs of the graph it shows: a full paint, a white copy for the
// clipboard, and the mouse. Mouse handlers receive a painter on the window's current picture
// so the cursor can move without a full repaint.
#pragma once

#include "modalyx/graphs/painter.hpp"
#include "modalyx/graphs/panels.hpp"

namespace graphs {

class GraphControl {
 public:
  virtual ~GraphControl() = default;
  virtual void AttachHost(GraphHost* host) = 0;
  virtual const FontSpec& ControlFont() const = 0;
  // Full paint of the screen picture.
  virtual void PaintControl(Painter& canvas, const Rect& client) = 0;
  // The picture for the clipboard, black on white.
  virtual void RenderCopy(Painter& canvas, const Rect& client) = 0;
  virtual void MouseDown(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) = 0;
  virtual void MouseMove(ShiftState shift, int x, int y, Painter& overlay) = 0;
  virtual void MouseUp(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) = 0;
};

}  // namespace graphs
