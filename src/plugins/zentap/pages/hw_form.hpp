// The hardware page: the module tree and the reconnect button over HardwarePageLogic.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include "hardware_page_logic.hpp"

namespace zentap::pages {

class THWForm : public QWidget {
  Q_OBJECT
 public:
  THWForm(ModuleControl& control, QWidget* parent = nullptr);

  QPushButton* ReConnectButton() const { return reconnect_; }
  QTreeWidget* HardwareTreeView() const { return tree_; }
  void FillTree();

 private:
  HardwarePageLogic logic_;
  QPushButton* reconnect_;
  QTreeWidget* tree_;
};

}  // namespace zentap::pages
