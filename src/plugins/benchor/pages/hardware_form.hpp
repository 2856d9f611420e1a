// The hardware page: the rig type, the link's settings (COM group, IndiMaster end characters
// and options, the LAN port and who may connect) and the two flags. Its behaviour is
// HardwarePageLogic; this form moves the fields in and out.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QWidget>
#include <array>

#include "pages/hardware_page_logic.hpp"
#include "pages/setup_form.hpp"

namespace benchor {

class HardwareForm : public QWidget {
 public:
  HardwareForm(BenchorEngine& engine, PageErrorReport report, QWidget* parent = nullptr);

  // Load with the rig type (selects it and runs the type change).
  void LoadWithType();
  // Writes the fields back (OnHideHWFrame).
  void Apply();
  HardwarePageLogic& Logic() { return logic_; }

  QComboBox* RigType() const { return type_; }
  QStackedWidget* Notebook() const { return notebook_; }
  QString NotebookPage() const;
  QGroupBox* ComGroup() const { return com_; }
  QComboBox* Ports() const { return ports_; }
  QLineEdit* EndChar(int i) const { return endChars_[static_cast<std::size_t>(i)]; }
  QLineEdit* TcpPort() const { return tcpPort_; }
  QLineEdit* BindAddress() const { return bind_; }
  QLineEdit* AllowedPeers() const { return peers_; }
  QCheckBox* WriteLog() const { return writeLog_; }
  QCheckBox* UseQlFilename() const { return useQl_; }

 private:
  void Show(const HardwareFields& fields);
  HardwareFields Fields() const;
  void TypeChanged(int index);
  void ShowPage(const char* name);

  HardwarePageLogic logic_;
  PageErrorReport report_;
  QComboBox* type_;
  QStackedWidget* notebook_;
  QGroupBox* com_;
  QComboBox* ports_;
  QComboBox* baud_;
  QComboBox* dataBits_;
  QComboBox* parity_;
  QComboBox* stopBits_;
  std::array<QLineEdit*, 6> endChars_{};
  QComboBox* afterStore_;
  QComboBox* onRemote_;
  QComboBox* onReset_;
  QLineEdit* tcpPort_;
  QLineEdit* bind_;
  QLineEdit* peers_;
  QCheckBox* writeLog_;
  QCheckBox* useQl_;
  bool loading_ = false;
};

}  // namespace benchor
