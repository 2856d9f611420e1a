// No exception may leave a slot or an event handler into Qt: every handler body runs through
// Guarded with its place name, and the application object catches what would still escape.
#pragma once

#include <QApplication>
#include <exception>
#include <utility>

#include "common/error_report.hpp"

namespace appforms {

template <class Body>
void Guarded(const char* place, Body&& body) {
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    try {
      common::HandleException(e, place);
    } catch (...) {
      // No handler installed and reporting failed: the error must still stop here.
    }
  } catch (...) {
    try {
      common::HandleException(std::runtime_error("Unknown error"), place);
    } catch (...) {
    }
  }
}

// The application object: reports anything an event handler let escape.
class ModalyxApplication : public QApplication {
 public:
  ModalyxApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace appforms
