// Takes the screenshots of the host window program that docs/simhost.md shows, and that a
// developer looks at after changing a form: the window with a plugin's setup page, the
// displays with the rotor running, the plugins dialog and the hardware dialog.
//
//   simhost-window-screenshots OUTPUT_FOLDER [SUFFIX]
//
// Run it with QT_SCALE_FACTOR=2 (and SUFFIX "-x2") for the high-density pictures. It works in a
// temporary host folder and registry with the framework's test plugin and the recording
// control registered.
#include <QApplication>
#include <QDockWidget>
#include <QMdiSubWindow>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "simhost/plugins/library_loader.hpp"
#include "simhost/window/forms/host_main_window.hpp"
#include "simhost/window/scripted_files.hpp"

namespace fs = std::filesystem;
using namespace simhost::window;

namespace {


void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void Save(QWidget& widget, const fs::path& file) {
  Settle();
  if (!widget.grab().save(QString::fromStdString(file.string()))) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    std::exit(1);
  }
  std::printf("%s\n", file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: simhost-window-screenshots OUTPUT_FOLDER [SUFFIX]\n");
    return 2;
  }
  QApplication application(argc, argv);
  const fs::path out = argv[1];
  const std::string suffix = argc > 2 ? argv[2] : "";
  fs::create_directories(out);
  const fs::path work = fs::temp_directory_path() / ("simhost_screens_" + std::to_string(::getpid()));
  fs::remove_all(work);
  ::setenv("SUITE_REGISTRY_ROOT", (work / "registry").c_str(), 1);
  for (const char* library : {SCREENSHOT_TEST_PLUGIN, SCREENSHOT_RECORDING_CONTROL}) {
    simhost::CallServerRegistration(library, false);
  }
#ifdef SCREENSHOT_BENCHOR_PLUGIN
  simhost::CallServerRegistration(SCREENSHOT_BENCHOR_PLUGIN, false);
#endif
#ifdef SCREENSHOT_ZENTAP_PLUGIN
  simhost::CallServerRegistration(SCREENSHOT_ZENTAP_PLUGIN, false);
#endif
#ifdef SCREENSHOT_ANVOLT_PLUGIN
  simhost::CallServerRegistration(SCREENSHOT_ANVOLT_PLUGIN, false);
  // The first simulated card chosen, so that its outputs fill the page.
  fs::create_directories(work / "host" / "Addons");
  std::ofstream(work / "host" / "Addons" / "Anvolt.ini") << "[NIDevice]\nSelectedCard=0\n";
#endif
#ifdef SCREENSHOT_OUTVANE_PLUGIN
  simhost::CallServerRegistration(SCREENSHOT_OUTVANE_PLUGIN, false);
#endif
#ifdef SCREENSHOT_GYROBAL_CONTROL
  simhost::CallServerRegistration(SCREENSHOT_GYROBAL_CONTROL, false);
#endif
  ProgramOptions options = ParseProgramOptions(
      {"--folder", (work / "host").string(), "--registry", (work / "registry").string()});
  {
    HostSession session(options, WindowHostOptions());
    session.Start();
    ScriptedFileChooser files;  // no answers: every dialog cancelled
    HostMainWindow window(session, files);
    window.resize(1280, 800);
    window.show();
    Settle();
    // Rotor channels used, two masses on the rotor, a display over the rotor's vibration.
    auto& engine = session.App().GetEngine();
    for (const char* name : {"Speed", "Vib 1", "Vib 2"}) {
      engine.LiveStore().ByName(name)->SetUsed(true);
    }
#ifdef SCREENSHOT_GYROBAL_CONTROL
    for (const char* name : {"Amp 1", "Phase 1"}) engine.LiveStore().ByName(name)->SetUsed(true);
#endif
    window.ChannelTable()->Reload();
    window.Rotor()->Logic().Attach(0, 12.5, 80);
    window.Rotor()->Reload();
    window.Commands().Start();
    for (int i = 0; i < 20; ++i) window.Step(0.1);
    window.SetupTabs()->setCurrentIndex(1);
    Save(window, out / ("simhost-window-setup" + suffix + ".png"));
    // Every further plugin's setup page.
    for (int tab = 2; tab < window.SetupTabs()->count(); ++tab) {
      window.SetupTabs()->setCurrentIndex(tab);
      const std::string name = window.SetupTabs()->tabText(tab).toLower().toStdString();
      Save(window, out / ("simhost-window-" + name + suffix + ".png"));
    }
    window.SetupTabs()->setCurrentIndex(1);

    // The module bus of the window's default setup, with what the plugins sent.
    auto* busDock = window.findChild<QDockWidget*>("ModuleBusDock");
    busDock->raise();
    window.ModuleBusDock()->Refresh();
    Save(*busDock, out / ("simhost-window-module-bus" + suffix + ".png"));

    for (QAction* action : window.AddDisplayMenu()->actions()) {
      if (action->text().startsWith("Recorder")) {
        action->trigger();
        break;
      }
    }
    DisplayOptionsPanel& panel = *window.DisplayOptions();
    for (const char* name : {"Vib 1", "Vib 2"}) {
      panel.ChannelChoice()->setCurrentIndex(panel.ChannelChoice()->findText(name));
      panel.AssignButton()->click();
    }
    for (int i = 0; i < 10; ++i) window.Step(0.1);
    window.Log()->Refresh();
    Save(window, out / ("simhost-window-displays" + suffix + ".png"));
#ifdef SCREENSHOT_GYROBAL_CONTROL
    // The balancing control over the rotor's amplitude, phase and speed.
    for (QAction* action : window.AddDisplayMenu()->actions()) {
      if (action->text().startsWith("Gyrobal")) {
        action->trigger();
        break;
      }
    }
    // The new display is the last one; its options go into the panel once it is active.
    window.Displays()->Activate(window.Displays()->Widgets().size() - 1);
    Settle();
    for (const char* name : {"Amp 1", "Phase 1", "Speed"}) {
      panel.ChannelChoice()->setCurrentIndex(panel.ChannelChoice()->findText(name));
      panel.AssignButton()->click();
    }
    for (int i = 0; i < 10; ++i) window.Step(0.1);
    Save(window, out / ("simhost-window-gyrobal" + suffix + ".png"));
#endif

    auto* rotorDock = window.findChild<QDockWidget*>("RotorDock");
    rotorDock->raise();
    window.Rotor()->Refresh();
    Save(*rotorDock, out / ("simhost-window-rotor" + suffix + ".png"));

    window.ShowPlugins();
    Save(*window.Plugins(), out / ("simhost-window-plugins" + suffix + ".png"));
    window.Plugins()->reject();
    window.HardwareSetup();
    Save(*window.Hardware(), out / ("simhost-window-hardware" + suffix + ".png"));
    if (QTabWidget* pages = window.Hardware()->PluginPages()) {
      for (int tab = 2; tab < pages->count(); ++tab) {
        pages->setCurrentIndex(tab);
        const std::string name = pages->tabText(tab).toLower().toStdString();
        Save(*window.Hardware(), out / ("simhost-window-hardware-" + name + suffix + ".png"));
      }
    }
    window.Hardware()->reject();
    Settle();
    window.close();
  }
  fs::remove_all(work);
  return 0;
}
