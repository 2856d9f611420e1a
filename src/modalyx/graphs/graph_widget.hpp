// The window of a graph: keeps the screen picture in an image, repaints it in full only when
// asked, lets the graph move its cursor on the picture between full paints, maps cursor ids
// to mouse cursors and asks for values with TValueInputForm.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

#include "modalyx/graphs/graph_control.hpp"

namespace graphs {

class GraphWidget : public QWidget, public GraphHost {
  Q_OBJECT
 public:
  explicit GraphWidget(GraphControl& graph, QWidget* parent = nullptr);
  ~GraphWidget() override;

  // GraphHost
  void Invalidate() override;
  void SetCursorId(int id) override;
  int CursorId() const override { return cursorId_; }
  std::optional<std::string> InputValue(int x, int y, const std::string& text) override;

  // Replaces the value window (tests).
  std::function<std::optional<std::string>(int, int, const std::string&)> ValueInput;
  // The picture of the graph on a white background (for the clipboard); also put on the
  // clipboard when toClipboard.
  QImage GetWhiteGraph(bool toClipboard = true);
  QImage TakeScreenShot() { return GetWhiteGraph(true); }
  // The current screen picture, repainted first when needed.
  const QImage& Picture();
  GraphControl& Graph() { return graph_; }

 signals:
  // Every mouse press, after the graph has handled it: the position in the window and
  // whether it lay on the graph's X axis (always false for a graph without one).
  void mousePressed(QPoint position, bool onXAxis);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void RepaintPicture();
  void EnsurePicture();
  bool OnXAxis(QPoint position) const;
  template <class F>
  void OnPicture(F&& body);

  GraphControl& graph_;
  QImage picture_;
  bool stale_ = true;
  int cursorId_ = 0;
};

}  // namespace graphs
