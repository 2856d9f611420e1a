/*
 * Builds the control's options form and keeps it in step with GyrobalControl in both directions.
 * Widget signals call the control's setters as the user edits, and Refresh copies the control's
 * PanelState back into the widgets with their signals blocked, so the copy does not call those
 * setters again. The constructor ends with Refresh, so the form first shows the control's values
 * rather than the widget defaults.
 */
#include "options_panel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gyrobal_control.hpp"

namespace gyrobal::vc {
namespace {

// Tightens a group box's inner layout; returns the layout so that creating and tightening it fit
// in one expression.
QVBoxLayout* Compact(QVBoxLayout* layout) {
  layout->setContentsMargins(4, 2, 2, 2);
  layout->setSpacing(1);
  return layout;
}

}  // namespace

OptionsPanel::OptionsPanel(GyrobalControl& control) : control_(control) {
  setObjectName("GyrobalOptions");
  setFixedSize(174, 400);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(185, 189, 203));  // 13352377 as a colour value
  setPalette(palette);
  QFont small = font();
  small.setPointSize(8);
  setFont(small);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);

  auto* resetGroup = new QGroupBox("Reset", this);
  auto* resetLayout = Compact(new QVBoxLayout(resetGroup));
  reset_ = new QPushButton("Reset all values", resetGroup);
  resetLayout->addWidget(reset_);
  layout->addWidget(resetGroup);

  auto* viewGroup = new QGroupBox("View options", this);
  auto* viewLayout = Compact(new QVBoxLayout(viewGroup));
  showNames_ = new QCheckBox("Show names in graph", viewGroup);
  trace_ = new QCheckBox("Trace current measure", viewGroup);
  viewLayout->addWidget(showNames_);
  viewLayout->addWidget(trace_);
  layout->addWidget(viewGroup);

  auto* optionsGroup = new QGroupBox("Options", this);
  auto* optionsLayout = Compact(new QVBoxLayout(optionsGroup));
  // Two identical rows, one per plane; the index is captured by value in the lambdas so each row
  // reports its own plane.
  for (int plane = 0; plane < 2; ++plane) {
    auto* row = new QHBoxLayout();
    divide_[plane] = new QCheckBox(QString("Divide plane %1 to").arg(plane + 1), optionsGroup);
    count_[plane] = new QSpinBox(optionsGroup);
    // The spin box range is the bound on divide counts the user can enter; Refresh later
    // overwrites the default with the control's value.
    count_[plane]->setRange(3, 360);
    count_[plane]->setValue(kDefaultDivideCount);
    count_[plane]->setFixedWidth(44);
    row->addWidget(divide_[plane]);
    row->addWidget(count_[plane]);
    optionsLayout->addLayout(row);
    // Both the check box and the spin box go through DivideChanged, which always sends the pair
    // (checked, count) together, so the control never sees one half of a plane's setting alone.
    connect(divide_[plane], &QCheckBox::toggled, this, [this, plane] { DivideChanged(plane); });
    connect(count_[plane], qOverload<int>(&QSpinBox::valueChanged), this,
            [this, plane] { DivideChanged(plane); });
  }
  leave_ = new QCheckBox("Leave trial weight on rotor", optionsGroup);
  optionsLayout->addWidget(leave_);
  layout->addWidget(optionsGroup);

  auto* autoGroup = new QGroupBox("Auto measure", this);
  auto* autoLayout = Compact(new QVBoxLayout(autoGroup));
  auto* autoLabel = new QLabel("Automatically stop measuring after", autoGroup);
  autoLabel->setWordWrap(true);
  autoLayout->addWidget(autoLabel);
  auto* autoRow = new QHBoxLayout();
  autoStop_ = new QComboBox(autoGroup);
  autoStop_->setEditable(true);
  // The combo box is editable, so the listed seconds are only suggestions; any typed text reaches
  // the control trimmed, and the control decides what it accepts.
  autoStop_->addItems({"0", "1", "2", "5", "10", "30", "60"});
  autoRow->addWidget(autoStop_);
  autoRow->addWidget(new QLabel("seconds.", autoGroup));
  autoLayout->addLayout(autoRow);
  layout->addWidget(autoGroup);

  linkInstances_ = new QCheckBox("Link multiple instances", this);
  linkTrialWeights_ = new QCheckBox("Link trial weights", this);
  layout->addWidget(linkInstances_);
  layout->addWidget(linkTrialWeights_);
  layout->addStretch(1);

  connect(reset_, &QPushButton::clicked, this, [this] { control_.AskResetAll(); });
  connect(showNames_, &QCheckBox::toggled, this, [this](bool on) { control_.SetShowNames(on); });
  connect(trace_, &QCheckBox::toggled, this, [this](bool on) { control_.SetTraceCurrent(on); });
  connect(leave_, &QCheckBox::toggled, this,
          [this](bool on) { control_.SetLeaveTrialWeight(on); });
  connect(autoStop_, &QComboBox::currentTextChanged, this,
          [this](const QString& text) { control_.SetAutoStopText(text.trimmed().toStdString()); });
  connect(linkInstances_, &QCheckBox::toggled, this,
          [this](bool on) { control_.SetLinkInstances(on); });
  // Listens to clicked, not toggled, so only a user click asks the control; Refresh's setChecked
  // does not. When the control refuses, the box is put back with its signals blocked, so the
  // revert itself sends nothing.
  connect(linkTrialWeights_, &QCheckBox::clicked, this, [this](bool on) {
    if (!control_.ChangeLinkTrialWeights(on)) {
      const QSignalBlocker block(linkTrialWeights_);
      linkTrialWeights_->setChecked(!on);  // back to the state before the click
    }
  });
  // Without this call the widgets would keep their built-in defaults until the control next asks
  // for a refresh.
  Refresh();
}

