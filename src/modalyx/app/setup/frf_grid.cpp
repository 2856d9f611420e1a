/*
 * Builds the channel grid's cells from the calculator's excitation and response entry lists: row 0
 * and column 0 hold channel names, row 1 and column 1 point labels, and every cell from (2, 2) on
 * the FRF of one excitation column and one response row. Edits go straight into the entries and
 * then call Changed, which asks the attached view to read the grid again. In live mode clicks
 * toggle items in the chosen display's selection, and RefreshLive latches the calculator's
 * overload and recomputes the cached level bars that LevelAt hands to the painter. PaintLevelBar
 * turns one cached level into coloured pixel runs.
 */
#include "modalyx/app/setup/frf_grid.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/number_format.hpp"
#include "modalyx/engine/real_fft.hpp"

namespace appsetup {
namespace {

// Bounds-checked lookup: a negative or too large index gives null instead of touching the vector,
// so callers may pass col - 2 or row - 2 unchecked.
engine::TChListEntry* At(const std::vector<std::unique_ptr<engine::TChListEntry>>& list,
                         int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(index)].get();
}

GridCell Caption(CellKind kind, std::string text, bool bold = false) {
  GridCell cell;
  cell.kind = kind;
  cell.text = std::move(text);
  cell.bold = bold;
  return cell;
}

// Pixel of `percent` of a bar `width` pixels wide.
int PixelAt(double percent, int width) {
  // The negated test also sends NaN and negative percentages to pixel 0, and values above 100 are
  // capped at the full width. Example: 50 % of 70 pixels rounds to 35.
  if (!(percent > 0)) return 0;
  return static_cast<int>(std::lround(std::min(percent, 100.0) * width / 100));
}

}  // namespace

LevelBarPaint PaintLevelBar(const ChannelLevel& level, int width, int tickWidth) {
  LevelBarPaint paint;
  const project::LevelBar& bar = level.bar;
  // The frame only shows when the numbers were computed; overload wins over an exceeded user
  // range, giving red rather than yellow.
  if (bar.computed && (bar.overload || bar.userRangeExceeded)) {
    paint.framed = true;
    paint.frameColor = bar.overload ? kColorRed : kColorYellow;
  }
  if (width <= 0) return paint;
  // Runs of zero or negative width are dropped, so runCount can stay below the four slots; every
  // call of add fills at most one slot.
  const auto add = [&paint](int left, int right, std::int32_t color) {
    if (right > left) paint.runs[static_cast<std::size_t>(paint.runCount++)] = {left, right, color};
  };
  if (!bar.computed) {
    add(0, width, kColorLime);
    return paint;
  }
  add(0, width, kColorYellow);
  // Later runs paint over earlier ones. Example at width 70 with user level 80 %, level 50 % and
  // held level 90 %: yellow 0–70, lime 0–56, red 0–35, then the tick.
  add(0, level.userRangeSet ? PixelAt(bar.userLevel, width) : width, kColorLime);
  add(0, PixelAt(bar.level, width), kColorRed);
  // Clamping keeps the tick at least one pixel wide and no wider than the bar; the min on the next
  // line moves a tick at 100 % back inside the cell (hold 90 % of 70 gives 63, limited to 70 −
  // tickWidth).
  tickWidth = std::clamp(tickWidth, 1, width);
  const int tick = std::min(PixelAt(bar.levelHold, width), width - tickWidth);
  add(tick, tick + tickWidth, kColorBlack);
  return paint;
}

TFRFGrid::TFRFGrid(engine::TAveFRFCalc& calc, std::shared_ptr<host::IApp> app, GridMode mode)
    : Calc(calc), Mode(mode), app_(std::move(app)) {}

void TFRFGrid::Changed() const {
  if (view_) view_->GridChanged();
}

