// One QApplication for every test of the binary that shows a widget.
#pragma once

#include <QApplication>

namespace appsetup::testing {

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_setup_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
}

}  // namespace appsetup::testing
