#include "modalyx/app/setup/frf_grid.hpp"

#include <algorithm>
#include <utility>

#include "common/number_format.hpp"
#include "modalyx/project/measurement_setup.hpp"

namespace appsetup {
namespace {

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

}  // namespace

TFRFGrid::TFRFGrid(engine::TAveFRFCalc& calc, std::shared_ptr<host::IApp> app, GridMode mode)
    : Calc(calc), Mode(mode), app_(std::move(app)) {}

void TFRFGrid::Changed() const {
  if (view_) view_->GridChanged();
}

void TFRFGrid::UpdateGrid() {
  colCount_ = Calc.ExcCount() + 2;
  rowCount_ = Calc.RespCount() + 2;
  col_ = Mode == GridMode::kSetup ? 1 : 0;
  row_ = std::min(2, rowCount_ - 1);
  ClickedCol = col_;
  ClickedRow = row_;
  ChannelCellClicked = IsChannelCell(col_, row_);
  Changed();
  if (OnCellClicked) OnCellClicked();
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
    if (setup) cell.editor = CellEditor::kPickList;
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
  const auto* exc = row >= 2 ? At(Calc.ExcEntries, col - 2) : nullptr;
  const auto* resp = col >= 2 ? At(Calc.RespEntries, row - 2) : nullptr;
  if (exc && resp) {
    GridCell cell;
    cell.kind = CellKind::kFrf;
    cell.text = "H";
    cell.subscript = resp->GetModePoint() + "/" + exc->GetModePoint();
    return cell;
  }
  return GridCell{};
}

std::vector<std::string> TFRFGrid::GetItems(int col, int row) {
  std::vector<std::string> names;
  if (Mode != GridMode::kSetup || !IsChannelCell(col, row)) return names;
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
  Changed();
  if (taken && OnTextChanged) OnTextChanged();
  return taken;
}

void TFRFGrid::MouseUp(int col, int row) {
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