void TFRFGrid::UpdateGrid() {
  // Two extra columns and rows hold the captions, names and point labels ahead of the item cells.
  colCount_ = Calc.ExcCount() + 2;
  rowCount_ = Calc.RespCount() + 2;
  col_ = Mode == GridMode::kSetup ? 1 : 0;
  // With no responses rowCount_ is 2, so the selection falls back to row 1 instead of a row that
  // does not exist.
  row_ = std::min(2, rowCount_ - 1);
  ClickedCol = col_;
  ClickedRow = row_;
  // The remembered click is moved to the new selection, so handlers of OnCellClicked read a cell
  // that exists in the new lists.
  ChannelCellClicked = IsChannelCell(col_, row_);
  UpdateLevels();
  Changed();
  if (OnCellClicked) OnCellClicked();
}

void TFRFGrid::SetDisplay(graphs::TSimpleVC* display, DisplayItems shows) {
  display_ = display;
  shows_ = shows;
  Changed();
}

int TFRFGrid::DisplayIndexAt(int col, int row, DisplayItems shows) const {
  // The flags test the entry lists as they are now, not the counts of the last UpdateGrid.
  const int exc = col - 2, resp = row - 2;
  const bool excIn = exc >= 0 && exc < Calc.ExcCount();
  const bool respIn = resp >= 0 && resp < Calc.RespCount();
  switch (shows) {
    case DisplayItems::kExcitations:
      return row == 0 && excIn ? exc : -1;
    case DisplayItems::kResponses:
      return col == 0 && respIn ? resp : -1;
    case DisplayItems::kFrfs:
      // FRF items are numbered excitation-major: with 3 responses, cell (4, 3) gives exc 2, resp 1
      // and index 3·2 + 1 = 7.
      return excIn && respIn ? Calc.RespCount() * exc + resp : -1;
  }
  return -1;
}

bool TFRFGrid::IsShown(int col, int row) const {
  if (Mode != GridMode::kLive || !display_) return false;
  const int index = DisplayIndexAt(col, row, shows_);
  return index >= 0 && display_->FindSelChannel(index) >= 0;
}

// Returns whether the selection actually changed; a cell whose item does not match the display's
// kind gives -1 and changes nothing.
bool TFRFGrid::ToggleInDisplay(int col, int row) {
  const int index = display_ ? DisplayIndexAt(col, row, shows_) : -1;
  if (index < 0) return false;
  if (display_->FindSelChannel(index) >= 0) {
    display_->RemoveChannel(index);
    return true;
  }
  display_->AddChannelByIndex(index);  // does nothing for an index beyond the display's list
  // The display is asked again after adding, so an add the display ignored reports no change.
  return display_->FindSelChannel(index) >= 0;
}

void TFRFGrid::RefreshLive() {
  UpdateOverload();
  UpdateLevels();
  Changed();
}

void TFRFGrid::ResetOverload() {
  OverloadLatch = false;
  // The calculator's flag is cleared as well, otherwise the next UpdateOverload would set the
  // latch again at once.
  Calc.Overloaded = 0;
  Changed();
}

void TFRFGrid::UpdateOverload() {
  if (Mode == GridMode::kLive && Calc.Overloaded) OverloadLatch = true;
}

void TFRFGrid::UpdateLevels() {
  if (Mode != GridMode::kLive) return;
  levelExcCount_ = Calc.ExcCount();
  levelRespCount_ = Calc.RespCount();
  // Resized to the counts taken now; LevelAt later checks its indices against these counts rather
  // than the live lists.
  levels_.resize(static_cast<std::size_t>(levelExcCount_ + levelRespCount_));
  std::size_t k = 0;
  for (const auto& entry : Calc.ExcEntries) levels_[k++] = MeasureLevel(*entry);
  for (const auto& entry : Calc.RespEntries) levels_[k++] = MeasureLevel(*entry);
}

