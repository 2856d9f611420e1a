// The main window of the measurement program: the host session, the pages of a test, the
// project menu and the settings around them. Its behaviour lives in the plain classes of
// ../shell, ../session and ../setup; this form builds the widgets, moves texts and events
// between them and those classes, and implements their view interfaces.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/error_report.hpp"
#include "common/message_service.hpp"
#include "common/registry_store.hpp"
#include "host/app.hpp"
#include "modalyx/app/displays/displays_owner.hpp"
#include "modalyx/app/displays/measure_displays.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"
#include "modalyx/app/setup/frf_grid.hpp"
#include "modalyx/app/setup/frf_setup_frame.hpp"
#include "modalyx/app/setup/measure_setup.hpp"
#include "modalyx/app/setup/setup_owner.hpp"
#include "modalyx/app/shell/data_source.hpp"
#include "modalyx/app/shell/general_settings.hpp"
#include "modalyx/app/shell/help_actions.hpp"
#include "modalyx/app/shell/page_machine.hpp"
#include "modalyx/app/shell/project_actions.hpp"
#include "modalyx/app/shell/services.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/modal/analysis_page.hpp"
#include "modalyx/project/frf_project.hpp"
#include "modalyx/project/program_settings.hpp"
#include "modalyx/project/recent_files.hpp"

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace appsetup {
class OptionsPanel;
class FrfGridWidget;
}  // namespace appsetup

namespace graphs {
class GraphWidget;
}  // namespace graphs

namespace appanalysis {
class AnalysisPage;
}  // namespace appanalysis

namespace appgeo {
class GeometryView;
}  // namespace appgeo

