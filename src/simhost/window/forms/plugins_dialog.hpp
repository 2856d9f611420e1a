// The "Plugins" dialog: every registered plugin with its record and its state in this run (or
// why it failed to load), the "Load" and "Enabled" check boxes, "Register library…" and
// "Unregister".
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "simhost/window/host_commands.hpp"
#include "simhost/window/host_session.hpp"

namespace simhost::window {

class PluginsDialog : public QDialog {
 public:
  enum Column { kName, kVersion, kVendor, kState, kLoad, kEnabled, kLibrary, kDescription, kColumns };

  PluginsDialog(HostSession& session, FileChooser& files, QWidget* parent = nullptr);
  // Fills the table from the plugin list.
  void Reload();
  QTableWidget* Table() const { return table_; }
  QPushButton* RegisterButton() const { return register_; }
  QPushButton* UnregisterButton() const { return unregister_; }
  // Row of a registration key; -1 when none.
  int RowOf(const QString& key) const;

 private:
  void ItemChanged(QTableWidgetItem* item);
  void RegisterLibrary();
  void UnregisterSelected();

  HostSession& session_;
  FileChooser& files_;
  QTableWidget* table_;
  QPushButton* register_;
  QPushButton* unregister_;
  QLabel* note_;
  bool filling_ = false;
};

}  // namespace simhost::window
