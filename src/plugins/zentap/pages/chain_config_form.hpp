// The setup conflict resolver: three columns of module panels over ChainConfigLogic, with
// drag and drop between them and the pairing buttons.
#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <vector>

#include "chain_config_logic.hpp"

namespace zentap::pages {

class TChainConfigForm;

class TDevicePanel : public QFrame {
  Q_OBJECT
 public:
  TDevicePanel(TChainConfigForm& form, PanelKind kind, int index, QWidget* parent);
  PanelKind Kind() const { return kind_; }
  int Index() const { return index_; }
  QString Text() const;
  bool Raised() const { return frameShadow() == QFrame::Raised; }
  void Restyle();

  // The drag payload naming a panel.
  static QByteArray Payload(PanelKind kind, int index);
  static inline const char* kMimeType = "application/x-zentap-device-panel";

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TChainConfigForm& form_;
  PanelKind kind_;
  int index_;
  QPoint pressedAt_;
};

class TChainConfigForm : public QDialog {
  Q_OBJECT
 public:
  TChainConfigForm(std::vector<ResolverModule> current, std::vector<ResolverModule> setup,
                   Pairing pairing, QWidget* mainWindow = nullptr);

  ChainConfigLogic& Logic() { return logic_; }
  TDevicePanel* Panel(PanelKind kind, int index) const;
  QPushButton* Button(const QString& text) const;
  // Repaints both pairing columns after a change.
  void Restyle();

 private:
  QWidget* MakeColumn(PanelKind kind, int width);

  ChainConfigLogic logic_;
  std::vector<TDevicePanel*> panels_[3];
};

// Decides a pairing with the dialog, modally; the chain indices of the stored modules come
// from `storedChains` when given.
ConflictResolver DialogResolver(const TESSystem& system, QWidget* mainWindow,
                                std::function<std::vector<std::int32_t>()> storedChains = {});

}  // namespace zentap::pages
