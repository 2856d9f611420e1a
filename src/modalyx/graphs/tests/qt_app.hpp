// One QApplication for every test of the binary that draws text or shows a widget.
#pragma once

#include <QApplication>

namespace graphs::testing {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "graphs_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
}

}  // namespace graphs::testing