// Reads both widgets of the plane at call time, so a change to either one sends the current state
// of both.
void OptionsPanel::DivideChanged(int plane) {
  control_.SetDivide(plane, divide_[plane]->isChecked(), count_[plane]->value());
}

// Each of the ten blockers lives until the end of the method, so every setChecked, setValue and
// setEditText below changes the widget without reaching the control.
void OptionsPanel::Refresh() {
  const PanelState s = control_.Panel();
  const QSignalBlocker b1(showNames_), b2(trace_), b3(divide_[0]), b4(divide_[1]), b5(count_[0]),
      b6(count_[1]), b7(leave_), b8(autoStop_), b9(linkInstances_), b10(linkTrialWeights_);
  reset_->setEnabled(s.resetEnabled);
  showNames_->setChecked(s.showNames);
  trace_->setChecked(s.traceCurrent);
  for (int plane = 0; plane < 2; ++plane) {
    divide_[plane]->setChecked(s.divide[plane]);
    count_[plane]->setValue(s.divideCount[plane]);
  }
  // When the control reports plane 2 as unavailable, both its check box and its count are
  // disabled, but they still show the values in the state.
  divide_[1]->setEnabled(s.divide2Enabled);
  count_[1]->setEnabled(s.divide2Enabled);
  leave_->setChecked(s.leaveTrialWeight);
  leave_->setEnabled(s.leaveEnabled);
  // Formats with up to ten significant digits, so 2.5 becomes "2.5" and 30 becomes "30"; the text
  // is replaced only when the trimmed current text differs, so an entry such as " 30 " that the
  // user is typing is left as it is.
  const QString seconds = QString::number(s.autoStopSeconds, 'g', 10);
  if (autoStop_->currentText().trimmed() != seconds) autoStop_->setEditText(seconds);
  linkInstances_->setChecked(s.linkInstances);
  linkTrialWeights_->setChecked(s.linkTrialWeights);
}

}  // namespace gyrobal::vc
