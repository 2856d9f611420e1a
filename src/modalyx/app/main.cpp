// modalyx: the measurement window program on the in-process replacement host.
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "crashlog/crash_log.hpp"
#include "crashlog/fault_conversion.hpp"
#include "crashlog/map_file.hpp"
#include "modalyx/app/forms/guarded.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/forms/qt_services.hpp"
#include "modalyx/app/shell/program_start.hpp"
#include "simhost/setup_file.hpp"
#include "simhost/widgets/qt_host.hpp"

namespace {

int Run(int argc, char** argv) {
  appforms::ModalyxApplication application(argc, argv);
  // The crash log warns in a box when the program carries no link map; no window exists yet.
  crashlog::SetWarningHandler([](const std::string& caption, const std::string& text) {
    QMessageBox::warning(nullptr, QString::fromStdString(caption), QString::fromStdString(text));
  });
  crashlog::CrashLogSession crashLog;
  // Invalid memory accesses and arithmetic faults in the program's own code become errors that
  // the handler reports with its place name, like any other.
  crashlog::InstallFaultConversion();
  struct FaultConversionEnd {
    ~FaultConversionEnd() { crashlog::RemoveFaultConversion(); }
  } faultConversionEnd;

  std::vector<std::string> arguments(argv + 1, argv + argc);
  appshell::StartOptions options;
  try {
    options = appshell::ParseCommandLine(arguments);
  } catch (const appshell::UsageError& e) {
    std::cerr << "modalyx: " << e.what() << "\n\n" << appshell::Usage();
    return 2;
  }
  if (options.help) {
    std::cout << appshell::Usage();
    return 0;
  }
  if (options.programFolder.empty()) {
    options.programFolder = QCoreApplication::applicationDirPath().toStdString();
  }
  options.programFolder = std::filesystem::absolute(options.programFolder);

  appforms::QtMessageService messages;
  simhost::Options hostOptions;
  if (!options.hostSetup.empty()) {
    try {
      hostOptions.defaultSetup = simhost::LoadSetupFile(options.hostSetup);
    } catch (const std::exception& e) {
      messages.Show(common::MessageKind::kError,
                    "The host setup " + options.hostSetup + " cannot be used:\n" + e.what(),
                    common::MessageButtons::kOk);
      return 1;
    }
  }
  simhost::QtHost host;
  appforms::QtFileDialogs dialogs;
  appforms::QtHelpViewer help;
  appforms::QtPrinter printer;
  appforms::MainFormServices services;
  services.programFolder = options.programFolder;
  services.createHost = simhost::QtHostFactory(host, hostOptions);
  services.messages = &messages;
  services.fileDialogs = &dialogs;
  services.help = &help;
  services.printer = &printer;

  appforms::TMainForm form(services);
  if (!form.Started()) return 1;
  messages.SetParent(&form);
  dialogs.SetParent(&form);
  help.SetParent(&form);
  printer.SetParent(&form);
  if (options.quitAfterFirstPaint) {
    form.OnFirstPaint = [] {
      std::cout << "first-paint" << std::endl;
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
  }
  form.show();
  // The simulated lab's window: where the person at the structure holds the hammer.
  // It stays above the main window (which comes to the front whenever a test starts), at its
  // lower left, over the free room below the parameters.
  if (host.presenter && host.app->GetEngine().HammerPoint()) {
    simhost::LabPanel* lab = host.presenter->Lab();
    lab->setParent(&form, Qt::Tool);
    lab->adjustSize();
    const QRect frame = form.geometry();
    lab->move(frame.left() + 12, frame.bottom() - lab->height() - 48);
    lab->show();
  }
  if (host.clock) host.clock->Start();
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "modalyx: " << e.what() << "\n";
    return 1;
  }
}
