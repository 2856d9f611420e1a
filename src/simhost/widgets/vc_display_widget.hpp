// A display on screen holding one visual control: the control paints through a QPainter on the
// widget's offscreen image (its device context), and the widget shows that image. Repaint
// requests of the control may come from any thread; they are queued to the user-interface
// thread, and several requests before the next paint give one paint.
#pragma once

#include <QImage>
#include <QWidget>
#include <atomic>
#include <memory>
#include <thread>

#include "simhost/vc/vc_display.hpp"

namespace simhost {

class VcDisplayWidget : public QWidget {
 public:
  // Shows the display (its own, or one a display list keeps); sized to the record's
  // Width × Height when it gives them.
  explicit VcDisplayWidget(std::shared_ptr<vc::VcDisplay> display, QWidget* parent = nullptr);
  ~VcDisplayWidget() override;

  vc::VcDisplay& Display() { return *display_; }
  // The last picture the control drew (null before the first paint).
  const QImage& Image() const { return image_; }

  void SetLightBackground(bool light);
  bool LightBackground() const { return light_; }

  // Makes the control paint into the image now (command 1), then updates the widget.
  void Render();
  // Paints made so far, and repaint requests that reached the user-interface thread.
  int PaintCount() const { return paints_; }
  int RequestsHandled() const { return handled_; }
  std::thread::id LastRequestThread() const { return requestThread_; }

  // Options panel in `panel` (a side panel of the window), or without one in a child window
  // of this widget placed at the right edge. `panel` must outlive the shown options or be
  // emptied first with HideOptions.
  bool ShowOptions(QWidget* panel = nullptr);
  void HideOptions();
  QWidget* OptionsHost() const { return options_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void RequestRepaint();
  void HandleRequest();

  std::shared_ptr<vc::VcDisplay> display_;
  QImage image_;
  bool light_ = true;
  bool dirty_ = true;
  int paints_ = 0;
  int handled_ = 0;
  std::thread::id requestThread_;
  std::atomic<bool> pending_{false};
  QWidget* options_ = nullptr;
  QWidget* shownIn_ = nullptr;  // where the options panel is now
};

}  // namespace simhost
