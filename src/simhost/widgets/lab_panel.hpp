// The simulated lab's own small window: where the person at the structure holds the hammer.
// A roving-hammer test moves the hammer from point to point; here that is typing the point
// (or stepping to the next node) while the measurement program keeps running.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "simhost/engine.hpp"

namespace simhost {

class LabPanel : public QWidget {
 public:
  explicit LabPanel(Engine& engine, QWidget* parent = nullptr);
  // Shows where the hammer is now.
  void Reload();
  // Moves the hammer to the typed point; false (with the reason shown) when it is no point of
  // the lab.
  bool MoveTo(const QString& label);
  // The next or previous node of the lab, same direction and sign.
  void Step(int direction);
  QLineEdit* PointEdit() const { return point_; }
  QString Message() const { return message_->text(); }

 private:
  Engine& engine_;
  QLineEdit* point_;
  QLabel* current_;
  QLabel* message_;
};

}  // namespace simhost