namespace appforms {

// Everything the window takes from outside; tests pass scripted services and their own host.
struct MainFormServices {
  std::filesystem::path programFolder;
  // Creates the host application object; returns null or raises when there is none.
  std::function<std::shared_ptr<host::IApp>()> createHost;
  common::MessageService* messages = nullptr;
  appshell::FileDialogs* fileDialogs = nullptr;
  appshell::HelpViewer* help = nullptr;
  appshell::Printer* printer = nullptr;
  // Prompts of the geometry commands; null: Qt input dialogs over the window.
  appshell::TextInput* textInput = nullptr;
  common::RegistryStore* registry = nullptr;  // null: the process-wide store
  // Seconds of a monotonic clock for the display throttle; null: the steady clock.
  std::function<double()> clock;
};

class TMainForm : public QMainWindow,
                  public appshell::PageView,
                  public appshell::PageSteps,
                  public appshell::DataSourceView,
                  public appshell::ProjectView,
                  public appshell::BusyIndicator,
                  public session::WorkflowView,
                  public appsetup::SetupOwner,
                  public appdisplays::DisplaysOwner {
 public:
  explicit TMainForm(MainFormServices services, QWidget* parent = nullptr);
  ~TMainForm() override;

  // False when the host could not be bound: the window must not be shown, and the program
  // ends with a non-zero exit code.
  bool Started() const { return started_; }
  // Called once after the first page was painted (start-up measurement).
  std::function<void()> OnFirstPaint;

  // The pieces behind the window, for the program and its tests.
  session::TController& Controller() { return *controller_; }
  engine::TAveFRFCalc& Calc() { return calc_; }
  project::TFRFProject& Project() { return *project_; }
  session::TMeasurementWorkflow& Workflow() { return *workflow_; }
  appshell::PageMachine& Pages() { return *pages_; }
  appshell::DataSource& Source() { return *dataSource_; }
  appshell::ProjectActions& Projects() { return *projectActions_; }
  appshell::ResultsGuard& Results() { return *resultsGuard_; }
  appsetup::TFRFSetupFrame& SetupFrame() { return *setupFrame_; }
  appsetup::TFRFGrid& SetupGrid() { return *setupGrid_; }
  appsetup::TFRFGrid& LiveGrid() { return *liveGrid_; }
  appdisplays::MeasureDisplays& Displays() { return *displays_; }
  appgeo::GeometryView& GeometryView() { return *geometryView_; }
  appanalysis::AnalysisPage& AnalysisPage() { return *analysisPage_; }
  QWidget* SetupPanel() const { return setupPanel_; }
  const project::ProgramSettings& Settings() const { return settings_; }

  // Menu handlers.
  void Generalsettings1Click();
  void Hardwaresetup1Click();
  void AboutFormExecute();
  // The geometry panel on the points-setup and analysis pages: shown with a size that leaves
  // room for the lists when the project names a geometry file, hidden otherwise.
  void ScaleGeometryPanel();
  // The panel's share of its page, then the view fitted into it.
  void SizeGeometryPanel();

  // PageView
  void ShowPage(int page) override;
  void PressPageButton(int page) override;
  void SetCaption(const std::string& caption) override;
  host::WindowHandle SetupPanelWindow() const override;
  void ResizeDockedScreen() override;
  void SetMeasurementSetupActionsEnabled(bool enabled) override;
  void SetSetupToolbarVisible(bool visible) override;
  void SetMeasureToolbarVisible(bool visible) override;
  void SetAnalyseToolbarVisible(bool visible) override;
  void PlaceOptionsPanel(int page) override;
  void SetStreamSpan(std::int32_t span) override;
  // PageSteps
  bool PrepareChannelEntries() override;
  void ShowPointsSetup() override;
  void EnteredMeasure() override;
  void EnterAnalysis() override;
  void LeaveAnalysis() override;
  // DataSourceView
  std::string FileNameText() const override;
  void SetFileNameText(const std::string& text) override;
  void SetFileNameRed(bool red) override;
  void SetFileNameEnabled(bool enabled) override;
  void SetFilePathText(const std::string& text) override;
  void SetSourceChecked(bool fromMeasure) override;
  void SetMeasureButtonCaption(const std::string& caption) override;
  void SetStoreControlsVisible(bool visible) override;
  void SetStreamButtonCaption(const std::string& caption) override;
  void SetStoringLock(bool storing) override;
  std::string StreamSpanText() const override;
  // ProjectView
  void SetRecentCaptions(const std::vector<std::string>& captions) override;
  void RefreshSettingsPreview() override;
  // BusyIndicator
  void BeginWait() override;
  void EndWait() override;
  // WorkflowView
  void ShowInfo(const std::string& text, session::InfoColour colour) override;
  void ShowAverageCount(std::int32_t count) override;
  void ShowAveragesLabel(const std::string& text) override;
  void Beep(session::BeepKind kind) override;
  void RedrawDisplays() override;
  void InitiateDisplays() override;
  void ShowTriggerLines(bool visible) override;
  void ProcessPendingEvents() override;
  void PostStopRequest(int wparam) override;
  bool SendRefresh() override;
  bool PostRefresh() override;
  void ShowMeasurePage(bool live) override;
  void TestStarting() override;
  void ReplayDone() override;
  // SetupOwner
  bool MeasurePageShown() const override;
  void StopTest() override;
  void StartTest() override;
  void ParameterApplied() override;
  void TriggerChanged() override;
  void TrigTypeChanged(bool triggered) override;
  void StopOptionsChanged() override;
  void SpanAxisChanged(int span) override;
  void ScopeTimeAxisChanged(double maxMs) override;
  void ClearInfoTag() override;
  void OfferClearAnalysis() override;
  // DisplaysOwner
  void Repaint(appdisplays::DisplayId display) override;
  void RepaintLiveGrid() override;
  void LiveGridEdits(graphs::TSimpleVC* display, appdisplays::DisplayItems items) override;
  void ShowFrfOptions(const appdisplays::FrfOptions& options) override;
  void ShowScopeOptions(const appdisplays::ScopeOptions& options) override;
  void ShowAutoScaleY(bool checked) override;
  void ShowTriggerLevel(const std::string& text) override;
  void ShowPretrigger(const std::string& text) override;
  void SetScopeParams() override;
  void SavedRangeChanged() override;
  bool TestRunning() const override;
  bool FromMeasure() const override;
  std::shared_ptr<host::IApp> HostApp() const override;
  std::int32_t HostVersionNumber() const override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Start-up in the order the session needs; false when the host could not be bound.
  bool FormCreate();
  void BindHost();
  void CreateParts();
  void FormDestroy();

  void BuildMenus();
  void BuildPageToolBar();
  void BuildMeasureToolBar();
  QWidget* BuildEmptyPage();
  QWidget* BuildChannelSetupPage();
  QWidget* BuildPointsSetupPage();
  QWidget* BuildMeasurePage();
  QWidget* BuildAnalysePage();
  QWidget* BuildDisplayOptions(QWidget* parent);
  void DataPanelResize();
  void ConnectDataSource();
  void ConnectMeasureToolBar();
  void CreateGeometryView();
  void ConnectAnalysisPage();
  void BuildGeometryMenus();
  void UpdateGeometryMenus();
  // The measurement arrows of the page shown (channels on the set-up pages, results on the
  // analysis page).
  void AddPageArrows();
  // Re-measure: the result's channels into the first excitation and response entry, then
  // the measurement page.
  void Remeasure(const modal::RemeasureRequest& request);

  // Page changes of the window's own controls go through here (see RunDeferredRequests).
  void ChangePage(int page);
  // A page change or closing asked for during a replay, once the replay has returned.
  void RunDeferredRequests();
  void SetupPanelResize();
  void UpdateDataLostHint();
  // The splitters whose sizes the window layout keeps, by their names in "setup.ini".
  std::array<std::pair<const char*, QSplitter*>, 3> Splitters() const;
  void RestoreLayout();
  void SaveLayout();
  int Scaled(int px) const;
  // The toolbar button of a page.
  QToolButton* PageButton(int page) const;

  MainFormServices services_;
  bool started_ = false;
  bool firstPaintReported_ = false;
  std::optional<int> pendingPage_;
  bool closeAfterReplay_ = false;
  bool terminated_ = false;
  std::unique_ptr<common::ErrorLog> errorLog_;
  project::ProgramSettings settings_;
  std::unique_ptr<project::TRecentFiles> recentFiles_;

  engine::TAveFRFCalc calc_;
  std::unique_ptr<session::TController> controller_;
  std::unique_ptr<project::TFRFProject> project_;
  std::unique_ptr<session::TMeasurementWorkflow> workflow_;
  std::unique_ptr<appsetup::TFRFGrid> setupGrid_;
  std::unique_ptr<appsetup::TFRFSetupFrame> setupFrame_;
  std::unique_ptr<appsetup::MeasureSetup> measureSetup_;
  std::unique_ptr<appsetup::TFRFGrid> liveGrid_;
  std::unique_ptr<appdisplays::MeasureDisplays> displays_;
  std::unique_ptr<appshell::PageMachine> pages_;
  std::unique_ptr<appshell::DataSource> dataSource_;
  std::unique_ptr<appshell::ResultsGuard> resultsGuard_;
  std::unique_ptr<appshell::ProjectActions> projectActions_;
  std::unique_ptr<appshell::GeneralSettings> generalSettings_;
  std::unique_ptr<appshell::HelpActions> helpActions_;
  std::unique_ptr<appshell::TextInput> ownTextInput_;
  std::unique_ptr<appgeo::GeometryView> geometryView_;

  // Widgets.
  QStackedWidget* stack_ = nullptr;
  QWidget* emptyPage_ = nullptr;
  QToolBar* pageToolBar_ = nullptr;
  QButtonGroup* pageButtons_ = nullptr;
  QToolBar* measureToolBar_ = nullptr;
  QLabel* versionLabel_ = nullptr;
  QWidget* setupPanel_ = nullptr;
  QRadioButton* measureRadio_ = nullptr;
  QRadioButton* loadRadio_ = nullptr;
  QLineEdit* fileNameEdit_ = nullptr;
  QLabel* filePathLabel_ = nullptr;
  QToolButton* loadMeasurementButton_ = nullptr;
  QPushButton* streamButton_ = nullptr;
  QComboBox* streamSpanCombo_ = nullptr;
  QLabel* spanLabel_ = nullptr;
  appsetup::OptionsPanel* optionsPanel_ = nullptr;
  QScrollArea* optionsScroll_ = nullptr;
  QVBoxLayout* pointsOptionsSlot_ = nullptr;
  QVBoxLayout* measureOptionsSlot_ = nullptr;
  QWidget* setupToolBar_ = nullptr;
  appsetup::FrfGridWidget* setupGridWidget_ = nullptr;
  QSplitter* pointsSplitter_ = nullptr;
  QWidget* pointsGeometrySlot_ = nullptr;
  QSplitter* measureSplitter_ = nullptr;
  QWidget* dataPanel_ = nullptr;
  QSplitter* graphSplitter_ = nullptr;
  std::array<graphs::GraphWidget*, appdisplays::kDisplayCount> graphWidgets_{};
  QWidget* liveFrfsPanel_ = nullptr;
  appsetup::FrfGridWidget* liveGridWidget_ = nullptr;
  QGroupBox* frfOptionsPanel_ = nullptr;
  QGroupBox* scopeOptionsPanel_ = nullptr;
  QComboBox* frfDisplayCombo_ = nullptr;
  QComboBox* frfScaleCombo_ = nullptr;
  QComboBox* frfFreqCombo_ = nullptr;
  QCheckBox* autoScaleYCheck_ = nullptr;
  QCheckBox* logXCheck_ = nullptr;
  QLabel* triggerInfoPanel_ = nullptr;
  QLabel* aveCountPanel_ = nullptr;
  QLabel* averagesLabel_ = nullptr;
  appanalysis::AnalysisPage* analysisPage_ = nullptr;
  QMenu* importMenu_ = nullptr;
  QMenu* exportMenu_ = nullptr;
  QAction* importSetupAction_ = nullptr;
  QAction* exportSetupAction_ = nullptr;
  QAction* importGeometryAction_ = nullptr;
  QAction* importFunctionsAction_ = nullptr;
  std::vector<QAction*> exportFunctionActions_;
  std::vector<QAction*> recentActions_;
  QAction* resetAction_ = nullptr;
  QAction* rejectAction_ = nullptr;
  QAction* stopAction_ = nullptr;
  QAction* confirmAction_ = nullptr;
  QAction* nextExcAction_ = nullptr;
  QAction* nextRespAction_ = nullptr;
};

}  // namespace appforms
