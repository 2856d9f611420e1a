/*
 * Formats and parses the numbers of the setup table, and carries the rules of SetupPageLogic,
 * which reads and writes the engine's entry list and settings directly. Each number setter parses
 * its text and checks Editable before it touches an entry. It then reports a FieldResult, which
 * the form uses to paint the field. Entry uses at(), so a row outside the list throws
 * std::out_of_range instead of reading past the end.
 */
#include "page_logic.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace outvane::pages {

std::string FormatNumber(double value) {
  char text[32];
  // 12.34567 gives "12.346" and 0.5 gives "0.5"; 32 bytes hold any double in this format.
  std::snprintf(text, sizeof text, "%.5g", value);
  return text;
}

std::optional<float> ParseNumber(const std::string& text) {
  std::string s = text;
  std::replace(s.begin(), s.end(), ',', '.');
  // strtod would skip leading white space, so such a text is refused here; an empty text is no
  // number either.
  if (s.empty() || std::isspace(static_cast<unsigned char>(s.front()))) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // The whole text must be read, so "2x" is refused. Infinities and NaN written out are refused as
  // well.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  const float f = static_cast<float>(v);
  // A double too large for a float does not stay finite after the conversion and is refused.
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

std::string WithDecimalSeparator(const std::string& text, char separator) {
  std::string s = text;
  for (char& c : s) {
    // Each separator keeps its place, so the length does not change: "1,5.2" with ',' gives
    // "1,5,2".
    if (c == ',' || c == '.') c = separator;
  }
  return s;
}

int TableHeight(std::size_t entries) {
  // One entry gives 23 + 25 = 48. From 15 entries on (23 * 15 + 25 = 370) the 368 cap applies and
  // the table scrolls.
  return static_cast<int>(std::min<std::size_t>(23 * entries + 25, 368));
}

std::string SetupPageLogic::CellText(int row, int column) const {
  const TAOut& e = Entry(row);
  // An entry without a module name shows empty slot and number cells.
  const bool module = !e.ModuleName.empty();
  const auto range = RangeOf(e.RangeCode);
  switch (column) {
    case kColSlot:
      return module ? std::to_string(e.ModuleNumber) : "";
    case kColModuleName:
      return e.ModuleName;
    case kColChannel:
      return e.ChannelName;
    case kColSource:
      return e.SourceBuffer;
    case kColRange:
      return range ? range->text : "";
    case kColFirstPoint:
      return module ? FormatNumber(e.MinRange) : "";
    case kColSecondPoint:
      return module ? FormatNumber(e.MaxRange) : "";
    case kColUnit:
      return e.ChannelUnit;
    case kColPredefined:
      return module ? FormatNumber(e.Predefined) : "";
    default:
      return "";
  }
}

bool SetupPageLogic::Editable(int row, int column) const {
  // Checked before Entry, so a row outside the list gives false instead of throwing.
  if (row < 0 || row >= RowCount()) return false;
  const TAOut& e = Entry(row);
  if (e.ModuleName.empty()) return false;
  switch (column) {
    case kColChannel:
      // A Constant source has no channel to choose.
      return e.SourceBuffer != kConstant;
    case kColSource:
    case kColFirstPoint:
    case kColSecondPoint:
    case kColPredefined:
      return true;
    default:
      return false;
  }
}

std::vector<std::string> SetupPageLogic::SourceChoices() const {
  return {std::begin(kSourceBuffers), std::end(kSourceBuffers)};
}

void SetupPageLogic::ChooseChannel(int row, const std::string& name) {
  TAOut& e = Entry(row);
  if (!Editable(row, kColChannel)) return;
  e.ChannelName = name;
  // No channel, or a channel whose unit is empty, shows "-".
  if (name == kNoChannel) {
    e.ChannelUnit = "-";
  } else {
    const std::string unit = engine_.UnitOfChannel(name);
    e.ChannelUnit = unit.empty() ? "-" : unit;
  }
}

void SetupPageLogic::ChooseSource(int row, const std::string& source) {
  if (!Editable(row, kColSource)) return;
  TAOut& e = Entry(row);
  // Read before the source is overwritten. Switching between two sources that are not Constant
  // leaves the channel as it was.
  const bool wasConstant = e.SourceBuffer == kConstant;
  e.SourceBuffer = source;
  if (source == kConstant) {
    e.ChannelName = kConstantChannel;
  } else if (wasConstant) {
    e.ChannelName = kNoChannel;
  }
}

FieldResult SetupPageLogic::SetFirstPoint(int row, const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v || !Editable(row, kColFirstPoint)) return FieldResult::kRefused;
  TAOut& e = Entry(row);
  // Strictly below the second point: a first point equal to it is refused, and nothing is stored.
  if (!(*v < e.MaxRange)) return FieldResult::kRefused;
  e.MinRange = *v;
  return FieldResult::kTaken;
}

FieldResult SetupPageLogic::SetSecondPoint(int row, const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v || !Editable(row, kColSecondPoint)) return FieldResult::kRefused;
  TAOut& e = Entry(row);
  // Strictly above the first point: with points 2.5 and 20, "2" is refused.
  if (!(*v > e.MinRange)) return FieldResult::kRefused;
  e.MaxRange = *v;
  return FieldResult::kTaken;
}

FieldResult SetupPageLogic::SetPredefined(int row, const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v || !Editable(row, kColPredefined)) return FieldResult::kRefused;
  TAOut& e = Entry(row);
  // Clamped to the range of RangeCode, not to the two points. On 4..20 mA, 30 is stored as 20 and
  // reported as kClamped, while 12 is taken as it is.
  e.Predefined = ClampToRange(e.RangeCode, *v);
  return e.Predefined == *v ? FieldResult::kTaken : FieldResult::kClamped;
}

std::string SetupPageLogic::WatchdogText() const {
  return std::to_string(engine_.WatchdogSeconds());
}

FieldResult SetupPageLogic::SetWatchdogText(const std::string& text) {
  // Any result other than taken or clamped is refused, not only kNotWholeNumber.
  switch (engine_.SetWatchdogSeconds(text)) {
    case WatchdogField::kTaken:
      return FieldResult::kTaken;
    case WatchdogField::kClamped:
      return FieldResult::kClamped;
    case WatchdogField::kNotWholeNumber:
    default:
      return FieldResult::kRefused;
  }
}

}  // namespace outvane::pages
