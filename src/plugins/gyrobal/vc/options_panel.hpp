// The control's options panel (174 × 400, borderless): a Qt form that only moves values between
// its widgets and GyrobalControl, which holds the rules.
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSpinBox;

namespace gyrobal::vc {

class GyrobalControl;

class OptionsPanel : public QWidget {
 public:
  explicit OptionsPanel(GyrobalControl& control);

  // Takes every value and enable state from the control.
  void Refresh();

  QPushButton* ResetButton() const { return reset_; }
  QCheckBox* ShowNames() const { return showNames_; }
  QCheckBox* TraceCurrent() const { return trace_; }
  QCheckBox* Divide(int plane) const { return divide_[plane]; }
  QSpinBox* DivideCount(int plane) const { return count_[plane]; }
  QCheckBox* LeaveTrialWeight() const { return leave_; }
  QComboBox* AutoStop() const { return autoStop_; }
  QCheckBox* LinkInstances() const { return linkInstances_; }
  QCheckBox* LinkTrialWeights() const { return linkTrialWeights_; }

 private:
  void DivideChanged(int plane);

  GyrobalControl& control_;
  QPushButton* reset_;
  QCheckBox* showNames_;
  QCheckBox* trace_;
  QCheckBox* divide_[2];
  QSpinBox* count_[2];
  QCheckBox* leave_;
  QComboBox* autoStop_;
  QCheckBox* linkInstances_;
  QCheckBox* linkTrialWeights_;
};

}  // namespace gyrobal::vc
