/*
 * A small frameless dialog, a line edit beside an "Ok" button, that asks for one value. Ask builds
 * it on the stack, places it at the given screen point, fills in the text and runs it modally,
 * returning the edited text only when the dialog was accepted. Before it appears, showEvent pulls
 * it back inside the available area of its screen, then selects the text and gives it focus so
 * typing replaces the old value at once.
 */
#include "modalyx/graphs/value_input_form.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>

#include "common/error_report.hpp"

namespace graphs {

TValueInputForm::TValueInputForm(QWidget* parent) : QDialog(parent, Qt::FramelessWindowHint) {
  setWindowTitle("Value input");
  // The fixed 156×27 size holds the edit (0 … 105) and the button (107 … 156) side by side with a
  // two-pixel gap.
  setFixedSize(156, 27);
  ValueEdit = new QLineEdit(this);
  ValueEdit->setObjectName("ValueEdit");
  ValueEdit->setGeometry(0, 0, 105, 27);
  OkButton = new QPushButton("Ok", this);
  OkButton->setObjectName("OkPanel");
  OkButton->setGeometry(107, 0, 49, 27);
  // With auto-default off, Enter in the edit is not also taken as a button press; the
  // returnPressed connection below is what accepts it.
  OkButton->setAutoDefault(false);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(ValueEdit, &QLineEdit::returnPressed, this, &QDialog::accept);
}

void TValueInputForm::showEvent(QShowEvent* event) {
  try {
    const QScreen* screen = QGuiApplication::screenAt(pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      const QRect area = screen->availableGeometry();
      QPoint p = pos();
      // Clamps the corner so the whole window stays on screen: with area.right() = 1919, a width
      // of 156 and x = 1850, the right edge would reach 2006, so x becomes 1763. The bottom edge
      // is handled the same way.
      if (p.x() + width() > area.right()) p.setX(area.right() - width());
      if (p.y() + height() > area.bottom()) p.setY(area.bottom() - height());
      move(p);
    }
  } catch (const std::exception& e) {
    common::HandleException(e, "ValueinpitForm.FormShow");
  }
  // Runs even when placement failed, so the dialog always opens with its text selected and
  // focused.
  ValueEdit->selectAll();
  ValueEdit->setFocus();
  QDialog::showEvent(event);
}

std::optional<std::string> TValueInputForm::Ask(QWidget* parent, QPoint screenPos,
                                                const std::string& text) {
  TValueInputForm form(parent);
  form.move(screenPos);
  form.ValueEdit->setText(QString::fromStdString(text));
  // Escape or closing the window rejects the dialog, which gives nullopt.
  if (form.exec() != QDialog::Accepted) return std::nullopt;
  return form.ValueEdit->text().toStdString();
}

}  // namespace graphs
