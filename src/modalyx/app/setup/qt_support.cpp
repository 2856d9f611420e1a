/*
 * Implements the shared helpers of the setup widgets: showing a combo text without it counting as
 * a user change, and marking a widget red through a property and its palette.
 */
#include "modalyx/app/setup/qt_support.hpp"

#include <QLineEdit>
#include <QPalette>
#include <QSignalBlocker>

namespace appsetup {

void MarkRed(QWidget* widget, bool red) {
  if (!widget) return;
  widget->setProperty("red", red);
  QWidget* text = widget;
  // For an editable combo box the line edit is recoloured, because it draws the text.
  if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit()) {
    text = combo->lineEdit();
  }
  QPalette palette = text->palette();
  // Clearing red restores the parent's colours, or default ones for a widget without a parent.
  const QPalette standard = text->parentWidget() ? text->parentWidget()->palette() : QPalette();
  for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    palette.setColor(role, red ? QColor(Qt::red) : standard.color(role));
  }
  text->setPalette(palette);
}

void ShowComboText(QComboBox* combo, const QString& text) {
  // Blocked signals and setModified(false) keep editingFinished from committing the shown text as
  // if it were typed.
  const QSignalBlocker block(combo);
  const int index = combo->findText(text);
  if (index >= 0) combo->setCurrentIndex(index);
  combo->setEditText(text);
  if (combo->lineEdit()) combo->lineEdit()->setModified(false);
}

bool IsMarkedRed(const QWidget* widget) { return widget && widget->property("red").toBool(); }

}  // namespace appsetup