ChannelLevel TFRFGrid::MeasureLevel(engine::TChListEntry& entry) {
  ChannelLevel level;
  level.userRangeSet = entry.UserRangeSet != 0;
  level.bar.computed = false;
  try {
    // An entry without a channel keeps computed false, which paints as a single lime run.
    if (!entry.Channel) return level;
    engine::TRealFFT* fft = entry.FFT;
    // Before the first block the extremes still hold their empty values (min above max).
    const bool hasBlock = fft && fft->BlockMin <= fft->BlockMax;
    const double blockMin = hasBlock ? fft->BlockMin : 0;
    const double blockMax = hasBlock ? fft->BlockMax : 0;
    const project::UserRange userRange{entry.UserRange, level.userRangeSet};
    project::LevelBar bar =
        project::CalcOVL(entry.Channel->RangeMin(), entry.Channel->RangeMax(), blockMin, blockMax,
                         userRange, Calc.TrigType == engine::kTriggered, fft ? fft->LevelHold : 0);
    // Any non-finite result discards the bar, so the painter never converts NaN or infinity to
    // pixels.
    if (!std::isfinite(bar.level) || !std::isfinite(bar.userLevel) ||
        !std::isfinite(bar.levelHold)) {
      bar.computed = false;
    }
    // The held level is stored back on the FFT item only from a valid bar; it is then passed back
    // as the previous hold on the next refresh.
    if (bar.computed && fft) fft->LevelHold = static_cast<float>(bar.levelHold);
    level.bar = bar;
  } catch (const std::exception&) {
    level.bar = project::LevelBar{};
    level.bar.computed = false;
  }
  return level;
}

const ChannelLevel* TFRFGrid::LevelAt(int col, int row) const {
  if (Mode != GridMode::kLive || !IsChannelCell(col, row)) return nullptr;
  int k = -1;
  // The bounds against the cached counts keep the index inside levels_ when the entry lists grew
  // since the last UpdateLevels; such cells get null and no bar.
  if (row == 0 && col - 2 < levelExcCount_) k = col - 2;
  if (col == 0 && row - 2 < levelRespCount_) k = levelExcCount_ + row - 2;
  return k >= 0 ? &levels_[static_cast<std::size_t>(k)] : nullptr;
}

void TFRFGrid::Select(int col, int row) {
  col_ = col;
  row_ = row;
}

engine::TChListEntry* TFRFGrid::ChannelEntryAt(int col, int row) const {
  if (row == 0 && col >= 2) return At(Calc.ExcEntries, col - 2);
  if (col == 0 && row >= 2) return At(Calc.RespEntries, row - 2);
  return nullptr;
}

engine::TChListEntry* TFRFGrid::PointEntryAt(int col, int row) const {
  if (row == 1 && col >= 2) return At(Calc.ExcEntries, col - 2);
  if (col == 1 && row >= 2) return At(Calc.RespEntries, row - 2);
  return nullptr;
}

bool TFRFGrid::IsChannelCell(int col, int row) const { return ChannelEntryAt(col, row) != nullptr; }

