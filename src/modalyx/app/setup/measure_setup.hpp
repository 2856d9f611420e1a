// The main window's part of the measurement setup: assigning the host's channels to
// excitations and responses, adding and removing them, the estimator check, frequency span
// and lines, and the sample rate they give the host.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/message_service.hpp"
#include "host/app.hpp"
#include "modalyx/app/setup/frf_grid.hpp"
#include "modalyx/app/setup/setup_owner.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appsetup {

class MeasureSetupView {
 public:
  virtual ~MeasureSetupView() = default;
  // SpanComboBox.
  virtual void ShowSpan(const std::string& text, bool enabled) = 0;
  virtual void SetSpanRed(bool red) = 0;
  // LinesComboBox and HTechCBox; -1 selects nothing.
  virtual void SelectLines(int index) = 0;
  virtual void SelectMethod(int index) = 0;
};

class MeasureSetup {
 public:
  // "From stored data" is the project's StoredMode.
  MeasureSetup(std::shared_ptr<host::IApp> app, engine::TAveFRFCalc& calc,
               project::TFRFProject& project, TFRFGrid& grid, SetupOwner& owner,
               common::MessageService& messages);

  void SetView(MeasureSetupView* view) { view_ = view; }

  // Entering the points-setup page: with an empty entry list both lists are rebuilt from the
  // host's used channels (the first the excitation, the rest responses); with both filled
  // the entries are reconnected. False, after "Please select at least two channels for
  // FRF", when fewer than two channels are used; the lists stay as they were.
  bool AssignChannels();
  // Span, lines and estimator controls from the project (live) or the data file (stored).
  void UpdateMeasureProps();
  // The host's sample rate for the project span.
  void SetProps();

  // Each returns false when the rules leave the lists unchanged.
  bool AddExcButtonClick();
  bool RemoveExcButtonClick();
  bool AddRespButtonClick();
  bool RemoveRespButtonClick();

  void HTechCBoxChange(std::string_view choice);
  // `spanText` is always SpanComboBox's text; `fromSpanBox` tells whether SpanComboBox itself
  // (not the channel-setup page's copy) sent the change. False when the span was not taken.
  bool SpanComboBoxChange(std::string_view spanText, bool fromSpanBox);
  void LinesComboBoxChange(int index);

 private:
  bool AddEntry(bool excitation);
  bool RemoveEntry(bool excitation);
  void ListsChanged();
  double DataSampleRate() const;

  std::shared_ptr<host::IApp> app_;
  engine::TAveFRFCalc& calc_;
  project::TFRFProject& project_;
  TFRFGrid& grid_;
  SetupOwner& owner_;
  common::MessageService& messages_;
  MeasureSetupView* view_ = nullptr;
  bool updating_ = false;
};

}  // namespace appsetup
