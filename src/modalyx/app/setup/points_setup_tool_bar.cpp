/*
 * Builds the points-setup tool bar as a single row: a bold caption with Add and Remove buttons for
 * excitations, a sunken separator, then the same for responses. Each click calls its MeasureSetup
 * member through GuardedSlot, tagged with its place name. The returned bool is dropped, because
 * MeasureSetup updates the grid itself when a list changes.
 */
#include "modalyx/app/setup/points_setup_tool_bar.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "modalyx/app/setup/qt_support.hpp"

namespace appsetup {

PointsSetupToolBar::PointsSetupToolBar(MeasureSetup& setup, QWidget* parent)
    : QWidget(parent), setup_(setup) {
  setObjectName("PointsSetupToolBar");
  auto* row = new QHBoxLayout(this);
  const int m = Scaled(this, 4);
  row->setContentsMargins(m, m, m, m);
  row->setSpacing(m);

  // A member-function pointer lets one lambda wire all four buttons. The place pointer and the
  // handler are captured by value, because the click lambda outlives this constructor.
  const auto button = [this, row](const char* name, const QString& text, const QString& tip,
                                  const char* place, bool (MeasureSetup::*handler)()) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setMinimumWidth(Scaled(this, 64));
    connect(b, &QToolButton::clicked, this,
            [this, place, handler] { GuardedSlot(place, [&] { (setup_.*handler)(); }); });
    row->addWidget(b);
  };
  const auto caption = [this, row](const QString& text) {
    auto* label = new QLabel(text, this);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    row->addWidget(label);
  };

  caption(tr("Excitations"));
  button("AddExcButton", tr("Add"), tr("Add an excitation channel"), "MainForm.AddExcButtonClick",
         &MeasureSetup::AddExcButtonClick);
  button("RemoveExcButton", tr("Remove"), tr("Remove the last excitation channel"),
         "MainForm.RemoveExcButtonClick", &MeasureSetup::RemoveExcButtonClick);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  row->addSpacing(m);
  row->addWidget(separator);
  row->addSpacing(m);
  caption(tr("Responses"));
  button("AddRespButton", tr("Add"), tr("Add a response channel"), "MainForm.AddRespButtonClick",
         &MeasureSetup::AddRespButtonClick);
  button("RemoveRespButton", tr("Remove"), tr("Remove the last response channel"),
         "MainForm.RemoveRespButtonClick", &MeasureSetup::RemoveRespButtonClick);
  // The stretch keeps the captions and buttons packed to the left.
  row->addStretch(1);
}

}  // namespace appsetup
