/*
 * Qt view for the general settings, holding two folder edits and a beep check box. Their values
 * are reachable only through the GeneralSettingsView setters and getters. The two "..." buttons
 * hand control to the GeneralSettings logic object and pass this form as the view. Execute shows
 * the dialog modally and reports whether Ok closed it.
 */
#include "modalyx/app/forms/general_settings_form.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "modalyx/app/forms/guarded.hpp"

namespace appforms {

TGeneralSetupForm::TGeneralSetupForm(appshell::GeneralSettings& logic, QWidget* parent)
    : QDialog(parent), logic_(logic) {
  setObjectName("GeneralSetupForm");
  setWindowTitle(appshell::kGeneralSettingsTitle);
  dataDir_ = new QLineEdit(this);
  dataDir_->setObjectName("DataStorageDirEdit");
  geometryDir_ = new QLineEdit(this);
  geometryDir_->setObjectName("GeometryStorageDirEdit");
  beep_ = new QCheckBox("Beep on trigger", this);
  beep_->setObjectName("BeepOnTriggerCheckBox");
  auto* browseData = new QToolButton(this);
  browseData->setObjectName("SpeedButton1");
  browseData->setText("...");
  auto* browseGeometry = new QToolButton(this);
  browseGeometry->setObjectName("SpeedButton2");
  browseGeometry->setText("...");
  // Passing *this lets the logic read and change the edits through the view interface while the
  // dialog is open. The place string names this handler for Guarded.
  connect(browseData, &QToolButton::clicked, this, [this] {
    Guarded("GeneralSetupForm.SpeedButton1Click", [this] { logic_.BrowseDataDirectory(*this); });
  });
  connect(browseGeometry, &QToolButton::clicked, this, [this] {
    Guarded("GeneralSetupForm.SpeedButton2Click",
            [this] { logic_.BrowseGeometryDirectory(*this); });
  });

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
  ok->setObjectName("OkButton");
  ok->setDefault(true);
  auto* cancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  cancel->setObjectName("CancelButton");
  // These connections make exec return Accepted from Ok and Rejected from Cancel, which is what
  // Execute tests.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* dataLabel = new QLabel("Default &data directory:", this);
  // The buddy makes the ampersand shortcut in the label text move focus to the matching edit.
  dataLabel->setBuddy(dataDir_);
  auto* geometryLabel = new QLabel("Default &geometry directory:", this);
  geometryLabel->setBuddy(geometryDir_);
  auto* grid = new QGridLayout(this);
  grid->addWidget(dataLabel, 0, 0);
  grid->addWidget(dataDir_, 0, 1);
  grid->addWidget(browseData, 0, 2);
  grid->addWidget(geometryLabel, 1, 0);
  grid->addWidget(geometryDir_, 1, 1);
  grid->addWidget(browseGeometry, 1, 2);
  grid->addWidget(beep_, 2, 1);
  grid->addWidget(buttons, 3, 0, 1, 3);
  // Only the edit column stretches, so extra width goes to the edits while the labels and "..."
  // buttons keep their size.
  grid->setColumnStretch(1, 1);
  // Sets room for about 48 average characters. The geometry edit shares the column, so it gets the
  // same width.
  dataDir_->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
}

void TGeneralSetupForm::SetDataDirectory(const std::string& text) {
  dataDir_->setText(QString::fromStdString(text));
}
std::string TGeneralSetupForm::DataDirectory() const { return dataDir_->text().toStdString(); }
void TGeneralSetupForm::SetGeometryDirectory(const std::string& text) {
  geometryDir_->setText(QString::fromStdString(text));
}
std::string TGeneralSetupForm::GeometryDirectory() const {
  return geometryDir_->text().toStdString();
}
void TGeneralSetupForm::SetBeepOnTrigger(bool on) { beep_->setChecked(on); }
bool TGeneralSetupForm::BeepOnTrigger() const { return beep_->isChecked(); }
// Blocks until the dialog closes. Returns false for Cancel, Escape or closing the window.
bool TGeneralSetupForm::Execute() { return exec() == QDialog::Accepted; }

}  // namespace appforms
