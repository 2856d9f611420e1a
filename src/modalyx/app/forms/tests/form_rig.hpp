// The real main window over the replacement host, in a temporary program folder with its own
// registry; the host's clock is stepped by the test and every desktop service is scripted.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/message_service.hpp"
#include "common/registry_store.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "simhost/widgets/qt_host.hpp"

namespace appforms::testing {

namespace fs = std::filesystem;

inline void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_forms_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

class FormRig : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApp();
    folder = fs::temp_directory_path() /
             ("modalyx_form_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    registry = std::make_unique<common::RegistryStore>(folder / "registry");
  }
  void TearDown() override {
    form.reset();
    host = simhost::QtHost{};
    fs::remove_all(folder);
  }

  MainFormServices Services() {
    MainFormServices s;
    s.programFolder = folder;
    s.createHost = [this]() -> std::shared_ptr<host::IApp> {
      return makeHost ? simhost::QtHostFactory(host, hostOptions)() : nullptr;
    };
    s.messages = &messages;
    s.fileDialogs = &dialogs;
    s.help = &help;
    s.printer = &printer;
    s.textInput = &textInput;
    s.registry = registry.get();
    s.clock = [this] { return now; };
    return s;
  }

  // Creates the window (shown unless the start failed); a first start gets a fixed size, a
  // restart the one the program stored.
  TMainForm& Start(bool fixedSize = true) {
    form = std::make_unique<TMainForm>(Services());
    if (form->Started()) {
      if (fixedSize) form->resize(1100, 760);
      form->show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
      form->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    return *form;
  }
  // Ends the program as the user does and starts it again in the same folder.
  TMainForm& Restart() {
    form->close();
    form.reset();
    host = simhost::QtHost{};
    return Start(false);
  }

  template <class T = QWidget>
  T* Find(const char* name) const {
    T* found = form->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QAction* Action(const char* name) const { return Find<QAction>(name); }
  void ClickPage(const char* button) {
    QTest::mouseClick(Find<QToolButton>(button), Qt::LeftButton);
  }
  int Page() const { return form->Pages().CurrentPage(); }
  std::string LastMessage() const {
    return messages.messages.empty() ? std::string() : messages.messages.back().text;
  }
  std::string Caption() const { return form->windowTitle().toStdString(); }
  // Runs the host for `seconds`, with the display clock following, in refresh-sized steps.
  void Run(double seconds) {
    for (double t = 0; t < seconds; t += 0.1) {
      now += 0.1;
      host.app->Advance(0.1);
      QApplication::processEvents();
    }
  }
  // Answers the next modal dialog the program opens by clicking the named button in it.
  void AnswerNextDialog(const char* button) {
    QTimer::singleShot(0, [button] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      auto* b = dialog->findChild<QAbstractButton*>(button);
      ASSERT_NE(b, nullptr) << button;
      QTest::mouseClick(b, Qt::LeftButton);
    });
  }
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path folder;
  std::unique_ptr<common::RegistryStore> registry;
  simhost::Options hostOptions;
  bool makeHost = true;
  simhost::QtHost host;
  common::ScriptedMessageService messages;
  appshell::ScriptedFileDialogs dialogs;
  appshell::ScriptedHelpViewer help;
  appshell::ScriptedPrinter printer;
  appshell::ScriptedTextInput textInput;
  double now = 100.0;
  std::unique_ptr<TMainForm> form;
};

}  // namespace appforms::testing
