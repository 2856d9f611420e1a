// Helpers of the setup widgets: list combo boxes, typed texts taken when committed, red marks;
// and the window program's common widget helpers.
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
#include "modalyx/app/qtsupport/qt_support.hpp"

namespace appsetup {

using appqt::ColorFromBgr;
using appqt::FromQt;
using appqt::GuardedSlot;
using appqt::Scaled;
using appqt::ToQt;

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
