/*
 * Places the axis strips, title bar and right panel around a plot rectangle, and passes mouse
 * presses and releases to whichever panel contains the point. A cursor picture is XOR-drawn over
 * pixels saved beforehand, so it can be removed by restoring them without a repaint. The
 * constructor and AttachHost connect the child panels to the host. GetDims measures the panels and
 * sets PlotLeft…PlotBottom, which FilterXValue relies on.
 */
#include "modalyx/graphs/data_graph.hpp"

#include "common/error_report.hpp"

namespace graphs {

TDataGraph::TDataGraph() {
  XAxes.Members.push_back(&XAxis);
  for (TGraphPanel* p : std::initializer_list<TGraphPanel*>{&XAxis, &TopPanel, &RightPanel})
    p->BackColor = kBlack;
  // TopPanel receives a copy of the default Title here; later assignments to Title do not change
  // it through this constructor.
  TopPanel.Title = Title;
}

void TDataGraph::AttachHost(GraphHost* host) {
  TVisualControl::AttachHost(host);
  for (TGraphPanel* p :
       std::initializer_list<TGraphPanel*>{&XAxes, &YAxes, &XAxis, &TopPanel, &RightPanel})
    p->Owner = host;
  // The Y-axis members get the host one by one, because the loop above reaches only the YAxes
  // group itself.
  for (TGraphPanel* m : YAxes.Members) m->Owner = host;
}

void TDataGraph::GetDims(Painter& canvas, const Rect& rect) {
  try {
    XAxes.GetDims(canvas);
    YAxes.GetDims(canvas);
    TopPanel.GetDims(canvas);
    RightPanel.GetDims(canvas);
    // Every panel is measured first, so LayoutGraph can size the plot from the Y-axes width,
    // X-axes height, title height and right-panel width.
    const GraphLayout g =
        LayoutGraph(rect, {YAxes.Width, XAxes.Height, TopPanel.Height, RightPanel.Width});
    XAxes.SetBounds(g.xAxes);
    YAxes.SetBounds(g.yAxes);
    TopPanel.SetBounds(g.title);
    RightPanel.SetBounds(g.right);
    if (Grid) Grid->SetBounds(g.plot);
    PlotLeft = g.plot.left;
    PlotTop = g.plot.top;
    PlotRight = g.plot.right;
    PlotBottom = g.plot.bottom;
  } catch (const std::exception& e) {
    common::HandleException(e, "Datagraph.GetDims");
  }
}

void TDataGraph::DrawCursor(Painter& canvas, Point point, SavedArea& save) {
  try {
    const int w = canvas.PictureWidth(PictureId::kCursor2);
    const int h = canvas.PictureHeight(PictureId::kCursor2);
    // The area is centred on the point: a 16-pixel-wide picture at x = 100 spans 92 to 108.
    const Rect area{point.x - w / 2, point.y - h / 2, point.x - w / 2 + w, point.y - h / 2 + h};
    canvas.SaveArea(area, save);
    canvas.DrawPicture(PictureId::kCursor2, area.left, area.top, PictureMode::kXor);
  } catch (const std::exception& e) {
    common::HandleException(e, "TDataGraph.DrawCursor");
  }
}

void TDataGraph::RemoveCursor(Painter& canvas, SavedArea& save) {
  try {
    // Only a saved area is restored. Clearing valid makes a second call do nothing, so stale
    // pixels are not painted back.
    if (save.valid) canvas.RestoreArea(save);
    save.valid = false;
  } catch (const std::exception& e) {
    common::HandleException(e, "TDataGraph.RemoveCursor");
  }
}

void TDataGraph::ForwardMouseUp(MouseButton b, ShiftState s, int x, int y) {
  for (TGraphPanel* p : std::initializer_list<TGraphPanel*>{&XAxes, &YAxes, &TopPanel, &RightPanel})
    if (p->InBounds(x, y)) p->MouseUp(b, s, x, y);
}

void TDataGraph::MouseMove(ShiftState, int x, int y, Painter&) {
  // The enter-value cursor shows within 30 pixels of the top or bottom end of the Y-axes strip.
  const bool nearEnd =
      YAxes.InBounds(x, y) && (y < YAxes.Top + 30 || y > YAxes.Top + YAxes.Height - 30);
  SetCursor(nearEnd ? kCursorEnterValue : kCursorDefault);
}

void TDataGraph::MouseUp(MouseButton b, ShiftState s, int x, int y, Painter&) {
  ForwardMouseUp(b, s, x, y);
  if (Host()) Host()->Invalidate();
}

void TDataGraph::MouseDown(MouseButton b, ShiftState s, int x, int y, Painter& overlay) {
  for (TGraphPanel* p : std::initializer_list<TGraphPanel*>{&XAxes, &YAxes, &TopPanel, &RightPanel})
    if (p->InBounds(x, y)) p->MouseDown(b, s, x, y);
  // The panels handle the press first, then the base control does.
  TVisualControl::MouseDown(b, s, x, y, overlay);
}

}  // namespace graphs
