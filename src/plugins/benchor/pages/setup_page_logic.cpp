/*
 * Turns the engine's output list into the setup page's grid, buttons and header fields. It reads
 * the engine on every call and writes each edit straight back to it. Row 0 is the header and row k
 * shows output k − 1. OutputOfRow is the one place that maps a row to an output, and every cell,
 * edit and button check goes through it or through selected_, the only state kept here.
 */
#include "pages/setup_page_logic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace benchor {

// %G drops trailing zeros and switches to exponent form for very large or small values. For
// example, 1.23456789 at 6 digits gives "1.23457", and -10 at 15 digits gives "-10".
std::string GeneralFormat(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*G", digits, value);
  return text;
}

namespace {

// A display limit that is not finite falls back to the channel's range.
double Finite(double display, double range) { return std::isfinite(display) ? display : range; }

}  // namespace

int SetupPageLogic::RowCount() const {
  // With no outputs there are still 2 rows, the header and one empty row; three outputs give 4.
  return std::max(2, static_cast<int>(engine_.Outputs().size()) + 1);
}

const ChannelOut* SetupPageLogic::OutputOfRow(int row) const {
  const auto& outputs = engine_.Outputs();
  // Row 0 and rows past the last output yield null, so callers treat them as empty and not
  // editable.
  if (row < 1 || row > static_cast<int>(outputs.size())) return nullptr;
  return &outputs[static_cast<std::size_t>(row - 1)];
}

bool SetupPageLogic::Select(int row) {
  // Re-selecting the current row returns false, so the caller can skip a repaint.
  if (!OutputOfRow(row) || row == selected_) return false;
  selected_ = row;
  return true;
}

bool SetupPageLogic::TypeEditable() const {
  const std::int32_t t = engine_.RigType();
  // Only these three rig types let the statistic type be chosen; CyclesVisible uses the same test.
  return t == kIndiMasterRs232 || t == kPumaTcp || t == kPumaRs232;
}

bool SetupPageLogic::CanEdit(int row, int column) const {
  if (!OutputOfRow(row)) return false;
  // The index and value columns are never editable; the name column is editable on every data row.
  return column == kColumnName || (column == kColumnType && TypeEditable());
}

std::string SetupPageLogic::NameText(int row) const {
  const ChannelOut* out = OutputOfRow(row);
  return out ? out->Name() : std::string();
}

std::string SetupPageLogic::TypeText(int row) const {
  const ChannelOut* out = OutputOfRow(row);
  if (!out) return {};
  // The AK protocol reports current values only.
  if (engine_.RigType() == kAkRs232) return StatisticTypeNames()[kActual];
  // A stored type outside the name list shows as an empty cell.
  const auto& names = StatisticTypeNames();
  return out->type >= 0 && out->type < static_cast<int>(names.size())
             ? names[static_cast<std::size_t>(out->type)]
             : std::string();
}

std::optional<std::int32_t> SetupPageLogic::ChannelColour(int row) const {
  const ChannelOut* out = OutputOfRow(row);
  if (!out || !out->channel) return std::nullopt;
  return out->channel->Color();
}

std::vector<std::string> SetupPageLogic::PickList(int column) const {
  if (column == kColumnType) return StatisticTypeNames();
  // Every column other than the type column gets the channel list. Item 0 is None and item k is
  // used channel k − 1, the mapping that PickClosed undoes.
  std::vector<std::string> items{"None"};
  for (const auto& channel : engine_.UsedChannels()) items.push_back(channel->Name());
  return items;
}

void SetupPageLogic::PickClosed(int row, int column, int item) {
  // CanEdit runs first, so a pick on a non-data row, or a type pick on a rig whose type is not
  // editable, is ignored.
  if (!CanEdit(row, column)) return;
  const auto index = static_cast<std::size_t>(row - 1);
  if (column == kColumnName) {
    const int choices = static_cast<int>(engine_.UsedChannels().size()) + 1;
    if (item < 0 || item >= choices) return;
    // item − 1 turns None (0) into -1 and item k into used channel k − 1.
    engine_.BindOutput(index, item - 1);
  } else {
    if (item < 0 || item >= static_cast<int>(StatisticTypeNames().size())) return;
    engine_.Outputs()[index].type = item;
  }
}

ValueCell SetupPageLogic::Value(int row) const {
  ValueCell cell;
  const ChannelOut* out = OutputOfRow(row);
  if (!out || !out->channel) {
    // An unbound row keeps the struct's default -10 … 10 scale and gets only its limit texts.
    cell.minimumText = GeneralFormat(cell.minimum, 15);
    cell.maximumText = GeneralFormat(cell.maximum, 15);
    return cell;
  }
  const host::IChannel& channel = *out->channel;
  cell.bound = true;
  cell.minimum = Finite(channel.DisplayMin(), channel.RangeMin());
  cell.maximum = Finite(channel.DisplayMax(), channel.RangeMax());
  cell.minimumText = GeneralFormat(cell.minimum, 15);
  cell.maximumText = GeneralFormat(cell.maximum, 15);
  cell.unitText = "[" + channel.Unit() + "]";
  cell.valueText = GeneralFormat(out->value, 6);
  const double span = cell.maximum - cell.minimum;
  const double v = out->value;
  // There is no marker below the minimum, at the minimum (the product is zero) or for a zero span,
  // which also keeps the division off zero. Above the maximum the marker exceeds 1. On -10 … 10, a
  // value of 5 gives 15/20 = 0.75 and 14 gives 24/20 = 1.2, while -10 and -12 give none.
  const bool belowRange = v < cell.minimum && !(v > cell.maximum);
  if (!belowRange && std::abs(span * (v - cell.minimum)) > 1e-8) {
    cell.marker = (v - cell.minimum) / span;
  }
  return cell;
}

