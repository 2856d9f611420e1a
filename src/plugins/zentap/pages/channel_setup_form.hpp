// The channel setup dialog. ChannelSetupLogic loads and stores; this form shows the fields,
// colours invalid input red and hands the fields back on "Ok".
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

#include "channel_setup_logic.hpp"
#include "page_dialogs.hpp"

namespace zentap::pages {

// The dialog a maintainer opens to edit one ES4xx channel. It is owned by the caller and works on
// the control and channel passed in.
class TChannelSetupForm : public QDialog {
  Q_OBJECT
 public:
  TChannelSetupForm(ModuleControl& control, TES4xxChannel& channel, PageDialogs& dialogs,
                    QWidget* owner = nullptr);

  // The accessors hand out the widgets themselves. The panel of the other model is never built, so
  // its accessors return nullptr.
  QLineEdit* NameEdit() const { return nameEdit_; }
  QLineEdit* DescEdit() const { return descEdit_; }
  QLineEdit* UnitEdit() const { return unitEdit_; }
  QFrame* ColorPanel() const { return colorPanel_; }
  QLineEdit* AbsMinEdit() const { return minEdit_; }
  QLineEdit* AbsMaxEdit() const { return maxEdit_; }
  QLineEdit* KEdit() const { return kEdit_; }
  QLineEdit* NEdit() const { return nEdit_; }
  // ES411 panel.
  QComboBox* RangeCombo() const { return rangeCombo_; }
  QLineEdit* SupplyEdit() const { return supplyEdit_; }
  QCheckBox* FirCheck() const { return firCheck_; }
  QComboBox* LowPassCombo() const { return lowPassCombo_; }
  QCheckBox* AACheck() const { return aaCheck_; }
  // ES420 panel.
  QComboBox* ThermocoupleCombo() const { return thermoCombo_; }
  QLineEdit* LowPassEdit() const { return lowPassEdit_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

  // Whether a field is shown red.
  static bool IsRed(const QWidget* field);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Load();
  void Recolor();
  void ChooseColor();
  void Ok();
  void ShowColor();

  // Built from the control and channel, and used for loading, for the model test and for applying
  // the result.
  ChannelSetupLogic logic_;
  // Held by reference, so it must outlive the form. It opens the colour chooser.
  PageDialogs& dialogs_;
  // The values last loaded, with the colour updated by ChooseColor.
  ChannelSetupFields fields_;
  QLineEdit* nameEdit_ = nullptr;
  QLineEdit* descEdit_ = nullptr;
  QLineEdit* unitEdit_ = nullptr;
  QFrame* colorPanel_ = nullptr;
  QLineEdit* minEdit_ = nullptr;
  QLineEdit* maxEdit_ = nullptr;
  QLineEdit* kEdit_ = nullptr;
  QLineEdit* nEdit_ = nullptr;
  // These five stay nullptr unless the channel is an ES411.
  QComboBox* rangeCombo_ = nullptr;
  QLineEdit* supplyEdit_ = nullptr;
  QCheckBox* firCheck_ = nullptr;
  QComboBox* lowPassCombo_ = nullptr;
  QCheckBox* aaCheck_ = nullptr;
  // These two stay nullptr when the channel is an ES411.
  QComboBox* thermoCombo_ = nullptr;
  QLineEdit* lowPassEdit_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace zentap::pages
