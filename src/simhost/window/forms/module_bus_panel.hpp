// The "Module bus" dock: a table of the module bus's positions (ModuleBusView does the work).
#pragma once

#include <QTableWidget>
#include <QWidget>

#include "simhost/window/module_bus_view.hpp"

namespace simhost::window {

class ModuleBusPanel : public QWidget {
 public:
  explicit ModuleBusPanel(ModuleBus& bus, QWidget* parent = nullptr);
  // The rows as the bus holds them now (per clock tick and after a setup change).
  void Refresh();
  QTableWidget* Table() const { return table_; }

 private:
  ModuleBusView view_;
  QTableWidget* table_;
};

}  // namespace simhost::window
