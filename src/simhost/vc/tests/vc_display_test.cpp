// Visual controls registered with the registration tool into a temporary registry and loaded
// by their records: record reading, a display's command sequence, the offscreen paint, the
// display's part of a host setup, the displays a plugin host carries through the host's setup
// save, load and new setup, and Repaint requests from another thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../../../plugins/framework/tests/test_identities.hpp"
#include "../../plugins/tests/test_plugin_probe.hpp"
#include "../../tests/test_support.hpp"
#include "recording_identity.hpp"
#include "simhost/plugins/plugin_host.hpp"
#include "simhost/setup_file.hpp"
#include "simhost/vc/control_record.hpp"
#include "simhost/vc/display_host.hpp"
#include "simhost/vc/vc_display.hpp"
#include "simhost/widgets/vc_display_widget.hpp"

namespace simhost::vc {
namespace {

namespace fw = pluginfw::testing;

// Each test gets a fresh registry and host folder under a directory named after the process id.
// The recording control, and the framework's test control when built, are registered with the
// registration tool, and a simulated app is built on the support library's ramp setup.
class VisualControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because QApplication keeps references to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "simhost_vc_tests";
    static char* argv[] = {name, nullptr};
    // One QApplication per process, never deleted; later tests reuse it, and the widgets and
    // painting need it.
    if (!QApplication::instance()) new QApplication(argc, argv);
    dir_ = std::filesystem::temp_directory_path() / ("simhost_vc_" + std::to_string(::getpid()));
    // Cleared first, so files left from an earlier run with the same process id cannot leak into
    // this one.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("SUITE_REGISTRY_ROOT", (dir_ / "registry").c_str(), 1);
    ::setenv("SUITE_HOST_FOLDER", (dir_ / "host").c_str(), 1);
    // The registry and host folder are passed through environment variables and the tool's
    // --registry argument, so nothing reaches the machine's real registry.
    std::string command = std::string(SIMHOST_REGISTER_TOOL) + " --registry " +
                          (dir_ / "registry").string() + " " + SIMHOST_RECORDING_CONTROL;
#ifdef SIMHOST_FRAMEWORK_CONTROL
    command += std::string(" ") + SIMHOST_FRAMEWORK_CONTROL;
#endif
    // A non-zero exit from the tool fails the setup before any test body runs.
    ASSERT_EQ(std::system((command + " > /dev/null").c_str()), 0);
    // Opened after the tool has written, over the same directory.
    store_ = std::make_unique<common::RegistryStore>(dir_ / "registry");
    app_ = simhost::testing::MakeApp(testing::RampSetup(1000));
  }
  void TearDown() override {
    // The store is released before its directory is removed.
    store_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Reads the records afresh on every call and copies the recorder's record, so a test sees what
  // is registered now.
  ControlRecord Recorder() {
    const ControlRecords records = ReadControlRecords(*store_);
    const ControlRecord* r = FindControl(records.controls, host::Guid::Parse(recorder::kRecorderGuid));
    if (!r) throw std::runtime_error("Recorder is not registered");
    return *r;
  }

  // Command 100 returns the control's whole log; the check here adds a failure when the command
  // fails.
  static std::vector<std::string> Log(VcDisplay& display) {
    host::Variant result;
    EXPECT_EQ(display.Control().ProcessCommand(recorder::kCommandLog, host::Variant(), result),
              host::kOk);
    std::vector<std::string> lines;
    for (const auto& v : result.AsArray()) lines.push_back(v.AsString());
    return lines;
  }
  std::shared_ptr<host::IChannel> Channel(const std::string& name) {
    return simhost::testing::ChannelNamed(*app_, name);
  }
  static void SetLabel(VcDisplay& display, const std::string& label) {
    host::Variant ignored;
    ASSERT_EQ(display.Control().ProcessCommand(recorder::kCommandSetLabel, host::Variant(label),
                                               ignored),
              host::kOk);
  }
  // The loader tests' recording plugin, registered beside the controls.
  void RegisterTestPlugin() {
    // Writes a plugin record and its class server entry directly, in the same shape the tool
    // writes for controls.
    const host::Guid& plugin = simhost::testing::kRecordingPlugin;
    auto record =
        store_->OpenKey(kMachineRoot, std::string(kPluginListKey) + "\\TestPlugin", true);
    record->WriteString("GUID", plugin.ToString());
    record->WriteString("Name", "TestPlugin");
    record->WriteString("Version", "1.0");
    // The class server key's default value holds the library path, made absolute because records
    // with relative paths are rejected.
    store_->OpenKey(kMachineRoot, ClassServerKey(plugin), true)
        ->WriteString("", std::filesystem::canonical(SIMHOST_TEST_PLUGIN).string());
  }
  // Formats a sample as block:offset with the host's block size; with blocks of 1000, sample 2500
  // gives "2:500".
  std::string At(std::int64_t sample) const {
    const std::int32_t block = app_->Data()->BlockSize();
    return std::to_string(sample / block) + ":" + std::to_string(sample % block);
  }

  std::filesystem::path dir_;
  std::unique_ptr<common::RegistryStore> store_;
  std::shared_ptr<SimApp> app_;
};

TEST_F(VisualControls, RecordsAreReadAndEachBrokenRecordGivesOneErrorLine) {
  const std::string recorderPath = std::filesystem::canonical(SIMHOST_RECORDING_CONTROL).string();
  auto write = [&](const std::string& name, const std::string& guid,
                   std::vector<std::pair<std::string, std::string>> values) {
    // Written straight into the control list, past the tool, so each record can be broken in one
    // way.
    auto key = store_->OpenKey(kMachineRoot, std::string(kControlListKey) + "\\" + name, true);
    key->WriteString("GUID", guid);
    for (const auto& [n, v] : values) key->WriteString(n, v);
  };
  const std::string unlisted = "{11111111-2222-3333-4444-555555555555}";
  const std::string relative = "{11111111-2222-3333-4444-666666666666}";
  const std::string badWidth = "{11111111-2222-3333-4444-777777777777}";
  // This class names a relative library, so only the path check fails for it.
  store_->OpenKey(kMachineRoot, ClassServerKey(host::Guid::Parse(relative)), true)
      ->WriteString("", "lib/control.so");
  // This class names a real library, so only its Width value fails.
  store_->OpenKey(kMachineRoot, ClassServerKey(host::Guid::Parse(badWidth)), true)
      ->WriteString("", recorderPath);
  // The A to D prefixes fix the key order, and with it the order of the error lines.
  write("AUnreadable", "not a guid", {});
  write("BNoLibrary", unlisted, {});
  write("CRelative", relative, {});
  write("DBadWidth", badWidth, {{"Width", "wide"}});

  const ControlRecords records = ReadControlRecords(*store_);
  // Four broken records give four lines, while the tool's records are still read.
  ASSERT_EQ(records.errors.size(), 4u) << ::testing::PrintToString(records.errors);
  EXPECT_EQ(records.errors[0], "Visual control 'AUnreadable': GUID 'not a guid' cannot be read");
  EXPECT_EQ(records.errors[1], "Visual control 'BNoLibrary': class " + unlisted +
                                   " names no library");
  EXPECT_EQ(records.errors[2],
            "Visual control 'CRelative': library path 'lib/control.so' is not absolute");
  EXPECT_EQ(records.errors[3],
            "Visual control 'DBadWidth': value \"Width\" = 'wide' is not a number of 0 or more");

  const ControlRecord* recorder =
      FindControl(records.controls, host::Guid::Parse(recorder::kRecorderGuid));
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(recorder->Label(), "Recorder");
  EXPECT_EQ(recorder->libraryPath, recorderPath);
  EXPECT_EQ(recorder->maxParameters, 2);
  EXPECT_EQ(recorder->width, 240);
  EXPECT_EQ(recorder->height, 120);
  EXPECT_EQ(recorder->columns, 2);
  EXPECT_FALSE(recorder->extendOnAdd);
  EXPECT_TRUE(recorder->drawPosition);
  EXPECT_TRUE(recorder->supportsFreeze);
  // Library file stem, then ".REC", then ".png", beside the library.
  EXPECT_EQ(ControlPicturePath(*recorder),
            std::filesystem::path(recorderPath).parent_path() / "simhost_recording_control.REC.png");

#ifdef SIMHOST_FRAMEWORK_CONTROL
  // Only the tool's two records are listed; the broken ones are not.
  ASSERT_EQ(records.controls.size(), 2u);
  const ControlRecord* framework =
      FindControl(records.controls, host::Guid::Parse(fw::kTestVCGuid));
  ASSERT_NE(framework, nullptr);
  EXPECT_EQ(framework->width, 700);
  EXPECT_EQ(framework->bitmap, "TEST");
  // The framework's control through the loader: identity, host references, its stream.
  VcDisplay display(*framework, app_);
  const DisplayPart part = display.Save();
  ASSERT_FALSE(part.stream.IsNull());
  const auto& bytes = part.stream.Bytes();
  // The stream ends with the label, and the framework control's label is still its "initial"
  // default.
  EXPECT_EQ(std::string(bytes.end() - 7, bytes.end()), "initial");
  EXPECT_EQ(display.OptionsHeight(), 400);
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
#endif
}

TEST_F(VisualControls, ADisplaysLifeDrivesTheCommandsInOrderAndItsPartTravelsInTheSetup) {
  // With 2500 samples acquired, every unfrozen paint below logs the host's position At(2500).
  app_->SetRunMode(host::kRunModeModalyx);
  app_->AdvanceSamples(2500);
  auto display = std::make_unique<VcDisplay>(Recorder(), app_);
  VcDisplay& d = *display;
  EXPECT_TRUE(d.AddChannel(Channel("Count")));
  // A channel the display holds already is refused without reaching the control.
  EXPECT_FALSE(d.AddChannel(Channel("Count"))) << "assigned already";
  EXPECT_TRUE(d.AddChannel(Channel("Offset")));
  // A third channel is over the record's MaxParameters of 2.
  EXPECT_FALSE(d.AddChannel(Channel("Saw"))) << "MaxParameters is 2";
  EXPECT_EQ(d.Context()->Channels()->Count(), 2);
  EXPECT_EQ(d.Context()->Channels()->Item(1)->Name(), "Offset");

  // The widget owns the display from here on, and d stays valid only while the widget lives.
  VcDisplayWidget widget(std::move(display));
  widget.resize(200, 100);
  // The first render uses the default light background, logged as light=1.
  widget.Render();
  widget.SetLightBackground(false);
  // Logs 21 and then 19, as the expected list notes.
  EXPECT_TRUE(widget.ShowOptions());
  ASSERT_NE(widget.OptionsHost()->findChild<QWidget*>("RecorderOptions"), nullptr);
  EXPECT_FALSE(widget.ShowOptions()) << "shown already";
  widget.HideOptions();
  EXPECT_EQ(widget.OptionsHost()->findChild<QWidget*>("RecorderOptions"), nullptr);
  // Click(5, 6) logs "11 5,6"; Key('A') logs "17 65", the character code of 'A'.
  d.Click(5, 6);
  d.Key('A');

  // Freeze: the display keeps the sample it showed while the host acquires on.
  d.SetFrozen(true);
  // The host moves on to 3000 samples, yet the next render logs frozen=1 at the frozen 2500.
  app_->AdvanceSamples(500);
  widget.Render();
  // From 2.5 s (sample 2500) back one second to 1.5 s, which the draw window gives as sample 1500.
  d.MoveDisplayTime(-1.0);
  EXPECT_DOUBLE_EQ(d.DisplayTime(), 1.5);
  const auto window = d.DrawWindow();
  const std::int32_t block = app_->Data()->BlockSize();
  EXPECT_EQ(static_cast<std::int64_t>(window[0]) * block + window[1], 1500);
  // Clamped to 0.0 s, the first sample.
  d.MoveDisplayTime(-10.0);  // before the first sample
  EXPECT_DOUBLE_EQ(d.DisplayTime(), 0.0);
  // Clamped to 3.0 s, the last of the 3000 samples acquired.
  d.MoveDisplayTime(100.0);  // past the last one
  EXPECT_DOUBLE_EQ(d.DisplayTime(), 3.0);
  // Unfreezing drops the pinned time, so after 100 more samples the render logs At(3100).
  d.SetFrozen(false);
  app_->AdvanceSamples(100);
  widget.Render();

  host::Variant ignored;
  ASSERT_EQ(d.Control().ProcessCommand(recorder::kCommandSetLabel, host::Variant("tuned"),
                                       ignored),
            host::kOk);
  simhost::Setup setup = app_->GetEngine().CurrentSetup();
  // Collecting asks the control for its stream, which logs "4".
  CollectDisplays({&d}, setup);

  // The two refused AddChannel calls never reach the control, so only two "3" lines appear, and
  // the frozen render is followed by "6" from the draw window.
  const std::vector<std::string> expected = {
      "0",
      "2 app=1 context=1",
      "3 Count assigned=0",
      "3 Offset assigned=1",
      "1 light=1 rect=0,0,200,100 frozen=0 at=" + At(2500),
      "1 light=0 rect=0,0,200,100 frozen=0 at=" + At(2500),
      "21",  // the widget sizes the panel's window from the height first
      "19",
      "21",
      "19",
      "20",
      "11 5,6",
      "17 65",
      "1 light=0 rect=0,0,200,100 frozen=1 at=" + At(2500),
      "6",
      "1 light=0 rect=0,0,200,100 frozen=0 at=" + At(3100),
      "4",
  };
  EXPECT_EQ(Log(d), expected);
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());

