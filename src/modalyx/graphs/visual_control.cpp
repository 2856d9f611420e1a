/*
 * Shared behaviour of the visual controls. RemoveChannel drops one connection and lets the
 * subclass set up the remaining channels again through its hooks. Painting fills the background,
 * calls DrawData and then AfterDrawData, and the white copy draws the same data in print mode. The
 * first mouse press activates the control exactly once, and the white focus frame appears only
 * from then on. Errors from std::exception are reported through the common handler instead of
 * leaving these methods.
 */
#include "modalyx/graphs/visual_control.hpp"

#include <algorithm>

#include "common/error_report.hpp"

namespace graphs {

void TVisualControl::AttachHost(GraphHost* host) { host_ = host; }

// Example: removing the second of four connections leaves three, calls SetupNoCh(3) and then
// SetupChannel for positions 1 and 2, the two connections that moved down. An unknown pointer
// changes nothing and calls no hook.
void TVisualControl::RemoveChannel(const host::IChannelConnection* connection) {
  try {
    auto it = std::find_if(Connections.begin(), Connections.end(),
                           [&](const auto& c) { return c.get() == connection; });
    if (it == Connections.end()) return;
    const auto pos = static_cast<std::int32_t>(it - Connections.begin());
    Connections.erase(it);
    const auto count = static_cast<std::int32_t>(Connections.size());
    SetupNoCh(count);
    for (std::int32_t k = pos; k < count; ++k) SetupChannel(k);
  } catch (const std::exception& e) {
    common::HandleException(e, "VisualControl.RemoveChannel");
  }
}

void TVisualControl::DrawData(Painter& canvas, const Rect& rect, std::uint8_t mode) {
  try {
    // The double white frame marks an active control; kModeNoFrame leaves it out even then.
    if (!Activated || mode == kModeNoFrame) return;
    canvas.SetPen(kWhite);
    canvas.FrameRect(rect);
    canvas.FrameRect({rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1});
  } catch (const std::exception& e) {
    common::HandleException(e, "VisualControl.DrawData");
  }
}

void TVisualControl::PaintControl(Painter& canvas, const Rect& client) {
  try {
    canvas.SetFont(Font);
    if (ClearBackground) canvas.FillRect(client, kBlack);
    DrawData(canvas, client, kModeScreen);
    AfterDrawData(canvas);
  } catch (const std::exception& e) {
    common::HandleException(e, "VisualControl.Paint");
  }
}

void TVisualControl::RenderCopy(Painter& canvas, const Rect& client) {
  // The flag is set only while the copy is drawn, so DrawData overrides can tell the copy from the
  // screen through RenderingCopy(); it is cleared after the catch, so a reported error does not
  // leave it set.
  renderingCopy_ = true;
  try {
    canvas.SetFont(Font);
    canvas.FillRect(client, kWhite);
    DrawData(canvas, client, kModePrint);
  } catch (const std::exception& e) {
    common::HandleException(e, "VisualControl.Paint");
  }
  renderingCopy_ = false;
}

void TVisualControl::Activate() {
  // Runs at most once, so later presses raise no new activation. The order is the subclass hook,
  // then the callback, then a repaint request to the host if one is attached.
  if (Activated) return;
  Activated = true;
  DoActivated();
  if (OnActivated) OnActivated(*this);
  if (host_) host_->Invalidate();
}

void TVisualControl::MouseDown(MouseButton, ShiftState, int, int, Painter&) {
  try {
    Activate();
  } catch (const std::exception& e) {
    common::HandleException(e, "VisualControl.MouseDown");
  }
}

}  // namespace graphs
