// The hardware-setup dialog: sample rate and the lab's signal sources.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>

#include "simhost/channel_table.hpp"

namespace simhost {

class HardwareDialog : public QDialog {
 public:
  explicit HardwareDialog(Engine& engine, QWidget* parent = nullptr);
  // Applies the fields; false (with the reason shown) when the engine refused them.
  bool Apply();
  QComboBox* SampleRate() const { return rate_; }
  QComboBox* Excitation() const { return excitation_; }
  QDoubleSpinBox* HammerHeight() const { return hammerHeight_; }
  QString Message() const { return message_->text(); }

 private:
  void done(int result) override;

  Engine& engine_;
  QComboBox* rate_;
  QComboBox* excitation_;
  QDoubleSpinBox* hammerHeight_;
  QDoubleSpinBox* hammerInterval_;
  QDoubleSpinBox* shakerRms_;
  QDoubleSpinBox* rpm_;
  QSpinBox* seed_;
  QLabel* message_;
};

}  // namespace simhost