  // Through the setup file into a new display, beside a part of a control nobody registered
  // and a part whose stream the control refuses.
  DisplayPart unknown;
  unknown.control = host::Guid::Parse("{11111111-2222-3333-4444-555555555555}");
  setup.displays.push_back(unknown);
  // A copy of the recorder's part with one channel key that no channel has and a stream the
  // control's version check rejects.
  DisplayPart refused = setup.displays.front();
  refused.channels.push_back(host::ChannelKey::FromHex(std::string(44, 'F')));
  refused.stream = host::SetupBlob(host::ByteArray{9, 0, 0, 0});
  setup.displays.push_back(refused);
  const auto file = dir_ / "displays.setup";
  SaveSetupFile(file.string(), setup);
  const simhost::Setup loaded = LoadSetupFile(file.string());
  // All three parts survive the setup file.
  ASSERT_EQ(loaded.displays.size(), 3u);

  // Only created controls come back: the unregistered part is dropped, and the refused one is
  // still made.
  const auto restored = RestoreDisplays(loaded, ReadControlRecords(*store_).controls, app_);
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(Log(*restored[0]), (std::vector<std::string>{"0", "2 app=1 context=1",
                                                         "3 Count assigned=0",
                                                         "3 Offset assigned=1",
                                                         "5 tuned channels=2"}));
  // The missing key is skipped and the two known channels are assigned, although the stream load
  // failed afterwards.
  ASSERT_EQ(restored[1]->Channels().size(), 2u) << "the missing channel is skipped";
  const std::vector<std::string> errors = app_->ErrorMessages();
  // One line each: the unregistered control, the missing channel and the refused stream.
  ASSERT_EQ(errors.size(), 3u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0], "Visual control {11111111-2222-3333-4444-555555555555} is not registered");
  EXPECT_EQ(errors[1], "Visual control 'Recorder': channel " + std::string(44, 'f') +
                           " is not in the setup");
  EXPECT_EQ(errors[2], "Visual control 'Recorder': loading its setup failed with 0x8000FFFF");

  // A control that cannot give its stream at the next save: the part keeps the stream the
  // display was loaded with.
  host::Variant none;
  ASSERT_EQ(restored[0]->Control().ProcessCommand(recorder::kCommandFailNextSave, host::Variant(),
                                                  none),
            host::kOk);
  // The failed save falls back to the stream the display was loaded with, so the part is not lost.
  const DisplayPart kept = restored[0]->Save();
  EXPECT_EQ(kept.stream.Bytes(), loaded.displays.front().stream.Bytes());
  EXPECT_FALSE(kept.stream.IsNull());
  // The fallback is still reported as a fourth error line.
  EXPECT_EQ(app_->ErrorMessages().size(), 4u) << "the failed save is reported";
}

