// The "General settings" dialog: two folders with their "..." buttons and the beep check box.
#pragma once

#include <QDialog>

#include "modalyx/app/shell/general_settings.hpp"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace appforms {

// Besides being a dialog, it implements the view interface that GeneralSettings drives; the
// overrides below belong to that interface.
class TGeneralSetupForm : public QDialog, public appshell::GeneralSettingsView {
 public:
  TGeneralSetupForm(appshell::GeneralSettings& logic, QWidget* parent = nullptr);

  void SetDataDirectory(const std::string& text) override;
  std::string DataDirectory() const override;
  void SetGeometryDirectory(const std::string& text) override;
  std::string GeometryDirectory() const override;
  void SetBeepOnTrigger(bool on) override;
  bool BeepOnTrigger() const override;
  bool Execute() override;

 private:
  // Held by reference and not owned, so the logic object must outlive the form.
  appshell::GeneralSettings& logic_;
  // Created in the constructor and owned by the dialog through Qt parenting.
  QLineEdit* dataDir_;
  QLineEdit* geometryDir_;
  QCheckBox* beep_;
};

}  // namespace appforms
