#include "modalyx/app/setup/qt_support.hpp"

#include <QPalette>

namespace appsetup {

void MarkRed(QWidget* widget, bool red) {
  if (!widget) return;
  widget->setProperty("red", red);
  QWidget* text = widget;
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
    text = combo->lineEdit();
  }
  QPalette palette = text->palette();
  const QPalette standard = text->parentWidget() ? text->parentWidget()->palette() : QPalette();
  for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    palette.setColor(role, red ? QColor(Qt::red) : standard.color(role));
  }
  text->setPalette(palette);
}

bool IsMarkedRed(const QWidget* widget) { return widget && widget->property("red").toBool(); }

}  // namespace appsetup