// The plugin host carries the displays: the host's SaveSetup writes their parts after the
// plugins', LoadSetup rebuilds them after the plugins loaded theirs (a display finds the
// plugin's channel again), NewSetup clears them; a part of an unregistered control is kept.
TEST_F(VisualControls, TheHostsSetupsSaveRebuildAndClearTheDisplaysBesideThePlugins) {
  RegisterTestPlugin();
  PluginHost plugins(app_);
  plugins.LoadRegistered(*store_);
  ASSERT_EQ(plugins.Count(), 1u) << ::testing::PrintToString(app_->ErrorMessages());
  auto probe =
      std::dynamic_pointer_cast<simhost::testing::TestPluginProbe>(plugins.At(0).plugin);
  ASSERT_NE(probe, nullptr);
  // The plugin makes its channel in every setup change, as a product plugin does.
  std::shared_ptr<host::IChannel> made;
  // Runs inside the plugin's NewSetup and LoadSetup, so the plugin's channel is made anew for
  // every setup.
  auto makeChannel = [&made](host::IApp& app) {
    made = app.Data()->ChannelGroups(host::kPluginChannelGroup)->AddChannel(5, false, -1);
    return host::kOk;
  };
  probe->When("NewSetup", makeChannel);
  probe->When("LoadSetup", makeChannel);
  auto displays = std::make_shared<DisplayHost>(app_, ReadControlRecords(*store_).controls);
  plugins.SetDisplays(displays);
  // Starting has the plugin set up, so the channel exists from here on.
  plugins.Start();
  ASSERT_NE(made, nullptr);
  // The plugin's blob, which the probe logs as "LoadSetup 0102" when it gets it back.
  probe->SetSavedSetup(host::SetupBlob(host::ByteArray{1, 2}));

  VcDisplay& placed = displays->Add(std::make_unique<VcDisplay>(Recorder(), app_));
  ASSERT_TRUE(placed.AddChannel(Channel("Count")));
  ASSERT_TRUE(placed.AddChannel(made));
  SetLabel(placed, "tuned");
  // Kept so the reload can show that both channels, the plugin's included, are found again by key.
  const std::vector<host::ChannelKey> keys = {Channel("Count")->Key(), made->Key()};

  const std::string first = (dir_ / "first.setup").string();
  // The host's save goes through the plugin host, which collects the displays after the plugins'
  // parts.
  app_->SaveSetup(first);
  simhost::Setup saved = LoadSetupFile(first);
  ASSERT_EQ(saved.displays.size(), 1u);
  EXPECT_EQ(saved.displays[0].control, Recorder().classId);
  EXPECT_EQ(saved.displays[0].channels, keys);
  ASSERT_FALSE(saved.displays[0].stream.IsNull());
  ASSERT_EQ(saved.plugins.size(), 1u);
  EXPECT_EQ(saved.plugins[0].blob.Bytes(), (host::ByteArray{1, 2}));

  // A part of a control nobody registered goes first in the file.
  DisplayPart unknown;
  unknown.control = host::Guid::Parse("{11111111-2222-3333-4444-555555555555}");
  unknown.channels = {keys[0]};
  unknown.stream = host::SetupBlob(host::ByteArray{7, 7, 7});
  // After this insert the recorder's part is saved.displays[1], which the stream check further
  // down compares against.
  saved.displays.insert(saved.displays.begin(), unknown);
  const std::string second = (dir_ / "second.setup").string();
  SaveSetupFile(second, saved);

  probe->ClearCalls();
  // The plugins load and make their channel before the displays are rebuilt, so the plugin
  // channel's key resolves.
  app_->LoadSetup(second);
  // The unregistered part is kept but not counted.
  ASSERT_EQ(displays->Count(), 1u);
  VcDisplay& rebuilt = displays->At(0);
  ASSERT_EQ(rebuilt.Channels().size(), 2u);
  EXPECT_EQ(rebuilt.Channels()[0]->Key(), keys[0]);
  EXPECT_EQ(rebuilt.Channels()[1]->Key(), keys[1]) << "the plugin's channel, made anew";
  const std::vector<std::string> log = Log(rebuilt);
  ASSERT_EQ(log.size(), 5u) << ::testing::PrintToString(log);
  EXPECT_EQ(log.back(), "5 tuned channels=2") << "the control reports the restored state";
  const std::vector<std::string> calls = probe->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "LoadSetup 0102"), calls.end())
      << ::testing::PrintToString(calls);
  const std::vector<std::string> errors = app_->ErrorMessages();
  // Only the unregistered control is reported; the plugin channel is found.
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0], "Visual control {11111111-2222-3333-4444-555555555555} is not registered");
  ASSERT_EQ(displays->KeptParts().size(), 1u);

  // Saved again: the unknown part unchanged in its place, the live display after it.
  SetLabel(rebuilt, "retuned");
  const std::string third = (dir_ / "third.setup").string();
  app_->SaveSetup(third);
  const simhost::Setup again = LoadSetupFile(third);
  ASSERT_EQ(again.displays.size(), 2u);
  EXPECT_EQ(again.displays[0].control, unknown.control);
  EXPECT_EQ(again.displays[0].channels, unknown.channels);
  EXPECT_EQ(again.displays[0].stream.Bytes(), unknown.stream.Bytes());
  EXPECT_EQ(again.displays[1].control, Recorder().classId);
  EXPECT_EQ(again.displays[1].channels, keys);
  // The label changed to "retuned", so the live control's new stream is saved, not the one read.
  EXPECT_NE(again.displays[1].stream.Bytes(), saved.displays[1].stream.Bytes())
      << "the live control's stream, not the one read";
  ASSERT_EQ(again.plugins.size(), 1u);
  EXPECT_EQ(again.plugins[0].blob.Bytes(), (host::ByteArray{1, 2}));

  app_->NewSetup();
  // A new setup clears the live displays and the kept parts alike.
  EXPECT_EQ(displays->Count(), 0u);
  EXPECT_TRUE(displays->KeptParts().empty());
  const std::string fourth = (dir_ / "fourth.setup").string();
  app_->SaveSetup(fourth);
  EXPECT_TRUE(LoadSetupFile(fourth).displays.empty());
  // Still only the earlier line about the unregistered control.
  EXPECT_EQ(app_->ErrorMessages().size(), 1u) << ::testing::PrintToString(app_->ErrorMessages());
}

