// The FRF parameter frame of the options panel: calculation type, averaging, windows,
// overlap, trigger, stop conditions and the user overload range. Each handler reads the
// typed text, stores the value where the engine or the project keeps it and tells the owner;
// a text that cannot be read turns its control red and leaves the value alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/message_service.hpp"
#include "modalyx/app/setup/frf_grid.hpp"
#include "modalyx/app/setup/setup_owner.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appsetup {

// Heights of the frame's groups, logical pixels at 96 dpi.
inline constexpr int kFreeRunGroupHeight = 75;
inline constexpr int kTriggeredGroupHeight = 145;
inline constexpr int kAverageGroupHeightWithSlope = 80;
inline constexpr int kAverageGroupHeight = 50;
inline constexpr int kAutoRejectPanelHeight = 26;

inline constexpr std::string_view kNotSetText = "not set";
inline constexpr std::string_view kFullRangeText = "full range";
inline constexpr std::string_view kSelectChannelText = "select channel";

enum class FrameControl {
  kAveType,          // AveTypeComboBox
  kExpSlope,         // ExpSlopeBox
  kWindow,           // FRFWinComboBox
  kOverlap,          // FRFOverlapComboBox
  kEWindow,          // FRFEWinComboBox
  kDecay,            // FRFDecayComboBox
  kPretrigger,       // PretriggerComboBox
  kTriggerLevel,     // TriggerLevelEdit
  kPhysicalUnit,     // PhysicalUnitLabel
  kOvlStop,          // OvlStopCheckBox
  kStopAfterCheck,   // StopXAvgChkBox
  kStopAfterCount,   // StopXAveEdit
  kAutoReject,       // AutoRejectCbox
  kChannelRange,     // ChRangeLabel
  kUserRange,        // UsrRangeEdit
  kUserRangeButton,  // UserRangeBtn
  kSetToAll,         // RespRngChkBox
};

// What SetModeButtons shows.
struct ModeLayout {
  bool triggered = false;  // "&Triggered" pressed, else "&Free run"
  bool freeRunGroupVisible = true;
  bool triggeredGroupVisible = false;
  int parameterGroupHeight = kFreeRunGroupHeight;
  bool slopeVisible = false;
  int averageGroupHeight = kAverageGroupHeight;
  bool autoRejectVisible = false;
};

class FrfSetupFrameView {
 public:
  virtual ~FrfSetupFrameView() = default;
  virtual void SetText(FrameControl control, const std::string& text) = 0;
  // List position of a list control; -1 selects nothing.
  virtual void SetIndex(FrameControl control, int index) = 0;
  virtual void SetChecked(FrameControl control, bool checked) = 0;
  virtual void SetRed(FrameControl control, bool red) = 0;
  virtual void SetEnabled(FrameControl control, bool enabled) = 0;
  virtual void ApplyModeLayout(const ModeLayout& layout) = 0;
};

class TFRFSetupFrame {
 public:
  // Becomes the grid's OnCellClicked (RangeSet).
  TFRFSetupFrame(engine::TAveFRFCalc& calc, project::TFRFProject& project, TFRFGrid& grid,
                 SetupOwner& owner, common::MessageService& messages);

  engine::TAveFRFCalc& Calc;
  // Set while Initiate fills the controls; every handler returns at once meanwhile.
  bool Updating = false;

  void SetView(FrfSetupFrameView* view) { view_ = view; }

  // Fills every control from the calculator, the FRF options and the project.
  void Initiate();
  void SetModeButtons();
  ModeLayout Layout() const;

  // Tag 0 "&Free run" (FRFShakerPanel), 1 "&Triggered" (FRFHammerPanel).
  void CalcTypeClick(int tag);
  void AveTypeComboBoxChange(int index);
  void ExpSlopeBoxChange(int index);
  void FRFWinComboBoxChange(int index);
  void FRFOverlapComboBoxChange(std::string_view text);
  void FRFEWinComboBoxChange(std::string_view text);
  void FRFDecayComboBoxChange(std::string_view text);
  void PretriggerComboBoxChange(std::string_view text);
  void TriggerLevelEditChange(std::string_view text);
  void OvlStopCheckBoxClick(bool checked);
  void StopXAvgChkBoxClick(bool checked);
  void StopXAveEditChange(std::string_view text);
  void AutoRejectCboxClick(bool checked);
  // The user-range controls for the grid's clicked cell.
  void RangeSet();
  // "&Set": `text` of UsrRangeEdit, `setToAll` the state of "Set to all".
  void UserRangeBtnClick(std::string_view text, bool setToAll);

  bool StopAfterChecked() const { return stopAfter_; }
  bool AutoRejectChecked() const { return autoReject_; }

 private:
  void Red(FrameControl control, bool red);
  void Applied();

  project::TFRFProject& project_;
  TFRFGrid& grid_;
  SetupOwner& owner_;
  common::MessageService& messages_;
  FrfSetupFrameView* view_ = nullptr;
  bool stopAfter_ = false;
  bool autoReject_ = false;
};

}  // namespace appsetup
