// Small helpers shared by the setup widgets: sizes at the screen's resolution, colours of the
// logic, text conversion, and the guard every slot runs its body in.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "common/error_report.hpp"

namespace appsetup {

// A size given in pixels at 96 dpi, at the widget's logical resolution.
inline int Scaled(const QWidget* widget, int pixels) {
  return qRound(pixels * widget->logicalDpiY() / 96.0);
}

// 0x00BBGGRR → QColor.
inline QColor ColorFromBgr(std::int32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) { return text.toStdString(); }

// Runs a slot's body; an exception goes to the application's error report with the handler's
// place name and never crosses the Qt event loop.
template <class Body>
void GuardedSlot(const char* place, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    try {
      common::HandleException(e, place);
    } catch (const std::exception& unhandled) {
      qWarning("%s", unhandled.what());
    } catch (...) {
      qWarning("Unknown error while reporting in %s", place);
    }
  } catch (...) {
    qWarning("Unknown error in %s", place);
  }
}

template <std::size_t N>
QComboBox* NewComboBox(const char* name, const std::array<std::string_view, N>& items,
                       bool editable, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(editable);
  for (const auto item : items) combo->addItem(ToQt(item));
  return combo;
}

// Calls `apply` with the text once the user has chosen a list item or finished typing (Enter,
// or leaving the field after a change), not on every key.
template <class Apply>
void OnTextCommitted(QComboBox* combo, QObject* context, Apply apply) {
  combo->setInsertPolicy(QComboBox::NoInsert);
  QObject::connect(combo, &QComboBox::activated, context, [combo, apply] {
    combo->lineEdit()->setModified(false);
    apply(combo->currentText());
  });
  QObject::connect(combo->lineEdit(), &QLineEdit::editingFinished, context, [combo, apply] {
    if (!combo->lineEdit()->isModified()) return;
    combo->lineEdit()->setModified(false);
    apply(combo->currentText());
  });
}

template <class Apply>
void OnTextCommitted(QLineEdit* edit, QObject* context, Apply apply) {
  QObject::connect(edit, &QLineEdit::editingFinished, context, [edit, apply] {
    if (!edit->isModified()) return;
    edit->setModified(false);
    apply(edit->text());
  });
}

// Shows `text` in an editable combo box. The list item of that text becomes the current one
// too: an editable combo box reports its text as chosen when it loses the focus while its
// text and its current item differ, and that would apply the shown value once more.
void ShowComboText(QComboBox* combo, const QString& text);

// Red text marks a value that could not be taken; the "red" property lets tests and style
// sheets see it.
void MarkRed(QWidget* widget, bool red);
bool IsMarkedRed(const QWidget* widget);

}  // namespace appsetup