// Starting rebuilds the displays of the setup the host read before; at exit they are gone
// before the plugins clear their channels.
TEST_F(VisualControls, StartRebuildsTheHostsDisplaysAndExitDestroysThemBeforeThePlugins) {
  {
    // A display with no host list, saved to a file and destroyed at the end of this block.
    VcDisplay early(Recorder(), app_);
    ASSERT_TRUE(early.AddChannel(Channel("Offset")));
    SetLabel(early, "early");
    simhost::Setup setup = app_->GetEngine().CurrentSetup();
    CollectDisplays({&early}, setup);
    SaveSetupFile((dir_ / "early.setup").string(), setup);
  }
  app_->LoadSetup((dir_ / "early.setup").string());  // no plugin host yet: the parts are kept

  RegisterTestPlugin();
  PluginHost plugins(app_);
  plugins.LoadRegistered(*store_);
  ASSERT_EQ(plugins.Count(), 1u);
  auto displays = std::make_shared<DisplayHost>(app_, ReadControlRecords(*store_).controls);
  plugins.SetDisplays(displays);
  // Start rebuilds the displays from the setup the host read before the display list was attached.
  plugins.Start();
  ASSERT_EQ(displays->Count(), 1u);
  EXPECT_EQ(displays->At(0).Channels().at(0)->Name(), "Offset");
  EXPECT_EQ(Log(displays->At(0)).back(), "5 early channels=1");

  auto probe =
      std::dynamic_pointer_cast<simhost::testing::TestPluginProbe>(plugins.At(0).plugin);
  std::vector<std::size_t> shown;
  // Records how many displays are left when the plugins clear their channels.
  probe->When("ClearChannelsInstance", [&](host::IApp&) {
    shown.push_back(displays->Count());
    return host::kOk;
  });
  plugins.Exit();
  // None are left, so the displays are gone before the plugins' channels.
  EXPECT_EQ(shown, std::vector<std::size_t>{0});
  // Exit also detaches the display list from the plugin host.
  EXPECT_EQ(plugins.Displays(), nullptr);
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
}

