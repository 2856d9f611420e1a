// The window of the geometry canvas: keeps the picture in an image at the screen's pixel
// ratio and paints it in full only when asked (Refresh; the tool bar alone with
// RefreshToolBar), forwards mouse, wheel and keys to TUNVGeoCanvas and shows its hover hint as
// tool tip. The right button is left to the owner's context menu (customContextMenuRequested).
#pragma once

#include <QImage>
#include <QWidget>
#include <string>

#include "common/message_service.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas.hpp"

namespace appgeo {

class GeoCanvasWidget : public QWidget {
  Q_OBJECT
 public:
  explicit GeoCanvasWidget(common::MessageService& messages, QWidget* parent = nullptr);

  TUNVGeoCanvas& Canvas() { return canvas_; }
  // The whole picture is painted again before it is next shown.
  void Refresh();
  // Only the tool bar is painted again.
  void RefreshToolBar();
  // The current picture, painted first when needed.
  const QImage& Picture();
  // Full paints so far.
  int PaintCount() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void EnsurePicture();
  void RepaintPicture();
  void ShowHint(const QPoint& globalPosition);

  TUNVGeoCanvas canvas_;
  QImage picture_;
  bool stale_ = true;
  bool toolBarStale_ = false;
  int paints_ = 0;
  std::string shownHint_;
};

}  // namespace appgeo
