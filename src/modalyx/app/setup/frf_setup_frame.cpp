/*
 * Connects the frame's view-independent state to the calculator, the FRF options and the project.
 * Initiate copies stored values into the view while Updating is set, so the handlers that fire
 * meanwhile return at once. Each later handler parses its control's text, sets or clears the
 * control's red mark, stores the value and reports it through the owner. RangeSet and
 * UserRangeBtnClick share the grid's clicked cell to show and change one channel's user overload
 * range. Every view call is skipped while no view is attached.
 */
#include "modalyx/app/setup/frf_setup_frame.hpp"

#include <algorithm>
#include <cmath>

#include "common/error_report.hpp"
#include "common/number_format.hpp"
#include "modalyx/app/setup/flag_guard.hpp"
#include "modalyx/app/setup/setup_lists.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/project/measurement_setup.hpp"

namespace appsetup {
namespace {

// The seven typed-text controls whose red marks Initiate clears, so marks left from earlier input
// vanish when the controls are refilled.
constexpr FrameControl kTextControls[] = {
    FrameControl::kOverlap,    FrameControl::kEWindow,      FrameControl::kDecay,
    FrameControl::kPretrigger, FrameControl::kTriggerLevel, FrameControl::kStopAfterCount,
    FrameControl::kUserRange};

// Looks a value up by its decimal text, so 25 matches the item "25"; a value not in the list gives
// -1, which leaves the control with nothing selected.
template <std::size_t N>
int IndexOrNone(const std::array<std::string_view, N>& items, int value) {
  return ItemIndex(items, std::to_string(value)).value_or(-1);
}

// The list text for a value when the list has it (the excitation-window items carry a blank),
// else the plain number.
template <std::size_t N>
std::string ItemText(const std::array<std::string_view, N>& items, int value) {
  if (const auto i = ItemIndex(items, std::to_string(value))) {
    return std::string(items[static_cast<std::size_t>(*i)]);
  }
  return std::to_string(value);
}

}  // namespace

TFRFSetupFrame::TFRFSetupFrame(engine::TAveFRFCalc& calc, project::TFRFProject& project,
                               TFRFGrid& grid, SetupOwner& owner, common::MessageService& messages)
    : Calc(calc), project_(project), grid_(grid), owner_(owner), messages_(messages) {
  // The grid's click callback captures this frame, so each cell click refreshes the user-range
  // controls.
  grid_.OnCellClicked = [this] { RangeSet(); };
}

void TFRFSetupFrame::Red(FrameControl control, bool red) {
  if (view_) view_->SetRed(control, red);
}

void TFRFSetupFrame::Applied() { owner_.ParameterApplied(); }

void TFRFSetupFrame::Initiate() {
  // Updating stays set until Initiate returns, which covers the view calls below and the calls to
  // SetModeButtons and RangeSet.
  FlagGuard updating(Updating);
  if (view_) {
    const auto& options = engine::FRFOptions();
    view_->SetIndex(FrameControl::kAveType,
                    options.AverageMode < kAverageModeItems.size() ? options.AverageMode : -1);
    // The weight is kept as a fraction and the list holds percents: 0.25 becomes 25 after rounding
    // and selects the item "25".
    view_->SetIndex(
        FrameControl::kExpSlope,
        IndexOrNone(kExpSlopeItems, static_cast<int>(std::lround(options.ExpWeight * 100.0))));
    view_->SetIndex(FrameControl::kWindow, Calc.Window < kWindowItems.size() ? Calc.Window : -1);
    view_->SetText(FrameControl::kOverlap, std::to_string(Calc.Overlap));
    view_->SetText(FrameControl::kEWindow, ItemText(kEWindowItems, Calc.EWindowLength));
    view_->SetText(FrameControl::kDecay, std::to_string(Calc.RespDecay));
    // Pretrigger is also kept as a fraction and shown as a percent with four significant digits.
    view_->SetText(FrameControl::kPretrigger,
                   common::FormatGeneral(project_.Pretrigger * 100.0, 4));
    view_->SetText(FrameControl::kTriggerLevel, common::FormatGeneral(project_.TriggerLevel, 5));
    view_->SetChecked(FrameControl::kOvlStop, project_.StopOnOverload != 0);
    view_->SetChecked(FrameControl::kStopAfterCheck, stopAfter_);
    view_->SetText(FrameControl::kStopAfterCount, std::to_string(Calc.StopAfter));
    view_->SetChecked(FrameControl::kAutoReject, autoReject_);
    for (const auto control : kTextControls) view_->SetRed(control, false);
    // The unit label shows the first excitation channel's unit, or stays empty when there is no
    // excitation entry or it has no channel.
    const auto& first = Calc.ExcEntries.empty() ? nullptr : Calc.ExcEntries.front()->Channel;
    view_->SetText(FrameControl::kPhysicalUnit, first ? first->Unit() : std::string());
  }
  SetModeButtons();
  RangeSet();
}

ModeLayout TFRFSetupFrame::Layout() const {
  ModeLayout layout;
  // Both groups follow the calculation type, so exactly one parameter group is visible. The slope
  // row, and the taller average group, appear only with exponential averaging.
  layout.triggered = Calc.TrigType == engine::kTriggered;
  layout.freeRunGroupVisible = !layout.triggered;
  layout.triggeredGroupVisible = layout.triggered;
  layout.parameterGroupHeight = layout.triggered ? kTriggeredGroupHeight : kFreeRunGroupHeight;
  layout.slopeVisible = engine::FRFOptions().AverageMode == engine::kExpAverage;
  layout.averageGroupHeight =
      layout.slopeVisible ? kAverageGroupHeightWithSlope : kAverageGroupHeight;
  layout.autoRejectVisible = layout.triggered;
  return layout;
}

void TFRFSetupFrame::SetModeButtons() {
  if (view_) view_->ApplyModeLayout(Layout());
}

void TFRFSetupFrame::CalcTypeClick(int tag) {
  if (Updating || (tag != engine::kFreeRun && tag != engine::kTriggered)) return;
  if (tag == Calc.TrigType) {
    // A checkable button clicked while pressed unchecks itself, so the layout is applied again to
    // press it back.
    SetModeButtons();  // a second click on the pressed panel keeps it pressed
    return;
  }
  Calc.SetTrigType(tag);
  SetModeButtons();
  owner_.TrigTypeChanged(tag == engine::kTriggered);
  Applied();
}

void TFRFSetupFrame::AveTypeComboBoxChange(int index) {
  // Out-of-range indices, including the -1 of an empty selection, are ignored so that AverageMode
  // always indexes kAverageModeItems.
  if (Updating || index < 0 || index >= static_cast<int>(kAverageModeItems.size())) return;
  engine::FRFOptions().AverageMode = static_cast<std::uint8_t>(index);
  SetModeButtons();
  Applied();
}

void TFRFSetupFrame::ExpSlopeBoxChange(int index) {
  if (Updating || index < 0 || index >= static_cast<int>(kExpSlopeItems.size())) return;
  // The reverse of Initiate's lookup: the item "25" gives a weight of 0.25.
  const auto percent = common::StrToInt(kExpSlopeItems[static_cast<std::size_t>(index)]);
  engine::FRFOptions().ExpWeight = static_cast<float>(percent / 100.0);
  Applied();
}

void TFRFSetupFrame::FRFWinComboBoxChange(int index) {
  if (Updating || index < 0 || index >= static_cast<int>(kWindowItems.size())) return;
  Calc.SetWindow(static_cast<std::uint8_t>(index));
  Applied();
}

void TFRFSetupFrame::FRFOverlapComboBoxChange(std::string_view text) {
  if (Updating) return;
  const auto overlap = project::ParseOverlap(text);
  Red(FrameControl::kOverlap, !overlap.readable);
  Calc.SetOverlap(*overlap.value);
  Applied();
}

void TFRFSetupFrame::FRFEWinComboBoxChange(std::string_view text) {
  if (Updating) return;
  const auto length = project::ParseExcitationWindow(text);
  Red(FrameControl::kEWindow, !length.readable);
  if (!length.value) return;
  Calc.SetEWindowLength(*length.value);
  Applied();
}

void TFRFSetupFrame::FRFDecayComboBoxChange(std::string_view text) {
  if (Updating) return;
  auto decay = project::ParseResponseDecay(text);
  // A negative end value gives no exponential window (the engine refuses it on every block),
  // so it is treated like a text that cannot be read.
  if (*decay.value < 0) decay = {1, false};
  Red(FrameControl::kDecay, !decay.readable);
  Calc.SetRespDecay(*decay.value);
  Applied();
}

void TFRFSetupFrame::PretriggerComboBoxChange(std::string_view text) {
  if (Updating) return;
  const auto pretrigger = project::ParsePretrigger(text);
  Red(FrameControl::kPretrigger, !pretrigger.readable);
  if (!pretrigger.value) return;
  project_.Pretrigger = std::max(*pretrigger.value, 0.0f);
  owner_.TriggerChanged();
  Applied();
}

void TFRFSetupFrame::TriggerLevelEditChange(std::string_view text) {
  if (Updating) return;
  const auto level = project::ParseTriggerLevel(text);
  // A value that parses but is not finite, such as infinity, is rejected like unreadable text.
  const bool usable = level.value && std::isfinite(*level.value);
  Red(FrameControl::kTriggerLevel, !usable);
  if (!usable) return;
  project_.TriggerLevel = *level.value;
  owner_.TriggerChanged();
  Applied();
}

void TFRFSetupFrame::OvlStopCheckBoxClick(bool checked) {
  if (Updating) return;
  project_.StopOnOverload = checked ? 1 : 0;
  Applied();
}

void TFRFSetupFrame::StopXAvgChkBoxClick(bool checked) {
  if (Updating) return;
  stopAfter_ = checked;
  // The checkbox states live only in this frame, so the owner is told without a call to Applied.
  owner_.StopOptionsChanged();
}

void TFRFSetupFrame::StopXAveEditChange(std::string_view text) {
  if (Updating) return;
  const auto count = project::ParseStopCount(text);
  // Here the mark depends on whether a value was obtained, not on a readable flag.
  Red(FrameControl::kStopAfterCount, !count.value);
  if (!count.value) return;
  Calc.StopAfter = *count.value;
  Applied();
}

void TFRFSetupFrame::AutoRejectCboxClick(bool checked) {
  if (Updating) return;
  autoReject_ = checked;
  owner_.StopOptionsChanged();
}

void TFRFSetupFrame::RangeSet() {
  try {
    const auto* entry = grid_.ChannelCellClicked
                            ? grid_.ChannelEntryAt(grid_.ClickedCol, grid_.ClickedRow)
                            : nullptr;
    // Kept empty when no channel cell is clicked or the entry has no channel; in both cases the
    // range controls are disabled.
    const auto& channel = entry ? entry->Channel : nullptr;
    if (!view_) return;
    for (const auto control :
         {FrameControl::kUserRange, FrameControl::kUserRangeButton, FrameControl::kSetToAll}) {
      view_->SetEnabled(control, channel != nullptr);
    }
    view_->SetRed(FrameControl::kUserRange, false);
    if (!channel) {
      view_->SetText(FrameControl::kChannelRange, "Channel range: ");
      view_->SetText(FrameControl::kUserRange, std::string(kSelectChannelText));
      return;
    }
    view_->SetText(FrameControl::kChannelRange,
                   "Channel range: [" + common::FormatGeneral(channel->RangeMin(), 2) + "," +
                       common::FormatGeneral(channel->RangeMax(), 2) + "]");
    std::string range;
    // Zero means no range has been set. A range equal to the channel maximum shows as "full
    // range"; any other value shows with five significant digits.
    if (entry->UserRange == 0) {
      range = kNotSetText;
    } else if (entry->UserRange == static_cast<float>(channel->RangeMax())) {
      range = kFullRangeText;
    } else {
      range = common::FormatGeneral(entry->UserRange, 5);
    }
    view_->SetText(FrameControl::kUserRange, range);
  } catch (const std::exception& e) {
    common::HandleException(e, "FRFCalcFrameUnit.RangeSet");
  }
}

void TFRFSetupFrame::UserRangeBtnClick(std::string_view text, bool setToAll) {
  const auto value = project::ParseUserRange(text);
  const bool usable = value.value && std::isfinite(*value.value);
  if (!usable) {
    Red(FrameControl::kUserRange, true);
    return;
  }
  std::vector<engine::TChListEntry*> targets;
  if (setToAll) {
    // "Set to all" targets every response entry, whichever cell is clicked; otherwise only the
    // clicked channel cell's entry is targeted.
    for (auto& entry : Calc.RespEntries) targets.push_back(entry.get());
  } else if (grid_.ChannelCellClicked) {
    targets.push_back(grid_.ChannelEntryAt(grid_.ClickedCol, grid_.ClickedRow));
  }
  std::erase_if(targets, [](const engine::TChListEntry* e) { return !e || !e->Channel; });
  // An empty target list warns only for a single-cell set; with "Set to all" and no usable
  // entries, the code runs on and the mark is cleared.
  if (targets.empty() && !setToAll) {
    messages_.Show(common::MessageKind::kWarning, project::kNoChannelSelectedWarning);
    return;
  }
  bool allTaken = true;
  for (auto* entry : targets) {
    project::UserRange range;
    // Each entry gets whatever range CheckAndSetLimits produced, even when the value was not
    // taken; one refusal is enough to mark the edit red.
    allTaken &= project::CheckAndSetLimits(entry->Channel->RangeMin(), entry->Channel->RangeMax(),
                                           *value.value, range);
    entry->UserRange = range.range;
    entry->UserRangeSet = range.set ? 1 : 0;
  }
  // RangeSet clears the red mark, so the mark is applied after it.
  RangeSet();
  Red(FrameControl::kUserRange, !allTaken);
}

}  // namespace appsetup