// A window shows a display the host's display list keeps: the control paints into the
// widget's image, and the display stays in the list (and in the setup) after the window goes.
TEST_F(VisualControls, AWindowShowsADisplayTheListKeeps) {
  DisplayHost displays(app_, ReadControlRecords(*store_).controls);
  displays.Add(std::make_unique<VcDisplay>(Recorder(), app_));
  SetLabel(displays.At(0), "kept");
  {
    // Shared ownership: the widget shows the very display the list holds, as the next check
    // confirms.
    VcDisplayWidget widget(displays.Shared(0));
    EXPECT_EQ(&widget.Display(), &displays.At(0));
    widget.SetLightBackground(true);
    widget.Render();
    // The middle of the widget lies inside the painted area, which the light background makes dark
    // blue.
    EXPECT_EQ(widget.Image().pixelColor(120, 60), QColor(0, 0, 128));
  }
  // The widget is gone, but the list still holds the display.
  ASSERT_EQ(displays.Count(), 1u);
  simhost::Setup setup = app_->GetEngine().CurrentSetup();
  displays.CollectDisplays(setup);
  ASSERT_EQ(setup.displays.size(), 1u);
  EXPECT_FALSE(setup.displays[0].stream.IsNull()) << "the control still answers its stream";
  EXPECT_TRUE(app_->ErrorMessages().empty()) << ::testing::PrintToString(app_->ErrorMessages());
}

