/*
 * Wraps each event delivery in Guarded. If the body does not finish, handled stays false.
 */
#include "modalyx/app/forms/guarded.hpp"

namespace appforms {

bool ModalyxApplication::notify(QObject* receiver, QEvent* event) {
  bool handled = false;
  Guarded("Application.Notify", [&] { handled = QApplication::notify(receiver, event); });
  return handled;
}

}  // namespace appforms
