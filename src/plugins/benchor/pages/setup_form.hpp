// The setup page: remote indicator, statistics cycles, the buttons and the error label in the
// header row, the auto-restart check box, and the drawn output grid with its pick-list editor.
// Its behaviour is SetupPageLogic; this form moves texts and events and paints.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <functional>

#include "pages/setup_page_logic.hpp"

namespace benchor {

class ChannelsGrid;

// Failures of a handler are reported through this callback ("TSetupForm.sbAddClick: …").
using PageErrorReport = std::function<void(const std::string&)>;

class SetupForm : public QWidget {
 public:
  SetupForm(BenchorEngine& engine, PageErrorReport report, QWidget* parent = nullptr);

  // Load: cycles, their visibility, the check box, the grid, the buttons.
  void Reload();
  // Each repaint: the VALUE column, the check box's visibility, the remote indicator, the error.
  void Repaint();
  SetupPageLogic& Logic() { return logic_; }

  QLabel* Remote() const { return remote_; }
  QLineEdit* CyclesEdit() const { return cycles_; }
  QWidget* CyclesPanel() const { return cyclesPanel_; }
  QToolButton* AddButton() const { return add_; }
  QToolButton* DeleteButton() const { return delete_; }
  QToolButton* UpButton() const { return up_; }
  QToolButton* DownButton() const { return down_; }
  QLabel* ErrorLabel() const { return error_; }
  QCheckBox* AutoRestartBox() const { return autoRestart_; }
  ChannelsGrid* Grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a handler; a failure goes to the report with the handler's name.
  void Guarded(const char* place, const std::function<void()>& body);
  void LayButtons();

  SetupPageLogic logic_;
  PageErrorReport report_;
  QLabel* remote_;
  QWidget* cyclesPanel_;
  QLineEdit* cycles_;
  QToolButton* add_;
  QToolButton* delete_;
  QToolButton* up_;
  QToolButton* down_;
  QLabel* error_;
  QCheckBox* autoRestart_;
  ChannelsGrid* grid_;
};

// The drawn output grid: header row 20 px, data rows 30 px, no grid lines.
class ChannelsGrid : public QWidget {
 public:
  ChannelsGrid(SetupPageLogic& logic, PageErrorReport report, QWidget* parent = nullptr);
  // Titles, widths and row count again.
  void Initiate();
  void InvalidateValues();
  // Opens the pick-list editor on a cell (what a click on an editable cell does).
  bool Edit(int row, int column);
  QComboBox* Editor() const { return editor_; }
  std::function<void()> onRowSelected;

  static constexpr int kHeaderHeight = 20;
  static constexpr int kRowHeight = 30;
  int RowAt(int y) const;
  int ColumnAt(int x) const;
  QRect CellRect(int row, int column) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void DrawHeader(QPainter& p, int column) const;
  void DrawCell(QPainter& p, int row, int column) const;
  void DrawValue(QPainter& p, const QRect& r, int row) const;
  void CloseEditor(int item);

  SetupPageLogic& logic_;
  PageErrorReport report_;
  QComboBox* editor_ = nullptr;
  int editRow_ = 0;
  int editColumn_ = 0;
};

}  // namespace benchor
