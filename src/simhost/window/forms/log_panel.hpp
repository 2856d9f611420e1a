// The "Log" dock: the host log and the error list in two tabs, the Errors tab counting the
// error lines not seen yet, and Clear.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include "simhost/window/log_view.hpp"

namespace simhost::window {

class LogPanel : public QWidget {
 public:
  explicit LogPanel(LogView& view, QWidget* parent = nullptr);
  // Takes the new lines; cheap when nothing changed.
  void Refresh();
  QTabWidget* Tabs() const { return tabs_; }
  QListWidget* LogList() const { return log_; }
  QListWidget* ErrorList() const { return errors_; }
  QPushButton* ClearButton() const { return clear_; }
  // "Errors" or "Errors (n)".
  QString ErrorsCaption() const;

 private:
  void Fill(QListWidget* list, LogKind kind);
  void ShowCounter();

  LogView& view_;
  QTabWidget* tabs_;
  QListWidget* log_;
  QListWidget* errors_;
  QPushButton* clear_;
};

}  // namespace simhost::window