int SetupPageLogic::GridWidth(int pageWidth) {
  int sum = 20;
  // 20 + 30 + 230 + 120 + 280 = 680, capped at the page width.
  for (int w : kColumnWidths) sum += w;
  return std::min(sum, pageWidth);
}

ButtonStates SetupPageLogic::Buttons() const {
  const int n = static_cast<int>(engine_.Outputs().size());
  const int s = selected_;
  ButtonStates b;
  // Up needs a row above and down a row below. With n = 2 and row 2 selected, remove and up are on
  // and down is off.
  b.remove = s >= 1 && s <= n;
  b.up = s >= 2 && s <= n;
  b.down = s >= 1 && s < n;
  return b;
}

void SetupPageLogic::Add() {
  engine_.AddOutput();
  // The new output is appended, so the last row becomes selected.
  selected_ = static_cast<int>(engine_.Outputs().size());
}

void SetupPageLogic::Delete() {
  if (!OutputOfRow(selected_)) return;
  engine_.DeleteOutput(static_cast<std::size_t>(selected_ - 1));
  // The row above becomes selected. Deleting row 1 keeps 1, even when no output is left, and
  // Buttons then turns remove off because n is 0.
  selected_ = std::max(1, selected_ - 1);
}

void SetupPageLogic::Up() {
  // Up and Down move only the selection; the engine's output order is not changed here.
  if (selected_ >= 2) --selected_;
}

void SetupPageLogic::Down() {
  if (selected_ >= 1 && selected_ < static_cast<int>(engine_.Outputs().size())) ++selected_;
}

bool SetupPageLogic::CyclesVisible() const { return TypeEditable(); }

bool SetupPageLogic::CyclesEdited(const std::string& text) {
  try {
    std::size_t used = 0;
    // used counts the characters parsed, so "12x" (2 of 3) and "1.5" (1 of 3) fail. An empty or
    // out-of-range text throws and is caught below.
    const long long value = std::stoll(text, &used, 10);
    if (used != text.size()) return false;
    // Values below 1 become 1 and values above 2^30 are cut to 2^30, so the cast to 32 bits cannot
    // overflow.
    engine_.SetCycles(value < 1 ? 1 : static_cast<std::int32_t>(std::min<long long>(value, 1 << 30)));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string SetupPageLogic::ErrorLabel() const {
  const std::string text = engine_.ErrorText();
  return text.empty() ? std::string() : "Error: " + text;
}

bool SetupPageLogic::TriggerShortcut(bool shift, bool ctrl, bool otherModifiers) {
  // Shift and Ctrl must both be held, with no other modifier.
  if (!shift || !ctrl || otherModifiers) return false;
  const auto& cycle = engine_.CycleChannel();
  const auto& app = engine_.App();
  if (!cycle || !app) return false;
  host::FileNameSettings names = app->GetFileNameSettings();
  names.options[kAutoRestartFileNameOption] = 0;
  app->SetFileNameSettings(names);
  const auto trigger = app->Trigger();
  for (int i = 0; i < 4; ++i) trigger->SetSetting(i, false);
  for (const auto& event : {trigger->StartTrigger(), trigger->StopTrigger()}) {
    for (int list = 0; list < 2; ++list) {
      const auto conditions = event->Conditions(list);
      // Going from the last index down keeps the remaining indices valid as the list shrinks. Both
      // condition lists of both the start and the stop trigger are emptied.
      for (int i = conditions->Count() - 1; i >= 0; --i) conditions->Delete(i);
    }
  }
  // The start condition watches the cycle channel with kind 0 and setting 0 = 1. The stop
  // condition watches it with kind 6, setting 0 = 0 and level 100.
  const auto start = trigger->StartTrigger()->Conditions(0)->Add();
  start->SetChannel(cycle);
  start->SetSetting(0, 1);
  start->SetKind(0);
  start->SetSetting(1, 0);
  const auto stop = trigger->StopTrigger()->Conditions(0)->Add();
  stop->SetChannel(cycle);
  stop->SetSetting(0, 0);
  stop->SetKind(6);
  stop->SetSetting(1, 0);
  stop->SetLevel(100.0);
  // Trigger mode 2 is set only after both conditions exist; the host is then refreshed.
  app->SetTriggerMode(2);
  app->Refresh();
  return true;
}

}  // namespace benchor
