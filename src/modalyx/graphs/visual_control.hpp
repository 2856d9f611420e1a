// The base of the displays that draw through one off-screen picture: selection, activation
// by the first click, the focus frame, the white copy for the clipboard and the channel
// connections a display reads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/channel.hpp"
#include "modalyx/graphs/graph_control.hpp"
#include "modalyx/graphs/simple_vc.hpp"

namespace graphs {

class TVisualControl : public TSimpleVC, public GraphControl {
 public:
  using TSimpleVC::RemoveChannel;

  bool ClearBackground = true;
  bool Activated = false;
  std::function<void(TVisualControl&)> OnActivated;
  std::vector<std::shared_ptr<host::IChannelConnection>> Connections;
  float SampleRate = 0;
  FontSpec Font;
  int Width = 400, Height = 200;

  virtual void DoActivated() {}
  virtual void Initiate() {}
  // Removes the connection and sets the channels from its position on up again.
  virtual void RemoveChannel(const host::IChannelConnection* connection);
  virtual void SetupNoCh(std::int32_t /*count*/) {}
  virtual void SetupChannel(std::int32_t /*index*/) {}
  virtual void DrawData(Painter& canvas, const Rect& rect, std::uint8_t mode);
  virtual void AfterDrawData(Painter& /*canvas*/) {}
  virtual void ClearData() {}
  virtual void CopyDataToStream(common::Stream& /*stream*/) {}
  float DataSampleRate() const { return SampleRate; }

  // GraphControl
  void AttachHost(GraphHost* host) override;
  const FontSpec& ControlFont() const override { return Font; }
  void PaintControl(Painter& canvas, const Rect& client) override;
  void RenderCopy(Painter& canvas, const Rect& client) override;
  void MouseDown(MouseButton button, ShiftState shift, int x, int y, Painter& overlay) override;
  void MouseMove(ShiftState, int, int, Painter&) override {}
  void MouseUp(MouseButton, ShiftState, int, int, Painter&) override {}

 protected:
  GraphHost* Host() const { return host_; }
  bool RenderingCopy() const { return renderingCopy_; }
  void Activate();

 private:
  GraphHost* host_ = nullptr;
  bool renderingCopy_ = false;
};

}  // namespace graphs
