// Outvane in the replacement host's window program, as a new user meets it: the default setup
// has analog output modules fitted, the plugin's page lists them, a channel chosen on the page
// drives its module during acquisition, and the "Module bus" dock shows outputs and watchdogs
// (the bus's clock stepped by the test).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QTest>
#include <filesystem>

#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/plugins/library_loader.hpp"
#include "simhost/window/forms/host_main_window.hpp"
#include "simhost/window/scripted_files.hpp"

namespace {

namespace fs = std::filesystem;
using simhost::window::HostMainWindow;
using simhost::window::HostSession;

QString Cell(QTableWidget* table, int row, int column) {
  return table->item(row, column) ? table->item(row, column)->text() : QString();
}

TEST(OutvaneInTheHostWindow, DrivesTheFittedModulesAndTheDockShowsTheWatchdog) {
  static int argc = 1;
  static char name[] = "outvane_window_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  const fs::path dir = fs::temp_directory_path() / ("outvane_window_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  ::setenv("SUITE_REGISTRY_ROOT", (dir / "registry").c_str(), 1);
  ASSERT_NO_THROW(simhost::CallServerRegistration(OUTVANE_PLUGIN, false));
  auto messages = std::make_shared<common::ScriptedMessageService>();
  runtime::InstallMessageService(messages);
  {
    HostSession session(
        simhost::window::ParseProgramOptions(
            {"--folder", (dir / "host").string(), "--registry", (dir / "registry").string()}),
        simhost::window::WindowHostOptions());
    session.Start();
    simhost::window::ScriptedFileChooser files;
    HostMainWindow window(session, files);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    simhost::ModuleBus& bus = session.App().Bus();

    // The dock lists the eight positions with the three fitted modules.
    QTableWidget* dock = window.ModuleBusDock()->Table();
    ASSERT_EQ(dock->rowCount(), 8);
    EXPECT_EQ(Cell(dock, 0, 1), "FF");
    EXPECT_EQ(Cell(dock, 2, 2), "Analog output");
    EXPECT_EQ(Cell(dock, 2, 3), "4..20 mA");
    EXPECT_EQ(Cell(dock, 2, 4), "4.000 mA");
    EXPECT_EQ(Cell(dock, 2, 5), "off");
    EXPECT_EQ(Cell(dock, 3, 2), QString::fromUtf8("\u2014"));

    // The page in its tab: one entry per fitted module.
    ASSERT_EQ(window.SetupTabs()->count(), 2);
    EXPECT_EQ(window.SetupTabs()->tabText(1), "TESSELAO");
    window.SetupTabs()->setCurrentIndex(1);
    QApplication::processEvents();
    // Columns: 1 module name, 2 channel, 5 first point, 6 second point.
    auto* grid = window.PageHolder(0)->findChild<QTableWidget*>("GridAO");
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(Cell(grid, 1, 1), "TESSEL-AO1 Adr 2");
    auto* channel = qobject_cast<QComboBox*>(grid->cellWidget(0, 2));
    ASSERT_TRUE(channel);
    ASSERT_GE(channel->findText("1Z+"), 0);
    emit channel->textActivated("1Z+");  // the hammer force, −1000 … 1000 N
    grid->item(0, 5)->setText("-1000");
    grid->item(0, 6)->setText("1000");
    window.PageHolder(0)->findChild<QCheckBox*>("CheckBoxWatchdog")->click();
    auto* time = window.PageHolder(0)->findChild<QLineEdit*>("EditWatchdogTime");
    time->clear();
    QTest::keyClicks(time, "2");

    // Acquisition: the module follows, its watchdog armed and fed.
    window.SetupTabs()->setCurrentIndex(0);  // the page closes: its values apply
    QApplication::processEvents();
    window.Commands().Start();
    for (int i = 0; i < 30; ++i) {
      window.Step(0.1);
      bus.Step(0.1);
    }
    window.RefreshPanels();
    EXPECT_TRUE(Cell(dock, 1, 5).startsWith("armed 2.0 s")) << Cell(dock, 1, 5).toStdString();
    EXPECT_GT(bus.Log().size(), 3u);
    EXPECT_EQ(bus.State(1).watchdogTenths, 20);
    // The host stalls; the bus's clock runs on: the module trips to its safe value.
    bus.Step(3);
    window.RefreshPanels();
    EXPECT_EQ(Cell(dock, 1, 5), "TRIPPED (safe 0.000 mA)");
    EXPECT_EQ(Cell(dock, 1, 4), "0.000 mA");
    window.Commands().Stop();
    window.RefreshPanels();
    EXPECT_EQ(Cell(dock, 1, 5), "off");
    EXPECT_TRUE(session.App().ErrorMessages().empty())
        << ::testing::PrintToString(session.App().ErrorMessages());
    window.close();
  }
  runtime::InstallMessageService(nullptr);
  fs::remove_all(dir);
}

}  // namespace