TEST_F(VisualControls, TheControlsDrawingLandsInTheDisplaysImage) {
  auto display = std::make_unique<VcDisplay>(Recorder(), app_);
  VcDisplayWidget widget(std::move(display));
  // The widget takes its size from the record's Width and Height.
  EXPECT_EQ(widget.size(), QSize(240, 120)) << "the record's Width and Height";
  struct Case {
    bool light;
    QColor background;
    QColor drawn;
  };
  for (const Case& c : {Case{true, Qt::white, QColor(0, 0, 128)},
                        Case{false, Qt::black, QColor(255, 255, 0)}}) {
    widget.SetLightBackground(c.light);
    widget.Render();
    const QImage& image = widget.Image();
    ASSERT_EQ(image.size(), QSize(240, 120));
    EXPECT_EQ(image.pixelColor(120, 60), c.drawn) << "light " << c.light;
    // The area (0,0)-(239,119) shrunk by 10 on every side is (10,10)-(229,109), so these corners
    // are painted.
    EXPECT_EQ(image.pixelColor(10, 10), c.drawn);
    EXPECT_EQ(image.pixelColor(229, 109), c.drawn);
    // Columns 9 and 230 lie in the 10-pixel frame, which keeps the widget's background.
    EXPECT_EQ(image.pixelColor(9, 60), c.background);
    EXPECT_EQ(image.pixelColor(230, 60), c.background);
  }
  // The widget shows its image.
  const QImage shown = widget.grab().toImage();
  // The last case drawn was the dark one, so the shown widget is yellow.
  EXPECT_EQ(shown.pixelColor(120, 60), QColor(255, 255, 0));
}

