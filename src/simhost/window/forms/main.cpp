// simhost-window: the replacement host as a window program.
//
//   simhost-window [--folder DIR] [--registry DIR] [--setup FILE] [--start]
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "simhost/window/forms/host_main_window.hpp"

namespace {

// SIGTERM (logout, a test bed's supervisor) and SIGINT end the program like File > Exit, so
// "Setups/last.qls" is written and the plugins end in order. The handler only sets a flag.
std::atomic<bool> endRequested{false};

void RequestEnd(int) { endRequested = true; }

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("simhost-window");
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  simhost::window::ProgramOptions options;
  try {
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
      std::printf("%s\n", simhost::window::ProgramUsage().c_str());
      return 0;
    }
    options = simhost::window::ParseProgramOptions(arguments);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "simhost-window: %s\n%s\n", e.what(),
                 simhost::window::ProgramUsage().c_str());
    return 2;
  }
  std::unique_ptr<simhost::window::HostSession> session;
  try {
    // The default setup has analog output modules fitted; their watchdogs run on wall time.
    session = std::make_unique<simhost::window::HostSession>(options,
                                                             simhost::window::WindowHostOptions());
    session->App().Bus().SetClock(std::make_shared<simhost::WallBusClock>());
    session->Start();
  } catch (const std::exception& e) {
    // A malformed plugins.ini or an unreadable registry: said plainly, nothing is changed.
    std::fprintf(stderr, "simhost-window: %s\n", e.what());
    QMessageBox::critical(nullptr, "simhost-window",
                          QString("The host cannot start:\n%1").arg(QString::fromUtf8(e.what())));
    return 1;
  }
  simhost::window::QtFileChooser files;
  simhost::window::HostMainWindow window(*session, files);
  files.SetParent(&window);
  window.show();
  window.RunClock(true);
  std::signal(SIGTERM, RequestEnd);
  std::signal(SIGINT, RequestEnd);
  QTimer endWatch;
  QObject::connect(&endWatch, &QTimer::timeout, &window, [&window] {
    if (endRequested.exchange(false)) window.close();
  });
  endWatch.start(200);
  return QApplication::exec();
}
