// The setup page: the rate combos, the chain tabs and the drawn grid of the selected chain's
// channels. Behaviour lives in SetupPageLogic; these widgets draw it and pass events on.
#pragma once

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QWidget>

#include "setup_page_logic.hpp"

namespace zentap::pages {

class TSetupGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  TSetupGrid(SetupPageLogic& logic, QWidget* parent = nullptr);

  // A cell in viewport coordinates (row 0 is the header).
  QRect CellRect(int row, int column) const;
  // The open name editor, or null.
  QLineEdit* Editor() const { return editor_; }
  void Refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool HitCell(const QPoint& at, int& row, int& column) const;
  void DrawHeader(QPainter& p, int column, const QRect& r);
  void DrawCell(QPainter& p, const TES4xxChannel& c, int column, const QRect& r);
  void DrawValues(QPainter& p, const ValueCell& cell, const QRect& r);
  void OpenEditor(int row);
  void CloseEditor(bool take);
  void UpdateScrollRange();

  SetupPageLogic& logic_;
  QLineEdit* editor_ = nullptr;
  int editorRow_ = 0;
};

class TSetupFrame : public QWidget {
  Q_OBJECT
 public:
  TSetupFrame(ModuleControl& control, PageDialogs& dialogs, QWidget* parent = nullptr);

  QComboBox* FastSampleRateComboBox() const { return fast_; }
  QComboBox* SlowSampleRateComboBox() const { return slow_; }
  QTabBar* ChainsTabControl() const { return tabs_; }
  TSetupGrid* Grid() const { return grid_; }
  SetupPageLogic& Logic() { return logic_; }

  // HideFrame: the selected rate entries become the periods.
  void TakeSelectedRates();
  // The rates again (after OnEvent 103 chose one).
  void ShowRates();

 private:
  SetupPageLogic logic_;
  QComboBox* fast_;
  QComboBox* slow_;
  QTabBar* tabs_;
  TSetupGrid* grid_;
  bool filling_ = false;
};

}  // namespace zentap::pages
