// The main window as the view of its logic classes: pages, data source, project menu,
// measurement and setup.
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "modalyx/app/analysis/analysis_page.hpp"
#include "modalyx/app/forms/guarded.hpp"
#include "modalyx/app/forms/main_form.hpp"
#include "modalyx/app/geoview/geometry_view.hpp"
#include "modalyx/app/forms/window_messages.hpp"
#include "modalyx/app/setup/frf_grid_widget.hpp"
#include "modalyx/app/setup/frf_setup_frame_widget.hpp"
#include "modalyx/app/setup/options_panel.hpp"
#include "modalyx/graphs/graph_widget.hpp"
#include "modalyx/modal/analysis_page.hpp"

namespace appforms {

namespace {

// QString::fromStdString reads the bytes as UTF-8, so every caption and path handed over as
// std::string is taken as UTF-8 text.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The index of a page in the stack.
int StackIndex(int page) {
  // The page constants are mapped to positions in stack_. Any value not listed, including the
  // empty page, maps to 0. These numbers hold only while the stack is filled in the order empty,
  // channel setup, points setup, measure, analyse.
  switch (page) {
    case appshell::kChannelSetupPage:
      return 1;
    case appshell::kPointsSetupPage:
      return 2;
    case appshell::kMeasurePage:
      return 3;
    case appshell::kAnalysePage:
      return 4;
    default:
      return 0;
  }
}

// The Window colour is painted only because InfoPanel turns on autoFillBackground. The text is
// forced to black so it stays readable on both the red and the green background.
void SetPanelColour(QLabel* panel, const QColor& colour) {
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  palette.setColor(QPalette::WindowText, Qt::black);
  panel->setPalette(palette);
}

// The \r\n breaks are turned into \n by UpdateDataLostHint before the text becomes a tooltip.
constexpr const char* kDataLostHint =
    " Data was lost during acquisition. \r\n Please use stream mode to acquire data and \r\n "
    "calculate FRFs from stream data. \r\n \r\n Select less channels or lower bandwidth. ";

}  // namespace

// The ids in pageButtons_ are the page constants themselves, so a page is looked up directly by
// id. A page without a button, such as the empty page, gives null. The cast holds because
// BuildPageToolBar adds only QToolButtons.
QToolButton* TMainForm::PageButton(int page) const {
  return static_cast<QToolButton*>(pageButtons_->button(page));
}

// --- PageView ---

void TMainForm::ShowPage(int page) { stack_->setCurrentIndex(StackIndex(page)); }

// In an exclusive group, checking one button unchecks the others, so a page that has a button
// needs nothing more.
void TMainForm::PressPageButton(int page) {
  if (QAbstractButton* button = pageButtons_->button(page)) {
    button->setChecked(true);
    return;
  }
  // The empty page has no button: none is pressed.
  pageButtons_->setExclusive(false);
  // An exclusive QButtonGroup will not let its checked button be unchecked. Exclusivity is
  // therefore switched off while all buttons are cleared, and then restored.
  for (QAbstractButton* button : pageButtons_->buttons()) button->setChecked(false);
  pageButtons_->setExclusive(true);
}

void TMainForm::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

// winId makes the panel a native window and returns its handle. The result is 0 only before the
// channel-setup page has been built.
host::WindowHandle TMainForm::SetupPanelWindow() const {
  return setupPanel_ ? static_cast<host::WindowHandle>(setupPanel_->winId()) : 0;
}

void TMainForm::ResizeDockedScreen() { SetupPanelResize(); }

void TMainForm::SetMeasurementSetupActionsEnabled(bool enabled) {
  importSetupAction_->setEnabled(enabled);
  exportSetupAction_->setEnabled(enabled);
}

void TMainForm::SetSetupToolbarVisible(bool visible) {
  if (setupToolBar_) setupToolBar_->setVisible(visible);
}

// Hiding alone is not enough, because the F-key shortcuts are also added to the window itself and
// would still fire. Disabling the actions stops them. Showing enables every action, and
// ShowMeasurePage then narrows that set.
void TMainForm::SetMeasureToolbarVisible(bool visible) {
  measureToolBar_->setVisible(visible);
  for (QAction* action : measureToolBar_->actions()) action->setEnabled(visible);
}

void TMainForm::SetAnalyseToolbarVisible(bool visible) {
  analysisPage_->ToolBar()->setVisible(visible);
}

// The scroll area holding the options panel is shared by the points-setup and measure pages.
// Adding it to the other page's layout reparents it. Reparenting leaves a widget hidden, so show()
// is needed at the end. The method row and the overload section are shown only on the points-setup
// page.
void TMainForm::PlaceOptionsPanel(int page) {
  const bool setup = page == appshell::kPointsSetupPage;
  (setup ? pointsOptionsSlot_ : measureOptionsSlot_)->addWidget(optionsScroll_);
  optionsPanel_->SetMethodRowVisible(setup);
  optionsPanel_->SetOverloadSectionVisible(setup);
  optionsScroll_->show();
}

void TMainForm::SetStreamSpan(std::int32_t span) {
  // streamSpanCombo_ is editable, so setCurrentText sets the edit text even when the number is not
  // one of its items.
  streamSpanCombo_->setCurrentText(QString::number(span));
}

// --- PageSteps ---

bool TMainForm::PrepareChannelEntries() { return measureSetup_->AssignChannels(); }

// The measurement properties are refreshed before the setup frame and the grid are rebuilt from
// them. Focus goes to the grid so keys act on it straight away.
void TMainForm::ShowPointsSetup() {
  measureSetup_->UpdateMeasureProps();
  setupFrame_->Initiate();
  setupGrid_->UpdateGrid();
  geometryView_->ShowChannelArrows(calc_);
  ScaleGeometryPanel();
  setupGridWidget_->setFocus();
}

void TMainForm::EnteredMeasure() { displays_->InitXAxis(); }

void TMainForm::EnterAnalysis() {
  analysisPage_->Update();
  // This is true only for exactly one excitation and one response: 1×1 gives true, while 1×3 or
  // 2×2 gives false.
  analysisPage_->SetSinglePair(calc_.ExcCount() == 1 && calc_.RespCount() == 1);
  ScaleGeometryPanel();
}

void TMainForm::LeaveAnalysis() {
  geometryView_->Animation().StopAndReset();
  geometryView_->ExportAction()->setEnabled(false);
}

// --- DataSourceView ---

std::string TMainForm::FileNameText() const { return fileNameEdit_->text().toStdString(); }
void TMainForm::SetFileNameText(const std::string& text) { fileNameEdit_->setText(Q(text)); }
// Passing false clears both the red style and the tooltip by setting them to empty.
void TMainForm::SetFileNameRed(bool red) {
  fileNameEdit_->setStyleSheet(red ? QStringLiteral("QLineEdit { color: red; }") : QString());
  fileNameEdit_->setToolTip(red ? QStringLiteral("A time-data file of this name exists and would "
                                                 "be overwritten by storing.")
                                : QString());
}
void TMainForm::SetFileNameEnabled(bool enabled) { fileNameEdit_->setEnabled(enabled); }
void TMainForm::SetFilePathText(const std::string& text) { filePathLabel_->setText(Q(text)); }
// Both radios share the same parent group box, so Qt's auto-exclusivity unchecks the other one.
// setChecked does not emit clicked, so the handlers in ConnectDataSource do not run.
void TMainForm::SetSourceChecked(bool fromMeasure) {
  (fromMeasure ? measureRadio_ : loadRadio_)->setChecked(true);
}
void TMainForm::SetMeasureButtonCaption(const std::string& caption) {
  PageButton(appshell::kMeasurePage)->setText(Q(caption));
}
void TMainForm::SetStoreControlsVisible(bool visible) {
  streamButton_->setVisible(visible);
  streamSpanCombo_->setVisible(visible);
  spanLabel_->setVisible(visible);
}
void TMainForm::SetStreamButtonCaption(const std::string& caption) {
  streamButton_->setText(Q(caption));
}
// The stream button and the measure tool bar are left out of this lock, so they stay usable while
// storing.
void TMainForm::SetStoringLock(bool storing) {
  pageToolBar_->setEnabled(!storing);
  measureRadio_->setEnabled(!storing);
  loadRadio_->setEnabled(!storing);
  fileNameEdit_->setEnabled(!storing);
  loadMeasurementButton_->setEnabled(!storing);
  streamSpanCombo_->setEnabled(!storing);
  menuBar()->setEnabled(!storing);
}
std::string TMainForm::StreamSpanText() const {
  return streamSpanCombo_->currentText().toStdString();
}

// --- ProjectView ---

void TMainForm::SetRecentCaptions(const std::vector<std::string>& captions) {
  // Only recentActions_.size() entries are filled and extra captions are ignored. With 2 captions
  // and 4 actions, the last two get empty text. setText replaces the "&1 "-style placeholder set
  // in BuildMenus.
  for (std::size_t k = 0; k < recentActions_.size(); ++k) {
    recentActions_[k]->setText(k < captions.size() ? Q(captions[k]) : QString());
  }
}

void TMainForm::RefreshSettingsPreview() { analysisPage_->RefreshSettings(); }

// Override cursors stack, so each BeginWait needs exactly one matching EndWait to restore the
// normal cursor.
void TMainForm::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void TMainForm::EndWait() { QApplication::restoreOverrideCursor(); }

// --- WorkflowView ---

void TMainForm::ShowInfo(const std::string& text, session::InfoColour colour) {
  triggerInfoPanel_->setText(Q(text));
  // Only kRed gives pure red; every other colour value shows pure green.
  SetPanelColour(triggerInfoPanel_,
                 colour == session::InfoColour::kRed ? QColor(255, 0, 0) : QColor(0, 255, 0));
}

void TMainForm::ShowAverageCount(std::int32_t count) {
  aveCountPanel_->setText(QString::number(count));
}

void TMainForm::ShowAveragesLabel(const std::string& text) { averagesLabel_->setText(Q(text)); }

// The kind is ignored; every beep is the same system beep.
void TMainForm::Beep(session::BeepKind) { QApplication::beep(); }

void TMainForm::RedrawDisplays() {
  liveGrid_->RefreshLive();
  displays_->RefreshDisplays();
}

void TMainForm::InitiateDisplays() { displays_->InitiateDisplays(); }

void TMainForm::ShowTriggerLines(bool visible) { displays_->ShowTriggerLines(visible); }

// This runs queued events, including posted RefreshEvent and StopRequestEvent, so handlers may be
// entered again from inside the caller.
void TMainForm::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TMainForm::PostStopRequest(int wparam) {
  // The event is stamped with the workflow generation current at the time of posting, alongside
  // wparam. Qt's event queue takes ownership of the heap event.
  QCoreApplication::postEvent(this, new StopRequestEvent(wparam, workflow_->Generation()));
}

bool TMainForm::SendRefresh() {
  // sendEvent delivers synchronously, so a stack event is enough. The result is always true.
  RefreshEvent refresh;
  QCoreApplication::sendEvent(this, &refresh);
  return true;
}

bool TMainForm::PostRefresh() {
  QCoreApplication::postEvent(this, new RefreshEvent);
  return true;
}

void TMainForm::ShowMeasurePage(bool live) {
  // The live grid shows the entries as they are now, at its full width.
  liveGrid_->UpdateGrid();
  // The live panel is as wide as the live grid needs, but never narrower than Scaled(230).
  liveFrfsPanel_->setFixedWidth(std::max(liveGridWidget_->LiveWidth(), Scaled(230)));
  displays_->ShowChosenDisplay();
  ShowPage(appshell::kMeasurePage);
  SetMeasureToolbarVisible(true);
  const bool single = calc_.ExcCount() == 1 && calc_.RespCount() == 1;
  nextExcAction_->setVisible(single);
  nextRespAction_->setVisible(single);
  // Stop is not in this list, so it stays enabled from SetMeasureToolbarVisible(true) even when
  // the page is not live.
  for (QAction* action : {resetAction_, rejectAction_, nextExcAction_, nextRespAction_}) {
    action->setEnabled(live);
  }
  confirmAction_->setEnabled(live);
  // During a replay only Stop and the page buttons act; the menu would start nested work.
  menuBar()->setEnabled(live && !dataSource_->Storing());
  SetAnalyseToolbarVisible(false);
}

void TMainForm::TestStarting() {
  setupFrame_->Initiate();
  raise();
  activateWindow();
}

void TMainForm::ReplayDone() {
  confirmAction_->setEnabled(true);
  menuBar()->setEnabled(true);
}

// --- SetupOwner ---

bool TMainForm::MeasurePageShown() const {
  // pages_ can be null before the pages logic exists; the answer is then false.
  return pages_ && pages_->CurrentPage() == appshell::kMeasurePage;
}

void TMainForm::StopTest() { controller_->StopTest(); }
void TMainForm::StartTest() { controller_->StartTest(); }

void TMainForm::ParameterApplied() {
  // The reset happens only on the measure page with a measuring source. It is done under
  // calc_.Lock so it cannot run while another holder of that lock is using calc_.
  if (MeasurePageShown() && dataSource_->FromMeasure()) {
    std::lock_guard lock(calc_.Lock);
    calc_.Reset(true);
  }
}

void TMainForm::TriggerChanged() { displays_->SetScopeParamsAndScope(); }

void TMainForm::TrigTypeChanged(bool) {}

void TMainForm::StopOptionsChanged() {
  workflow_->settings.stopAfter = setupFrame_->StopAfterChecked();
  workflow_->settings.autoReject = setupFrame_->AutoRejectChecked();
}

void TMainForm::SpanAxisChanged(int span) { displays_->SpanAxisChanged(span); }
void TMainForm::ScopeTimeAxisChanged(double maxMs) { displays_->SetScopeTimeAxis(maxMs); }

void TMainForm::ClearInfoTag() { workflow_->ClearDataLostNotice(); }

void TMainForm::OfferClearAnalysis() {
  // The second argument tells ClearAnalysis whether any results exist. On a true return the guard
  // is marked saved, and the analysis page is redrawn only if it is the one showing.
  if (modal::ClearAnalysis(project_->Results, project_->Results.Count() > 0, *services_.messages)) {
    resultsGuard_->Saved();
    if (pages_->CurrentPage() == appshell::kAnalysePage) analysisPage_->Update();
  }
}

void TMainForm::UpdateDataLostHint() {
  // workflow_ may still be null. The What's-This cursor shows that hovering the panel gives the
  // explanation.
  if (workflow_ && workflow_->DataLostNotice()) {
    triggerInfoPanel_->setCursor(Qt::WhatsThisCursor);
    triggerInfoPanel_->setToolTip(QString(kDataLostHint).replace("\r\n", "\n"));
  } else {
    triggerInfoPanel_->unsetCursor();
    triggerInfoPanel_->setToolTip(QString());
  }
}

}  // namespace appforms

