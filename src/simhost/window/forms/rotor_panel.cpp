/*
 * Builds one group box for each of RotorMasses::kPlanes planes and routes its buttons to the
 * RotorMasses object this panel owns. Each box holds a list of attached masses, spin boxes for a
 * new mass's grams and angle, Attach and Remove buttons, and a label for the vibration response.
 * After a change, the plane's list is rebuilt from RotorMasses and the response labels of all
 * planes are refreshed. A RotorInputError shows an error message and returns before any redraw.
 * Reload re-reads the masses through RotorMasses::Reload before redrawing; Refresh only updates
 * the response labels.
 */
#include "simhost/window/forms/rotor_panel.hpp"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "plugins/runtime/suite_runtime.hpp"

namespace simhost::window {

RotorPanel::RotorPanel(Engine& engine, QWidget* parent) : QWidget(parent), masses_(engine) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  // MakePlane fills planes_[plane], so every plane must be built before the Reload below reads
  // those controls.
  for (int plane = 0; plane < RotorMasses::kPlanes; ++plane) layout->addWidget(MakePlane(plane));
  layout->addStretch(1);
  Reload();
}

QWidget* RotorPanel::MakePlane(int plane) {
  auto* box = new QGroupBox(tr("Plane %1").arg(plane + 1));
  PlaneControls& c = planes_[plane];
  c.masses = new QListWidget;
  c.masses->setObjectName(QString("RotorMasses%1").arg(plane + 1));
  c.masses->setMaximumHeight(72);
  c.grams = new QDoubleSpinBox;
  c.grams->setObjectName(QString("RotorGrams%1").arg(plane + 1));
  // The lower bound of 0.01 g means a zero or negative mass cannot be entered. The default for a
  // new mass is 10 g.
  c.grams->setRange(0.01, 10000);
  c.grams->setDecimals(2);
  c.grams->setValue(10);
  c.grams->setSuffix(" g");
  c.angle = new QDoubleSpinBox;
  c.angle->setObjectName(QString("RotorAngle%1").arg(plane + 1));
  c.angle->setRange(0, 359.9);
  c.angle->setDecimals(1);
  // With wrapping, stepping up past 359.9° goes back to 0° instead of stopping.
  c.angle->setWrapping(true);
  c.angle->setSuffix("\u00b0");
  c.attach = new QPushButton(tr("Attach"));
  c.remove = new QPushButton(tr("Remove"));
  c.remove->setToolTip(tr("Remove the mass chosen in the list"));
  c.response = new QLabel;
  c.response->setObjectName(QString("RotorResponse%1").arg(plane + 1));
  c.response->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* entry = new QHBoxLayout;
  entry->addWidget(c.grams);
  entry->addWidget(new QLabel(tr("at")));
  entry->addWidget(c.angle);
  entry->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(c.attach);
  buttons->addWidget(c.remove);
  auto* form = new QFormLayout(box);
  form->addRow(tr("Masses:"), c.masses);
  form->addRow(tr("New mass:"), entry);
  form->addRow(QString(), buttons);
  form->addRow(tr("1\u00d7 vibration:"), c.response);
  c.response->setToolTip(tr("Once-per-revolution vibration at this measuring plane"));

  // plane is captured by value, so each box's buttons act on their own plane.
  connect(c.attach, &QPushButton::clicked, this, [this, plane] { Attach(plane); });
  connect(c.remove, &QPushButton::clicked, this, [this, plane] { Remove(plane); });
  connect(c.masses, &QListWidget::currentRowChanged, this,
          [this, plane](int row) { planes_[plane].remove->setEnabled(row >= 0); });
  return box;
}

void RotorPanel::Attach(int plane) {
  try {
    masses_.Attach(plane, planes_[plane].grams->value(), planes_[plane].angle->value());
  } catch (const RotorInputError& e) {
    runtime::ShowMessage(common::MessageKind::kError, e.what());
    return;
  }
  ShowMasses(plane);
  // Selects the list's last row; that fires currentRowChanged, which enables Remove.
  planes_[plane].masses->setCurrentRow(planes_[plane].masses->count() - 1);
  Refresh();
}

void RotorPanel::Remove(int plane) {
  // The list row is passed as the mass index. ShowMasses builds the list in the order
  // Masses(plane) returns, so the row matches that order.
  const int row = planes_[plane].masses->currentRow();
  if (row < 0) return;
  try {
    masses_.Remove(plane, row);
  } catch (const RotorInputError& e) {
    runtime::ShowMessage(common::MessageKind::kError, e.what());
    return;
  }
  ShowMasses(plane);
  Refresh();
}

void RotorPanel::ShowMasses(int plane) {
  QListWidget* list = planes_[plane].masses;
  list->clear();
  for (const RotorMass& m : masses_.Masses(plane)) {
    list->addItem(QString::fromStdString(RotorMasses::MassText(m)));
  }
  // Right after clear() the current row is -1, so Remove stays disabled until a mass is picked.
  planes_[plane].remove->setEnabled(list->currentRow() >= 0);
}

void RotorPanel::Reload() {
  masses_.Reload();
  for (int plane = 0; plane < RotorMasses::kPlanes; ++plane) ShowMasses(plane);
  Refresh();
}

void RotorPanel::Refresh() {
  for (int plane = 0; plane < RotorMasses::kPlanes; ++plane) {
    const QString text = QString::fromStdString(masses_.ResponseText(plane));
    // setText runs only when the text differs, so the frequent calls leave unchanged labels alone.
    if (planes_[plane].response->text() != text) planes_[plane].response->setText(text);
  }
}

}  // namespace simhost::window
