// The host's window program driven with QTest (offscreen, the clock stepped by the test): the
// framework's test plugin registered and loaded through the plugins dialog with its pages in
// the setup area and the hardware dialog, the commands driving the plugins' call order, setups
// with plugins and displays, a visual control in a display, and a library that fails to load.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTest>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "../../../plugins/framework/tests/test_identities.hpp"
#include "../../plugins/tests/test_plugin_probe.hpp"
#include "../../vc/tests/recording_identity.hpp"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/plugins/registration.hpp"
#include "simhost/window/forms/host_main_window.hpp"
#include "simhost/window/scripted_files.hpp"

namespace simhost::window {
namespace {
namespace fs = std::filesystem;
using simhost::testing::TestPluginProbe;


class HostWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // QApplication keeps references to argc and argv, so both are static and outlive every test.
    static int argc = 1;
    static char name[] = "simhost_window_forms_tests";
    static char* argv[] = {name, nullptr};
    // One QApplication serves the whole process: the first test creates it, later tests reuse it,
    // and it is never deleted.
    if (!QApplication::instance()) new QApplication(argc, argv);
    // The process id and test name make each test's folder its own, so tests and concurrent runs
    // never share a registry or host folder.
    dir_ = fs::temp_directory_path() /
           ("simhost_window_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes leftovers from an earlier run that stopped before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Messages meant for the user are collected here, so tests can check messages_->messages and
    // no dialog has to be answered.
    messages_ = std::make_shared<common::ScriptedMessageService>();
    runtime::InstallMessageService(messages_);
  }
  void TearDown() override {
    // The window and session go before the message service is uninstalled and their folders are
    // deleted.
    Close();
    runtime::InstallMessageService(nullptr);
    fs::remove_all(dir_);
  }

