// The process-wide message service and its default: a Qt message box when a GUI application
// runs, else a line on stderr with the cautious answer.
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <iostream>
#include <utility>

#include "suite_runtime.hpp"

namespace runtime {
namespace {

using common::MessageAnswer;
using common::MessageButtons;
using common::MessageKind;

// A function-local static, created on first call. Because this code lives in the shared runtime
// library, the host and every plugin reach the same slot. Null means no service is installed.
std::shared_ptr<common::MessageService>& Installed() {
  static std::shared_ptr<common::MessageService> service;
  return service;
}

// Picks the answer that agrees to nothing: Ok when it is the only button, No for a yes/no
// question, and Cancel wherever Cancel is offered. The return after the switch covers values
// outside the enumerators.
MessageAnswer CautiousAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return MessageAnswer::kOk;
    case MessageButtons::kYesNo:
      return MessageAnswer::kNo;
    case MessageButtons::kOkCancel:
    case MessageButtons::kYesNoCancel:
      return MessageAnswer::kCancel;
  }
  return MessageAnswer::kCancel;
}

QMessageBox::StandardButtons QtButtons(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOk:
      return QMessageBox::Ok;
    case MessageButtons::kOkCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::kYesNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::kYesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(MessageKind kind) {
  switch (kind) {
    case MessageKind::kInformation:
      return QMessageBox::Information;
    case MessageKind::kWarning:
      return QMessageBox::Warning;
    case MessageKind::kError:
      return QMessageBox::Critical;
    case MessageKind::kConfirmation:
      return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// QMessageBox::exec returns the pressed standard button. Any button other than Ok, Yes or No,
// Cancel included, maps to kCancel.
MessageAnswer FromQt(int button) {
  switch (button) {
    case QMessageBox::Ok:
      return MessageAnswer::kOk;
    case QMessageBox::Yes:
      return MessageAnswer::kYes;
    case QMessageBox::No:
      return MessageAnswer::kNo;
    default:
      return MessageAnswer::kCancel;
  }
}

// qobject_cast yields null when the instance is only a QCoreApplication, as in a console test, so
// such a process takes the stderr path. A box is also refused on any thread other than the one
// that owns the application.
bool GuiThreadWithApplication() {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  return app != nullptr && QThread::currentThread() == app->thread();
}

MessageAnswer ShowDefault(MessageKind kind, const std::string& text, MessageButtons buttons) {
  if (!GuiThreadWithApplication()) {
    std::cerr << text << '\n';
    return CautiousAnswer(buttons);
  }
  // exec runs a modal nested event loop until the user answers. The box title is the application's
  // display name.
  QMessageBox box(QtIcon(kind), QApplication::applicationDisplayName(),
                  QString::fromStdString(text), QtButtons(buttons));
  return FromQt(box.exec());
}

}  // namespace

MessageAnswer ShowMessage(MessageKind kind, const std::string& text, MessageButtons buttons) {
  // A copy keeps the service alive even if a handler installs another one meanwhile.
  const std::shared_ptr<common::MessageService> service = Installed();
  if (service) return service->Show(kind, text, buttons);
  return ShowDefault(kind, text, buttons);
}

// Moving into the static slot drops this slot's reference to the previous service. Calls already
// inside ShowMessage keep their own copy.
void InstallMessageService(std::shared_ptr<common::MessageService> service) {
  Installed() = std::move(service);
}

}  // namespace runtime