namespace appforms {

// --- DisplaysOwner ---

void TMainForm::Repaint(appdisplays::DisplayId display) {
  // graphWidgets_ is indexed by DisplayId, and a slot that was never built is skipped.
  if (auto* widget = graphWidgets_[static_cast<int>(display)]) widget->Invalidate();
}

void TMainForm::RepaintLiveGrid() {
  if (liveGridWidget_) liveGridWidget_->GridChanged();
}

void TMainForm::LiveGridEdits(graphs::TSimpleVC* display, appdisplays::DisplayItems items) {
  // Excitations and responses map across one to one; kFrfs, and the default, map to kFrfs.
  appsetup::DisplayItems rows = appsetup::DisplayItems::kFrfs;
  switch (items) {
    case appdisplays::DisplayItems::kExcitations:
      rows = appsetup::DisplayItems::kExcitations;
      break;
    case appdisplays::DisplayItems::kResponses:
      rows = appsetup::DisplayItems::kResponses;
      break;
    case appdisplays::DisplayItems::kFrfs:
      break;
  }
  liveGrid_->SetDisplay(display, rows);
  RepaintLiveGrid();
}

void TMainForm::ShowFrfOptions(const appdisplays::FrfOptions& options) {
  for (auto [combo, index] : {std::pair{frfDisplayCombo_, options.displayMode},
                              std::pair{frfScaleCombo_, options.amplitudeScale},
                              std::pair{frfFreqCombo_, options.frequencyScale}}) {
    // Setting the index from code emits currentIndexChanged. The blocker keeps this mirroring of
    // the display's state silent. Only one of the FRF and scope option boxes is shown at a time.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index);
  }
  scopeOptionsPanel_->hide();
  frfOptionsPanel_->show();
}

void TMainForm::ShowScopeOptions(const appdisplays::ScopeOptions& options) {
  {
    const QSignalBlocker blockAuto(autoScaleYCheck_);
    const QSignalBlocker blockLog(logXCheck_);
    autoScaleYCheck_->setChecked(options.autoScaleY);
    logXCheck_->setChecked(options.logX);
  }
  logXCheck_->setVisible(options.logXAvailable);
  frfOptionsPanel_->hide();
  scopeOptionsPanel_->show();
}

void TMainForm::ShowAutoScaleY(bool checked) {
  const QSignalBlocker block(autoScaleYCheck_);
  autoScaleYCheck_->setChecked(checked);
}

void TMainForm::ShowTriggerLevel(const std::string& text) {
  optionsPanel_->Frame()->SetText(appsetup::FrameControl::kTriggerLevel, text);
}

void TMainForm::ShowPretrigger(const std::string& text) {
  optionsPanel_->Frame()->SetText(appsetup::FrameControl::kPretrigger, text);
}

void TMainForm::SetScopeParams() { workflow_->SetScopeParams(); }

void TMainForm::SavedRangeChanged() { RefreshSettingsPreview(); }

bool TMainForm::TestRunning() const { return workflow_ && workflow_->TestRunning(); }

// With no workflow yet, the source is taken to be measurement.
bool TMainForm::FromMeasure() const { return !workflow_ || workflow_->settings.fromMeasure; }

// Without a controller, the host app is null and the version number is 0.
std::shared_ptr<host::IApp> TMainForm::HostApp() const {
  return controller_ ? controller_->App() : nullptr;
}

std::int32_t TMainForm::HostVersionNumber() const {
  return controller_ ? controller_->VersionNumber() : 0;
}

}  // namespace appforms