GridCell TFRFGrid::Cell(int col, int row) const {
  const bool setup = Mode == GridMode::kSetup;
  // The corner cell doubles as the overload indicator: white on red with "Overload" while the
  // latch is set.
  if (col == 0 && row == 0) {
    GridCell cell = Caption(CellKind::kChannelCaption, OverloadLatch ? "Overload" : "Channel");
    if (OverloadLatch) {
      cell.background = kColorRed;
      cell.textColor = kColorWhite;
    }
    return cell;
  }
  if (col == 1 && row == 0) return Caption(CellKind::kExcitationCaption, "Excitation", true);
  if (col == 0 && row == 1) return Caption(CellKind::kResponseCaption, "Response", true);
  if (col == 1 && row == 1) return Caption(CellKind::kPointCaption, "Point index");

  if (const auto* entry = ChannelEntryAt(col, row)) {
    GridCell cell;
    cell.kind = row == 0 ? CellKind::kExcitationName : CellKind::kResponseName;
    if (entry->Channel) {
      cell.text = entry->Channel->Name();
      cell.textColor = entry->Channel->Color();
    }
    if (setup) {
      cell.editor = CellEditor::kPickList;
    } else {
      cell.levelBar = true;
      ShowRelief(cell, col, row);
    }
    return cell;
  }
  if (const auto* entry = PointEntryAt(col, row)) {
    GridCell cell;
    cell.kind = row == 1 ? CellKind::kExcitationPoint : CellKind::kResponsePoint;
    cell.text = entry->GetModePoint();
    if (setup) {
      cell.textColor = kColorYellow;
      cell.background = kColorBlack;
      cell.editor = CellEditor::kText;
    }
    return cell;
  }
  // Item cells take their excitation from the column and their response from the row; At returns
  // null for negative or too large indices, so cells beyond either list fall through to the
  // default kOutside cell.
  const auto* exc = row >= 2 ? At(Calc.ExcEntries, col - 2) : nullptr;
  const auto* resp = col >= 2 ? At(Calc.RespEntries, row - 2) : nullptr;
  if (exc && resp) {
    GridCell cell;
    cell.kind = CellKind::kFrf;
    cell.text = "H";
    cell.subscript = resp->GetModePoint() + "/" + exc->GetModePoint();
    if (!setup) ShowRelief(cell, col, row);
    return cell;
  }
  return GridCell{};
}

std::vector<std::string> TFRFGrid::GetItems(int col, int row) {
  std::vector<std::string> names;
  if (Mode != GridMode::kSetup || !IsChannelCell(col, row)) return names;
  // The list is rebuilt on every call and PickListClick indexes into it, so a choice must come
  // from the names returned by the latest call.
  PickChannels = project::UsedChannelsInOrder(*app_->Data()->Channels());
  names.reserve(PickChannels.size());
  for (const auto& channel : PickChannels) names.push_back(channel->Name());
  return names;
}

bool TFRFGrid::PickListClick(int col, int row, int index) {
  auto* entry = ChannelEntryAt(col, row);
  if (Mode != GridMode::kSetup || !entry || index < 0 ||
      index >= static_cast<int>(PickChannels.size())) {
    return false;
  }
  entry->ConnectToChannel(PickChannels[static_cast<std::size_t>(index)]);
  Changed();
  return true;
}

std::string TFRFGrid::GetEditText(int col, int row) const {
  const auto* entry = PointEntryAt(col, row);
  return entry ? entry->GetModePoint() : std::string();
}

bool TFRFGrid::SetEditText(int col, int row, const std::string& text) {
  auto* entry = PointEntryAt(col, row);
  if (Mode != GridMode::kSetup || !entry) return false;
  const bool taken = entry->SetModePoint(text);
  // Called whether or not the label was taken, so a rejected text is replaced by the unchanged
  // label on repaint.
  Changed();
  if (taken && OnTextChanged) OnTextChanged();
  return taken;
}

void TFRFGrid::ShowRelief(GridCell& cell, int col, int row) const {
  if (IsShown(col, row)) {
    cell.relief = CellRelief::kSunken;
    cell.background = kColorSunkenCell;
  } else {
    cell.relief = CellRelief::kRaised;
  }
}

void TFRFGrid::MouseUp(int col, int row) {
  if (Mode == GridMode::kLive && ToggleInDisplay(col, row)) {
    Changed();
    if (OnDisplayChanged) OnDisplayChanged();
  }
  // Both modes remember the click and report it, even when nothing was toggled.
  ClickedCol = col;
  ClickedRow = row;
  ChannelCellClicked = IsChannelCell(col, row);
  if (OnCellClicked) OnCellClicked();
}

std::string TFRFGrid::Hint(int col, int row) const {
  const auto* entry = ChannelEntryAt(col, row);
  if (!entry || !entry->Channel) return {};
  return "Channel range: [" + common::FormatGeneral(entry->Channel->RangeMin()) + ", " +
         common::FormatGeneral(entry->Channel->RangeMax()) + "]";
}

}  // namespace appsetup
