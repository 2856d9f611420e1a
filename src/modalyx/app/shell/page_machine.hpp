// The page machine of the main window: leaving the current page and entering the next one,
// with the checks that send the user back to the page where something is missing.
#pragma once

#include <cstdint>
#include <string>

#include "common/message_service.hpp"
#include "host/interface.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appshell {

// The pages, numbered by the tags of their buttons.
enum Page : int {
  kEmptyPage = 0,
  kChannelSetupPage = 10,
  kPointsSetupPage = 11,
  kMeasurePage = 20,
  kAnalysePage = 30,
};

inline constexpr const char* kMainCaption = "Modalyx";

// What the page machine does to the window.
class PageView {
 public:
  virtual ~PageView() = default;
  virtual void ShowPage(int page) = 0;
  // Presses the button of `page` (the buttons form one group).
  virtual void PressPageButton(int page) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The panel the host's setup screen docks into, and its resize handler.
  virtual host::WindowHandle SetupPanelWindow() const = 0;
  virtual void ResizeDockedScreen() = 0;
  // Import and Export "Measurement setup".
  virtual void SetMeasurementSetupActionsEnabled(bool enabled) = 0;
  virtual void SetSetupToolbarVisible(bool visible) = 0;
  virtual void SetMeasureToolbarVisible(bool visible) = 0;
  virtual void SetAnalyseToolbarVisible(bool visible) = 0;
  // Moves the options panel (span, lines, method, setup frame) onto the points-setup or the
  // measure page; the measure page hides its method row and overload section.
  virtual void PlaceOptionsPanel(int page) = 0;
  virtual void SetStreamSpan(std::int32_t span) = 0;
};

// Steps of other components that entering and leaving pages call.
class PageSteps {
 public:
  virtual ~PageSteps() = default;
  // Builds or reconnects the channel entries; false (the warning shown) with fewer than two
  // used channels.
  virtual bool PrepareChannelEntries() = 0;
  // Fills the points-setup page: measurement properties, setup frame, grid, arrows.
  virtual void ShowPointsSetup() = 0;
  // The measure page was entered and its measurement started (or replayed): the frequency
  // and time axes take their ranges.
  virtual void EnteredMeasure() = 0;
  virtual void EnterAnalysis() = 0;
  virtual void LeaveAnalysis() = 0;
};

class PageMachine {
 public:
  PageMachine(session::TController& controller, engine::TAveFRFCalc& calc,
              project::TFRFProject& project, session::TMeasurementWorkflow& workflow,
              PageView& view, PageSteps& steps);

  int CurrentPage() const { return page_; }
  // Leaves the current page and enters `page`; errors are reported, the program goes on.
  void ChangeMainMenu(int page);

 private:
  void Leave();
  void Enter(int page);
  void EnterChannelSetup();
  void EnterPointsSetup();
  void EnterMeasure();

  session::TController& controller_;
  engine::TAveFRFCalc& calc_;
  project::TFRFProject& project_;
  session::TMeasurementWorkflow& workflow_;
  PageView& view_;
  PageSteps& steps_;
  int page_ = kEmptyPage;
};

}  // namespace appshell