  // Runs the registration tool through the shell against the test's registry and discards its
  // output. A nonzero exit status fails the test, but ASSERT in a helper only returns from the
  // helper, so the caller carries on.
  void RegisterWithTool(const std::string& library) {
    const std::string command = std::string(SIMHOST_REGISTER_TOOL) + " --registry " +
                                (dir_ / "registry").string() + " " + library + " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // A plugin record whose class key names `library`.
  void RegisterRecord(const std::string& key, const host::Guid& classId,
                      const std::string& library) {
    // Writes a record directly into the test's registry without the tool. The plugin list key gets
    // GUID, Name and Version, and the class server key's unnamed value gets the library's
    // canonical path. fs::canonical throws if the library does not exist.
    common::RegistryStore store(dir_ / "registry");
    auto record = store.OpenKey(kMachineRoot, std::string(kPluginListKey) + "\\" + key, true);
    record->WriteString("GUID", classId.ToString());
    record->WriteString("Name", key);
    record->WriteString("Version", "1.0");
    store.OpenKey(kMachineRoot, ClassServerKey(classId), true)
        ->WriteString("", fs::canonical(library).string());
  }
  void RegisterProbePlugin() {
    // Probe() finds the plugin by this key.
    RegisterRecord("ProbePlugin", simhost::testing::kRecordingPlugin, SIMHOST_TEST_PLUGIN);
  }

  // One start of the program: session and window over the test folders.
  void Open(std::vector<std::string> arguments = {}) {
    // The test's folders go in front of the caller's arguments, so every start uses this test's
    // host folder and registry.
    arguments.insert(arguments.begin(), {"--folder", (dir_ / "host").string(), "--registry",
                                         (dir_ / "registry").string()});
    session_ = std::make_unique<HostSession>(ParseProgramOptions(arguments));
    session_->Start();
    // The window holds the session and the scripted chooser, so it is built after the session has
    // started.
    window_ = std::make_unique<HostMainWindow>(*session_, files_);
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    // Handles events still pending after exposure, so the first checks see a settled window.
    QApplication::processEvents();
  }
  // The window goes before the session it was built on.
  void Close() {
    if (window_) window_->close();
    window_.reset();
    session_.reset();
  }
  // Triggers the named action and handles its events before returning. A missing action fails with
  // its name.
  void Trigger(const char* action) {
    QAction* a = window_->Action(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
    QApplication::processEvents();
  }
  // Returns nullptr if "ProbePlugin" is not in the session's list, and also if the plugin there is
  // not a TestPluginProbe.
  std::shared_ptr<TestPluginProbe> Probe() {
    const std::int32_t index = session_->Plugins().IndexOf("ProbePlugin");
    if (index < 0) return nullptr;
    return std::dynamic_pointer_cast<TestPluginProbe>(
        session_->Plugins().At(static_cast<std::size_t>(index)).plugin);
  }
  std::vector<std::string> Errors() const { return session_->App().ErrorMessages(); }
  // Reads the recording control's log through its log command. The result must be an array of
  // strings, one per log line.
  static std::vector<std::string> RecorderLog(VcDisplayWidget& widget) {
    host::Variant result;
    EXPECT_EQ(widget.Display().Control().ProcessCommand(vc::recorder::kCommandLog,
                                                        host::Variant(), result),
              host::kOk);
    std::vector<std::string> lines;
    for (const auto& v : result.AsArray()) lines.push_back(v.AsString());
    return lines;
  }
  // rfind(prefix, 0) == 0 matches only at the start: "OnGetData" matches "OnGetData x" but not "x
  // OnGetData".
  static bool Contains(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& line : lines) {
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  fs::path dir_;
  std::shared_ptr<common::ScriptedMessageService> messages_;
  // Answers queued here are used by the window's open and save dialogs in order. With none queued,
  // a dialog is cancelled.
  ScriptedFileChooser files_;
  std::unique_ptr<HostSession> session_;
  // Declared last, so it is destroyed first, before the session it refers to.
  std::unique_ptr<HostMainWindow> window_;
};

TEST_F(HostWindow, APluginRegisteredInThePluginsDialogShowsItsPagesAfterTheNextStart) {
  Open();
  EXPECT_EQ(window_->SetupTabs()->count(), 1);  // the channel table only
  window_->ShowPlugins();
  PluginsDialog* dialog = window_->Plugins();
  ASSERT_NE(dialog, nullptr);
  // Queued before the click, so the register button's file dialog returns the framework's test
  // plugin.
  files_.answers.push_back(std::string(FRAMEWORK_TEST_PLUGIN));
  QTest::mouseClick(dialog->RegisterButton(), Qt::LeftButton);
  // The new record shows as not loaded until the next start, with Load checked.
  const int row = dialog->RowOf("Test");
  ASSERT_GE(row, 0);
  EXPECT_EQ(dialog->Table()->item(row, PluginsDialog::kState)->text(), "not loaded");
  EXPECT_EQ(dialog->Table()->item(row, PluginsDialog::kLoad)->checkState(), Qt::Checked);
  // Close then Open is one restart of the program over the same folders.
  Close();

  Open();
  ASSERT_EQ(window_->SetupTabs()->count(), 2);
  EXPECT_EQ(window_->SetupTabs()->tabText(1), "Test");
  QWidget* holder = window_->PageHolder(0);
  // The plugin's page is not created until its tab is selected.
  EXPECT_EQ(holder->findChild<QWidget*>("TestSetupPage"), nullptr);
  window_->SetupTabs()->setCurrentIndex(1);
  QApplication::processEvents();
  QWidget* page = holder->findChild<QWidget*>("TestSetupPage");
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  // The page fills its tab and follows its size.
  EXPECT_EQ(page->size(), holder->size());
  window_->resize(window_->width() + 120, window_->height() + 40);
  QApplication::processEvents();
  EXPECT_EQ(page->size(), holder->size());
  // Typing into the page, then leaving the tab: the plugin takes the value as its page closes.
  auto* label = page->findChild<QLineEdit*>("Label");
  ASSERT_NE(label, nullptr);
  label->setText("typed");
  window_->SetupTabs()->setCurrentIndex(0);
  QApplication::processEvents();
  // Leaving the tab destroys the page, and that is when the plugin takes the typed value.
  EXPECT_EQ(holder->findChild<QWidget*>("TestSetupPage"), nullptr);
  host::Variant result;
  // kEventQuery asks the first loaded plugin for its stored values. Element 0 holds the label.
  ASSERT_EQ(session_->Plugins().At(0).events->OnEvent(pluginfw::testing::kEventQuery,
                                                      host::Variant(), result),
            host::kOk);
  EXPECT_EQ(result.AsArray().at(0).AsString(), "typed");
  // The Displays page hides the setup area's page too.
  window_->SetupTabs()->setCurrentIndex(1);
  QApplication::processEvents();
  ASSERT_NE(holder->findChild<QWidget*>("TestSetupPage"), nullptr);
  // Main tab 1 is Displays.
  window_->MainTabs()->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(holder->findChild<QWidget*>("TestSetupPage"), nullptr);

  // Its hardware page in the hardware dialog, gone when the dialog closes.
  window_->HardwareSetup();
  QApplication::processEvents();
  HardwareDialog* hardware = window_->Hardware();
  ASSERT_NE(hardware, nullptr);
  ASSERT_NE(hardware->PluginPages(), nullptr);
  // The host's own page comes first, then one page per plugin.
  EXPECT_EQ(hardware->PluginPages()->tabText(0), "Host");
  EXPECT_EQ(hardware->PluginPages()->tabText(1), "Test");
  EXPECT_NE(hardware->findChild<QWidget*>("TestHardwarePage"), nullptr);
  // Rejecting the dialog closes it, and the window then drops its pointer.
  hardware->reject();
  QApplication::processEvents();
  EXPECT_EQ(window_->Hardware(), nullptr);

  // Load off: the next start leaves it out.
  window_->ShowPlugins();
  dialog = window_->Plugins();
  // The plugin was loaded at this start. Unchecking Load is stored for the next start.
  EXPECT_EQ(dialog->Table()->item(dialog->RowOf("Test"), PluginsDialog::kState)->text(), "loaded");
  dialog->Table()->item(dialog->RowOf("Test"), PluginsDialog::kLoad)->setCheckState(Qt::Unchecked);
  Close();
  Open();
  EXPECT_EQ(window_->SetupTabs()->count(), 1);
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(HostWindow, TheCommandsDriveThePluginsCallOrderAndTheStatusBar) {
  RegisterProbePlugin();
  Open();
  auto probe = Probe();
  ASSERT_NE(probe, nullptr);
  // The status text is state | elapsed time | sample rate | clock.
  EXPECT_EQ(window_->StatusText().toStdString(), "Stopped | 0:00:00.0 | 2560 Hz | Host clock");
  EXPECT_FALSE(window_->Action("Stop")->isEnabled());
  // Drops the calls made while the session started, so only those from the commands below are
  // compared.
  probe->ClearCalls();

  Trigger("SetupScreen");
  window_->Step(0.1);
  Trigger("Start");
  window_->Step(0.1);
  // One 0.1 s step while running moves the clock to 0:00:00.1.
  EXPECT_EQ(window_->StatusText().toStdString(), "Running | 0:00:00.1 | 2560 Hz | Host clock");
  EXPECT_FALSE(window_->Action("Start")->isEnabled());
  const fs::path stored = dir_ / "data" / "run.qld";
  // The Store command asks for a file, and this answer gives it the path inside the test folder.
  files_.answers.push_back(stored.string());
  Trigger("Store");
  window_->Step(0.1);
  EXPECT_TRUE(window_->StatusText().startsWith("Storing"));
  Trigger("Stop");
  // The probe records each data step as OnGetData then OnAfterCalcMath. Storing starts between two
  // steps. On stop, OnBeforeStopAcq comes before OnStopStoring, and both come before OnStopAcq.
  EXPECT_EQ(probe->Calls(),
            (std::vector<std::string>{"OnStartSetup", "OnGetSetupData", "OnStopSetup",
                                      "OnBeforeStartAcq", "OnStartAcq", "OnGetData",
                                      "OnAfterCalcMath", "OnStartStoring", "OnGetData",
                                      "OnAfterCalcMath", "OnBeforeStopAcq", "OnStopStoring",
                                      "OnStopAcq"}));
  ASSERT_TRUE(fs::exists(stored));

  // The stored file replays; its channels are the ones the watch shows.
  files_.answers.push_back(stored.string());
  Trigger("OpenDataFile");
  EXPECT_TRUE(window_->StatusText().startsWith("Replay"));
  EXPECT_TRUE(window_->Action("CloseDataFile")->isEnabled());
  EXPECT_FALSE(window_->Action("Start")->isEnabled());
  EXPECT_NE(window_->windowTitle().indexOf("replay of run.qld"), -1);
  Trigger("CloseDataFile");
  EXPECT_TRUE(window_->StatusText().startsWith("Stopped"));
  EXPECT_TRUE(messages_->messages.empty());

  // A data file that cannot be read is an error message and the host stays as it was.
  const fs::path bad = dir_ / "bad.qld";
  // A file with text content and the data file extension.
  std::ofstream(bad) << "not a data file";
  files_.answers.push_back(bad.string());
  Trigger("OpenDataFile");
  // Exactly one message, whose text starts with "Open data file: ".
  ASSERT_EQ(messages_->messages.size(), 1u);
  EXPECT_EQ(messages_->messages[0].text.rfind("Open data file: ", 0), 0u)
      << messages_->messages[0].text;
  EXPECT_TRUE(window_->StatusText().startsWith("Stopped"));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(HostWindow, ASavedSetupRestoresPluginsDisplaysAndTheirStreams) {
  RegisterProbePlugin();
  // Registering the recording control fills the add-display menu used below.
  RegisterWithTool(SIMHOST_RECORDING_CONTROL);
  Open();
  // These bytes are saved with the setup. The later "LoadSetup 5A01" check shows the same bytes
  // coming back in hex.
  Probe()->SetSavedSetup(host::SetupBlob(host::ByteArray{0x5A, 0x01}));
  ASSERT_GE(window_->AddDisplayMenu()->actions().size(), 1);
  // Adding a display also switches the main tabs to Displays.
  window_->AddDisplayMenu()->actions().front()->trigger();
  ASSERT_EQ(window_->Displays()->Widgets().size(), 1u);
  EXPECT_EQ(window_->MainTabs()->currentIndex(), 1);
  DisplayOptionsPanel* options = window_->DisplayOptions();
  // Picks channel "1Z+" and assigns it to the new display, so the display has one channel.
  const int force = options->ChannelChoice()->findText("1Z+");
  ASSERT_GE(force, 0);
  options->ChannelChoice()->setCurrentIndex(force);
  QTest::mouseClick(options->AssignButton(), Qt::LeftButton);
  ASSERT_EQ(options->Assigned()->count(), 1);
  host::Variant ignored;
  // Sets a label in the recording control, which must survive saving and opening the setup.
  ASSERT_EQ(window_->Displays()->Widgets()[0]->Display().Control().ProcessCommand(
                vc::recorder::kCommandSetLabel, host::Variant(std::string("kept")), ignored),
            host::kOk);

  const fs::path file = dir_ / "balancing.qls";
  files_.answers.push_back(file.string());
  Trigger("SaveSetup");  // no file yet: Save is Save as
  ASSERT_TRUE(fs::exists(file));
  EXPECT_NE(window_->windowTitle().indexOf("balancing.qls"), -1);

  // NewSetup removes every display and leaves the options panel with no current display.
  Trigger("NewSetup");
  EXPECT_TRUE(window_->Displays()->Widgets().empty());
  EXPECT_EQ(options->Current(), nullptr);
  files_.answers.push_back(file.string());
  Probe()->ClearCalls();
  // Opening the setup gives the probe its bytes back and rebuilds the display with its label and
  // its one channel.
  Trigger("OpenSetup");
  EXPECT_TRUE(Contains(Probe()->Calls(), "LoadSetup 5A01"))
      << ::testing::PrintToString(Probe()->Calls());
  ASSERT_EQ(window_->Displays()->Widgets().size(), 1u);
  VcDisplayWidget& restored = *window_->Displays()->Widgets()[0];
  EXPECT_TRUE(Contains(RecorderLog(restored), "5 kept channels=1"))
      << ::testing::PrintToString(RecorderLog(restored));
  // The restored display becomes the options panel's current one, with its assigned channel
  // listed.
  EXPECT_EQ(options->Current(), &restored);
  EXPECT_EQ(options->Assigned()->item(0)->text(), "1Z+");

  // The program's own last setup carries them into the next start.
  Close();
  Open();
  ASSERT_EQ(window_->Displays()->Widgets().size(), 1u);
  EXPECT_TRUE(Contains(RecorderLog(*window_->Displays()->Widgets()[0]), "5 kept channels=1"));
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
  EXPECT_TRUE(messages_->messages.empty());
}

TEST_F(HostWindow, AControlGetsPaintMouseAndKeysAndKeepsItsTimeWhileFrozen) {
  RegisterWithTool(SIMHOST_RECORDING_CONTROL);
  Open();
  window_->AddDisplayMenu()->actions().front()->trigger();
  ASSERT_EQ(window_->Displays()->Widgets().size(), 1u);
  VcDisplayWidget& widget = *window_->Displays()->Widgets()[0];
  QApplication::processEvents();
  // Its options panel sits in the side dock.
  EXPECT_NE(window_->DisplayOptions()->ControlOptions()->findChild<QWidget*>("RecorderOptions"),
            nullptr);
  // With the control added, the run's steps reach it as paint calls, which its log records.
  Trigger("Start");
  window_->Step(0.5);
  std::vector<std::string> log = RecorderLog(widget);
  EXPECT_TRUE(Contains(log, "1 light=1")) << ::testing::PrintToString(log);
  // A click at (30,40) and the key A reach the control; its log lines carry the position and the
  // key.
  QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(30, 40));
  widget.setFocus();
  QTest::keyClick(&widget, Qt::Key_A);
  log = RecorderLog(widget);
  EXPECT_TRUE(Contains(log, "11 30,40")) << ::testing::PrintToString(log);
  EXPECT_TRUE(Contains(log, "17 97")) << ::testing::PrintToString(log);

  // Both check boxes work from the keyboard.
  window_->DisplayOptions()->LightBackground()->setFocus();
  // Space on a focused check box toggles it.
  QTest::keyClick(window_->DisplayOptions()->LightBackground(), Qt::Key_Space);
  EXPECT_FALSE(widget.LightBackground());
  window_->DisplayOptions()->Freeze()->setFocus();
  QTest::keyClick(window_->DisplayOptions()->Freeze(), Qt::Key_Space);
  ASSERT_TRUE(widget.Display().Frozen());
  // While frozen, a 1 s step leaves the display time unchanged.
  const double frozenAt = widget.Display().DisplayTime();
  window_->Step(1.0);
  EXPECT_DOUBLE_EQ(widget.Display().DisplayTime(), frozenAt);
  // The newest log line shows the light background off and the frozen state.
  EXPECT_EQ(RecorderLog(widget).back().rfind("1 light=0", 0), 0u) << RecorderLog(widget).back();
  EXPECT_NE(RecorderLog(widget).back().find("frozen=1"), std::string::npos);

  // The time slider moves the display back; "Live" returns it to the newest samples.
  QSlider* slider = window_->DisplayOptions()->TimeSlider();
  // Slider 0 is the start of the stored span. The display lands on it within one sample at 2560
  // Hz.
  slider->setValue(0);
  const auto [first, last] = window_->Displays()->Logic().TimeSpan();
  EXPECT_NEAR(widget.Display().DisplayTime(), first, 1.0 / 2560);
  // Live unfreezes the display. The next step takes it past the old end, and the slider goes back
  // to its maximum.
  QTest::mouseClick(window_->DisplayOptions()->FollowButton(), Qt::LeftButton);
  EXPECT_FALSE(widget.Display().Frozen());
  window_->Step(0.1);
  EXPECT_GT(widget.Display().DisplayTime(), last);
  EXPECT_EQ(slider->value(), slider->maximum());
  EXPECT_TRUE(Errors().empty()) << ::testing::PrintToString(Errors());
}

TEST_F(HostWindow, ALibraryThatFailsToLoadShowsItsReasonAndTheRestWorks) {
  RegisterProbePlugin();
  // The record's library has no plugin entry point, so loading it fails at start.
  RegisterRecord("Broken", host::Guid::Parse("{5D1E0B7A-2C44-4E61-9A0F-0B1C2D3E4F50}"),
                 SIMHOST_NO_ENTRY_LIBRARY);
  Open();
  ASSERT_NE(Probe(), nullptr);
  // The only start error comes from "Broken"; the probe still loads.
  ASSERT_EQ(Errors().size(), 1u);
  window_->ShowPlugins();
  PluginsDialog* dialog = window_->Plugins();
  const int row = dialog->RowOf("Broken");
  ASSERT_GE(row, 0);
  const QString state = dialog->Table()->item(row, PluginsDialog::kState)->text();
  EXPECT_NE(state.indexOf("DllGetClassObject"), -1) << state.toStdString();
  EXPECT_EQ(dialog->Table()->item(dialog->RowOf("ProbePlugin"), PluginsDialog::kState)->text(),
            "loaded");
  dialog->reject();
  // The error is counted until the Errors tab is looked at.
  window_->Step(0);
  EXPECT_EQ(window_->Log()->ErrorsCaption(), "Errors (1)");
  // Selecting the Errors tab (index 1) marks its errors as seen, which removes the count from its
  // caption.
  window_->Log()->Tabs()->setCurrentIndex(1);
  EXPECT_EQ(window_->Log()->ErrorsCaption(), "Errors");
  EXPECT_EQ(window_->Log()->ErrorList()->count(), 1);
  QTest::mouseClick(window_->Log()->ClearButton(), Qt::LeftButton);
  EXPECT_EQ(window_->Log()->ErrorList()->count(), 0);

  // The failed library does not stop a run: the probe still gets data.
  Trigger("Start");
  window_->Step(0.2);
  EXPECT_TRUE(Contains(Probe()->Calls(), "OnGetData"));
}

TEST_F(HostWindow, TheRotorPanelsMassesChangeTheSimulatedVibration) {
  Open();
  RotorPanel* rotor = window_->Rotor();
  const RotorPanel::PlaneControls& plane = rotor->Plane(0);
  const QString before = plane.response->text();
  // 20 g at 90° on plane 0 changes the shown response. Removing the mass brings back the exact
  // earlier text.
  plane.grams->setValue(20);
  plane.angle->setValue(90);
  QTest::mouseClick(plane.attach, Qt::LeftButton);
  ASSERT_EQ(plane.masses->count(), 1);
  EXPECT_EQ(plane.masses->item(0)->text().toStdString(), "20.00 g \u2220 90\u00b0");
  EXPECT_NE(plane.response->text(), before);
  QTest::mouseClick(plane.remove, Qt::LeftButton);
  EXPECT_EQ(plane.masses->count(), 0);
  EXPECT_EQ(plane.response->text(), before);
}

}  // namespace
}  // namespace simhost::window
