// The host's setup screen: the channel table (used flag, name, unit, range, source) that docks
// into a client window.
#pragma once

#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include "simhost/channel_table.hpp"

namespace simhost {

class SetupScreen : public QWidget {
 public:
  explicit SetupScreen(Engine& engine, QWidget* parent = nullptr);
  // Fills the table from the channels.
  void Reload();
  QTableWidget* Table() const { return table_; }
  QString Message() const { return message_->text(); }

 private:
  void CellChanged(int row, int column);

  ChannelTable logic_;
  QTableWidget* table_;
  QLabel* message_;
  bool loading_ = false;
};

}  // namespace simhost
