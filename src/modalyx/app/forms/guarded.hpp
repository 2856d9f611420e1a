// No exception may leave a slot or an event handler into Qt: every handler body runs through
// Guarded with its place name, and the application object catches what would still escape.
#pragma once

#include <QApplication>
#include <exception>
#include <utility>

#include "common/error_report.hpp"
#include "modalyx/app/qtsupport/qt_support.hpp"

namespace appforms {

template <class Body>
void Guarded(const char* place, Body&& body) {
  appqt::GuardedSlot(place, std::forward<Body>(body));
}

// The application object: reports anything an event handler let escape.
class ModalyxApplication : public QApplication {
 public:
  ModalyxApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace appforms
