// modalyx-screenshots: opens the window program on a host setup, visits every page and
// writes a picture of the whole window for each, for looking at the layout at any scale
// (QT_SCALE_FACTOR). Usage: modalyx-screenshots <host setup> <output folder> [program folder]
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <filesystem>
#include <iostream>

#include "common/message_service.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "simhost/setup_file.hpp"
#include "simhost/widgets/qt_host.hpp"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 3) {
    std::cerr << "Usage: modalyx-screenshots <host setup> <output folder> [program folder]\n";
    return 2;
  }
  const std::filesystem::path output = argv[2];
  std::filesystem::create_directories(output);
  const std::filesystem::path folder =
      argc > 3 ? std::filesystem::path(argv[3]) : output / "program";
  std::filesystem::create_directories(folder);

  simhost::Options options;
  options.defaultSetup = simhost::LoadSetupFile(argv[1]);
  simhost::QtHost host;
  common::ScriptedMessageService messages;
  appshell::ScriptedFileDialogs dialogs;
  appshell::ScriptedHelpViewer help;
  appshell::ScriptedPrinter printer;
  appforms::MainFormServices services;
  services.programFolder = folder;
  services.createHost = [&] {
    host = simhost::CreateQtHost(options);
    return std::static_pointer_cast<host::IApp>(host.app);
  };
  services.messages = &messages;
  services.fileDialogs = &dialogs;
  services.help = &help;
  services.printer = &printer;
  appforms::TMainForm form(services);
  if (!form.Started()) return 1;
  form.resize(1200, 800);
  form.show();

  const auto shoot = [&](const char* name) {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QString file = QString::fromStdString((output / name).string());
    form.grab().save(file);
    std::cout << file.toStdString() << "\n";
  };
  shoot("page0-empty.png");
  for (const auto& [page, name] : {std::pair{appshell::kChannelSetupPage, "page10-channels.png"},
                                   std::pair{appshell::kPointsSetupPage, "page11-points.png"},
                                   std::pair{appshell::kMeasurePage, "page20-measure.png"},
                                   std::pair{appshell::kAnalysePage, "page30-analyse.png"}}) {
    form.Pages().ChangeMainMenu(page);
    if (page == appshell::kMeasurePage) {
      host.app->Advance(6.0);  // a hit or two
    }
    shoot(name);
  }
  for (const auto& m : messages.messages) std::cout << "message: " << m.text << "\n";
  return 0;
}
