/*
 * Shows the hardware tree in a one-column QTreeWidget and rebuilds it from HardwarePageLogic, once
 * on construction and again after each reconnect.
 */
#include "hw_form.hpp"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "qt_look.hpp"

namespace zentap::pages {

THWForm::THWForm(ModuleControl& control, QWidget* parent) : QWidget(parent), logic_(control) {
  setObjectName("HWForm");
  auto* label = new QLabel("Devices:", this);
  reconnect_ = new QPushButton("reconnect ...", this);
  reconnect_->setObjectName("ReConnectButton");
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("HardwareTreeView");
  tree_->setHeaderHidden(true);
  tree_->setColumnCount(1);

  auto* top = new QHBoxLayout;
  top->addWidget(label);
  top->addStretch();
  top->addWidget(reconnect_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(tree_, 1);

  // Discovery runs first, so the rebuilt tree shows the chains, modules and channels found by it.
  connect(reconnect_, &QPushButton::clicked, this, [this] {
    logic_.Reconnect();
    FillTree();
  });
  FillTree();
}

void THWForm::FillTree() {
  // Every fill clears the widget and rebuilds it from Tree(); no items are kept between fills.
  tree_->clear();
  for (const TreeNode& chain : logic_.Tree()) {
    auto* chainItem = new QTreeWidgetItem(tree_, QStringList(ToQt(chain.text)));
    for (const TreeNode& module : chain.children) {
      auto* moduleItem = new QTreeWidgetItem(chainItem, QStringList(ToQt(module.text)));
      for (const TreeNode& channel : module.children) {
        new QTreeWidgetItem(moduleItem, QStringList(ToQt(channel.text)));
      }
    }
    // Only chain items are expanded; module items start collapsed.
    chainItem->setExpanded(true);
  }
}

}  // namespace zentap::pages