TEST_F(VisualControls, RepaintFromAnotherThreadIsQueuedToTheUserInterfaceThread) {
  auto display = std::make_unique<VcDisplay>(Recorder(), app_);
  auto widget = std::make_unique<VcDisplayWidget>(std::move(display));
  // Pending events are handled first, so the paint count taken next is a stable baseline.
  QCoreApplication::processEvents();
  const int paints = widget->PaintCount();
  host::Variant ignored;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(widget->Display().Control().ProcessCommand(recorder::kCommandRepaintFromWorker,
                                                         host::Variant(), ignored),
              host::kOk);
  }
  // The worker's Repaint only queues a request; nothing runs or paints on that thread.
  EXPECT_EQ(widget->RequestsHandled(), 0) << "nothing ran on the worker thread";
  EXPECT_EQ(widget->PaintCount(), paints);
  QCoreApplication::processEvents();
  // The three requests queued before the events are handled give one request and one paint, on
  // this thread.
  EXPECT_EQ(widget->RequestsHandled(), 1) << "the three requests before the paint give one";
  EXPECT_EQ(widget->LastRequestThread(), std::this_thread::get_id());
  EXPECT_EQ(widget->PaintCount(), paints + 1);

  // A request still queued when the display goes away is dropped (a use after free here
  // shows under the sanitizer build).
  ASSERT_EQ(widget->Display().Control().ProcessCommand(recorder::kCommandRepaintFromWorker,
                                                       host::Variant(), ignored),
            host::kOk);
  // Held so the context outlives the widget and its display.
  std::shared_ptr<DisplayContext> context = widget->Display().Context();
  widget.reset();
  QCoreApplication::processEvents();
  context->Repaint();  // the control may outlive its display: this goes nowhere
  // Handling events after the display is gone must not reach it.
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace simhost::vc
