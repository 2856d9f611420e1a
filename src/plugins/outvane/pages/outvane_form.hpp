// Outvane's setup page: the entry table, the watchdog check box and time field and the
// "show as channels" check box. Every rule lives in SetupPageLogic; this form moves texts and
// events, paints refused or clamped fields red and asks "Send value to module?" after Enter in
// a predefined cell.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QWidget>

#include "page_logic.hpp"

namespace outvane::pages {

class TSetupForm : public QWidget {
 public:
  explicit TSetupForm(TOutvane& engine, QWidget* parent = nullptr);

  // After NewSetup, LoadSetup or UpdateFrame: the entries and settings shown anew.
  void Refresh();
  // The page is enabled or disabled with the plugin.
  void SetPageEnabled(bool on) { setEnabled(on); }

  QTableWidget* Grid() const { return grid_; }
  QCheckBox* WatchdogBox() const { return watchdogBox_; }
  QLineEdit* WatchdogField() const { return watchdogField_; }
  QCheckBox* ShowAsChannelsBox() const { return showBox_; }
  SetupPageLogic& Logic() { return logic_; }
  // Whether a cell or the watchdog field is shown red.
  bool CellRed(int row, int column) const;
  bool WatchdogFieldRed() const;
  // Enter in the predefined cell of `row`: asks, then sends the value when answered yes.
  void EnterOnPredefined(int row);

 private:
  void FillRow(int row);
  void CellEdited(int row, int column, const QString& text);
  void Paint(int row, int column, FieldResult result);

  SetupPageLogic logic_;
  QTableWidget* grid_;
  QCheckBox* watchdogBox_;
  QLineEdit* watchdogField_;
  QCheckBox* showBox_;
  bool filling_ = false;
};

}  // namespace outvane::pages
