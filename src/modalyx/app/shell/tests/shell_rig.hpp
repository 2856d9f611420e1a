// The pieces the main window owns, wired without widgets over the replacement host, with views
// that record what the window would show.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error_report.hpp"
#include "common/message_service.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"
#include "modalyx/app/shell/data_source.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/app/shell/project_actions.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "modalyx/project/measurement_setup.hpp"
#include "modalyx/project/recent_files.hpp"
#include "simhost/app.hpp"

namespace appshell::testing {

namespace fs = std::filesystem;

// One object stands for all five views; each setter stores into a public field that tests read.
// PrepareChannelEntries does real work through calc, app and messages, so SetUp must assign these
// before the page machine uses them.
class RecordingViews : public PageView,
                       public PageSteps,
                       public DataSourceView,
                       public ProjectView,
                       public session::WorkflowView {
 public:
  // PageView
  void ShowPage(int p) override { pagesShown.push_back(p); }
  void PressPageButton(int p) override { pressed = p; }
  void SetCaption(const std::string& c) override { caption = c; }
  // A fixed handle for the setup panel; tests compare the host's parent window with it.
  host::WindowHandle SetupPanelWindow() const override { return 4711; }
  void ResizeDockedScreen() override { ++resizes; }
  void SetMeasurementSetupActionsEnabled(bool e) override { setupActions = e; }
  void SetSetupToolbarVisible(bool v) override { setupToolbar = v; }
  void SetMeasureToolbarVisible(bool v) override { measureToolbar = v; }
  void SetAnalyseToolbarVisible(bool v) override { analyseToolbar = v; }
  void PlaceOptionsPanel(int p) override { optionsPanelOn = p; }
  // Stores the span as text in the same field StreamSpanText returns, so a span set by the program
  // reads back as a string.
  void SetStreamSpan(std::int32_t s) override { streamSpan = std::to_string(s); }
  // PageSteps: the first used channel excites, the others respond.
  bool PrepareChannelEntries() override {
    // Existing entries are kept when calc has both excitation and response entries; otherwise they
    // are rebuilt from the channels.
    if (calc->ExcCount() > 0 && calc->RespCount() > 0) return true;
    const auto assignment = project::InitialAssignment(*app->Data()->Channels());
    // With no valid assignment the warning is shown, false is returned and calc is left untouched.
    if (!assignment.Valid()) {
      messages->Show(common::MessageKind::kWarning, project::kTooFewChannelsWarning);
      return false;
    }
    // Cleared first so that old entries do not mix with the new assignment.
    calc->Clear();
    // A single loop walks both lists. Comparing the list pointer puts excitation channels into
    // ExcEntries and response channels into RespEntries, each entry connected to its channel.
    for (const auto* list : {&assignment.excitations, &assignment.responses}) {
      for (const auto& c : *list) {
        auto entry = std::make_unique<engine::TChListEntry>();
        entry->ConnectToChannel(c);
        (list == &assignment.excitations ? calc->ExcEntries : calc->RespEntries)
            .push_back(std::move(entry));
      }
    }
    return true;
  }
  void ShowPointsSetup() override { ++pointsSetupShown; }
  void EnteredMeasure() override {}
  void EnterAnalysis() override {}
  void LeaveAnalysis() override {}
  // DataSourceView
  std::string FileNameText() const override { return fileName; }
  void SetFileNameText(const std::string& t) override { fileName = t; }
  void SetFileNameRed(bool r) override { fileNameRed = r; }
  void SetFileNameEnabled(bool e) override { fileNameEnabled = e; }
  void SetFilePathText(const std::string& t) override { filePath = t; }
  void SetSourceChecked(bool m) override { fromMeasureChecked = m; }
  void SetMeasureButtonCaption(const std::string& c) override { measureCaption = c; }
  void SetStoreControlsVisible(bool v) override { storeControls = v; }
  void SetStreamButtonCaption(const std::string& c) override { streamCaption = c; }
  void SetStoringLock(bool s) override { storingLock = s; }
  std::string StreamSpanText() const override { return streamSpan; }
  // ProjectView
  void SetRecentCaptions(const std::vector<std::string>& c) override { recentCaptions = c; }
  void RefreshSettingsPreview() override { ++previews; }
  // WorkflowView
  void PostStopRequest(int wparam) override { stopRequests.push_back(wparam); }
  // The flag is ignored; the measure page is recorded like any other shown page.
  void ShowMeasurePage(bool) override { ShowPage(kMeasurePage); }

  std::vector<int> pagesShown;
  int pressed = -1;
  std::string caption;
  int resizes = 0;
  bool setupActions = false, setupToolbar = false, measureToolbar = false, analyseToolbar = false;
  int optionsPanelOn = -1;
  // Defaults a test sees unless it sets them: span text "2000" and file name "test", which makes
  // the data file data/test.qld.
  std::string streamSpan = "2000";
  int pointsSetupShown = 0;
  std::string fileName = "test";
  bool fileNameRed = false, fileNameEnabled = true, fromMeasureChecked = true;
  std::string filePath, measureCaption, streamCaption;
  bool storeControls = true, storingLock = false;
  std::vector<std::string> recentCaptions;
  int previews = 0;
  std::vector<int> stopRequests;

  // Not owned; SetUp points these at the rig's own members.
  engine::TAveFRFCalc* calc = nullptr;
  std::shared_ptr<host::IApp> app;
  common::MessageService* messages = nullptr;
};

// Builds a fresh folder per test with data and setups inside, and routes reported exceptions into
// `reported`. It then wires the controller, project, workflow, page machine, data source, recent
// files, results guard and actions over one simulated host, and tests drive the program through
// these members.
class ShellRig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the current test so tests share no files, and it is removed first
    // so leftovers of an earlier run cannot affect the test.
    folder = fs::temp_directory_path() /
             ("appshell_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "setups");
    // Exceptions the program reports land in `reported`, where tests count them and read their
    // text; TearDown removes the handler again.
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reported.push_back(e.what()); });
    app = simhost::CreateApp(simhost::Options{});
    session::TController::Environment env;
    env.programFolder = folder;
    // The controller gets the same SimApp the rig holds, so tests can inspect and advance it.
    env.createApp = [this] { return app; };
    env.messages = &messages;
    controller = std::make_unique<session::TController>(env);
    project = std::make_unique<project::TFRFProject>(app, calc, folder);
    workflow = std::make_unique<session::TMeasurementWorkflow>(*controller, calc, *project, views,
                                                               messages, [] { return 1.0; });
    settings = project::ProgramSettings::Read(folder);
    // The views need calc, app and messages before PageMachine is built, because
    // PrepareChannelEntries uses all three.
    views.calc = &calc;
    views.app = app;
    views.messages = &messages;
    // `views` is passed twice, once as PageView and once as PageSteps.
    pages = std::make_unique<PageMachine>(*controller, calc, *project, *workflow, views, views);
    dataSource = std::make_unique<DataSource>(*controller, calc, *project, workflow->settings,
                                              settings, folder, views, dialogs, messages);
    dataSource->Initiate();
    // The recent list lives in the test folder's setup.ini, the same file the data source test
    // reads the remembered folder from.
    recent = std::make_unique<project::TRecentFiles>(folder / "setup.ini");
    results = std::make_unique<ResultsGuard>(*project);
    actions = std::make_unique<ProjectActions>(*controller, *project, *pages, *dataSource, views,
                                               *recent, *results, dialogs, messages, busy, views);
  }
  void TearDown() override {
    common::ClearApplicationExceptionHandler();
    // The handler is cleared first so the lambda capturing `this` cannot run once the fixture is
    // gone.
    fs::remove_all(folder);
  }

  // Returns the whole file as binary bytes; a file that cannot be opened gives an empty string.
  static std::string Bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Message texts in the order shown, so tests can check the last question asked.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages.messages) texts.push_back(m.text);
    return texts;
  }

  fs::path folder;
  // The what() text of each exception given to the handler.
  std::vector<std::string> reported;
  // Typed as SimApp so tests reach simulation calls such as Advance; views.app holds it as
  // host::IApp.
  std::shared_ptr<simhost::SimApp> app;
  common::ScriptedMessageService messages;
  ScriptedFileDialogs dialogs;
  CountingBusyIndicator busy;
  RecordingViews views;
  engine::TAveFRFCalc calc;
  // Members are destroyed in reverse order, so the objects built in SetUp go before calc, views
  // and the scripted services they were given references to.
  std::unique_ptr<session::TController> controller;
  std::unique_ptr<project::TFRFProject> project;
  std::unique_ptr<session::TMeasurementWorkflow> workflow;
  project::ProgramSettings settings;
  std::unique_ptr<PageMachine> pages;
  std::unique_ptr<DataSource> dataSource;
  std::unique_ptr<project::TRecentFiles> recent;
  std::unique_ptr<ResultsGuard> results;
  std::unique_ptr<ProjectActions> actions;
};

}  // namespace appshell::testing
