/*
 * Moves the main window between pages. ChangeMainMenu first undoes what the current page set up,
 * then records the new page and builds it. Entering the points-setup or measure page runs a check,
 * and on failure it calls ChangeMainMenu again for the page before, so a change can nest.
 */
#include "modalyx/app/shell/page_machine.hpp"

#include <exception>

#include "common/error_report.hpp"

namespace appshell {

PageMachine::PageMachine(session::TController& controller, engine::TAveFRFCalc& calc,
                         project::TFRFProject& project, session::TMeasurementWorkflow& workflow,
                         PageView& view, PageSteps& steps)
    : controller_(controller),
      calc_(calc),
      project_(project),
      workflow_(workflow),
      view_(view),
      steps_(steps) {}

void PageMachine::ChangeMainMenu(int page) {
  try {
    // Leave switches on page_, so it must run before page_ is replaced.
    Leave();
    page_ = page;
    view_.SetCaption(kMainCaption);
    Enter(page);
  } catch (const std::exception& e) {
    common::HandleException(e, "MainForm.ChangeMainMenu");
  }
}

void PageMachine::Leave() {
  const auto& app = controller_.App();
  switch (page_) {
    case kChannelSetupPage:
      // App() may be empty; the calculator's connections are dropped and the actions disabled
      // either way.
      if (app) {
        app->SetSetupScreenVisible(false);
        app->SetParentWindow(0);
      }
      calc_.DropConnections();
      if (app) app->Stop();
      view_.SetMeasurementSetupActionsEnabled(false);
      break;
    case kPointsSetupPage:
      calc_.DropConnections();
      view_.SetSetupToolbarVisible(false);
      break;
    case kMeasurePage:
      workflow_.LeaveMeasurePage();
      view_.SetMeasureToolbarVisible(false);
      break;
    case kAnalysePage:
      steps_.LeaveAnalysis();
      view_.SetAnalyseToolbarVisible(false);
      break;
    default:
      break;
  }
}

void PageMachine::Enter(int page) {
  switch (page) {
    case kChannelSetupPage:
      EnterChannelSetup();
      break;
    case kPointsSetupPage:
      EnterPointsSetup();
      break;
    case kMeasurePage:
      EnterMeasure();
      break;
    case kAnalysePage:
      steps_.EnterAnalysis();
      view_.ShowPage(kAnalysePage);
      view_.PressPageButton(kAnalysePage);
      view_.SetAnalyseToolbarVisible(true);
      break;
    default:
      // Any page number not listed becomes kEmptyPage, so CurrentPage reports the empty page for
      // it.
      page_ = kEmptyPage;
      view_.ShowPage(kEmptyPage);
      view_.PressPageButton(kEmptyPage);
      break;
  }
}

void PageMachine::EnterChannelSetup() {
  const auto& app = controller_.App();
  if (app) app->SetParentWindow(view_.SetupPanelWindow());
  view_.SetStreamSpan(project_.Span);
  view_.ResizeDockedScreen();
  if (app) {
    // With live acquisition the host starts its setup; with stored data it only switches the run
    // mode before its screen is shown.
    if (workflow_.settings.fromMeasure) {
      app->StartSetup();
    } else {
      app->SetRunMode(host::kRunModeModalyx);
    }
    app->SetSetupScreenVisible(true);
  }
  view_.ShowPage(kChannelSetupPage);
  view_.PressPageButton(kChannelSetupPage);
  view_.SetMeasurementSetupActionsEnabled(true);
}

void PageMachine::EnterPointsSetup() {
  // On failure the nested call leaves with page_ already kPointsSetupPage, so Leave runs the
  // points branch (connections dropped, toolbar hidden) before the channel setup is entered.
  if (!steps_.PrepareChannelEntries()) {
    ChangeMainMenu(kChannelSetupPage);
    return;
  }
  view_.PlaceOptionsPanel(kPointsSetupPage);
  view_.SetSetupToolbarVisible(true);
  steps_.ShowPointsSetup();
  view_.ShowPage(kPointsSetupPage);
  view_.PressPageButton(kPointsSetupPage);
}

void PageMachine::EnterMeasure() {
  view_.PlaceOptionsPanel(kMeasurePage);
  // The workflow shows its warning itself and answers it; the page then falls back.
  if (!workflow_.EnterMeasurePage().empty()) {
    // The nested call leaves with page_ equal to kMeasurePage, so workflow_.LeaveMeasurePage runs
    // before the points setup is entered.
    ChangeMainMenu(kPointsSetupPage);
    return;
  }
  view_.PressPageButton(kMeasurePage);
  steps_.EnteredMeasure();
}

}  // namespace appshell
