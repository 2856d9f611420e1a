/*
 * Implements the widget-free rules behind the forms: number text in and out, choice lists whose
 * entry 0 is "None", and the mapping between list entries and slot sources or cards.
 * ChannelDialogLogic keeps only a slot index into the engine's list. It looks the slot up with
 * at() on each call, so a list that has shrunk throws out_of_range.
 */
#include "page_logic.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace anvolt::pages {

std::string FormatValue(double value) {
  // Six significant digits, then no more than two decimals.
  const double rounded = std::round(value * 100.0) / 100.0;
  char buf[64];
  // The zero test turns -0.0 into 0, so -0.004 rounds to -0.0 yet prints "0". 1234.567 gives
  // "1234.57", and 1234567.891 gives "1.23457e+06" because %.6g switches to exponent form.
  std::snprintf(buf, sizeof buf, "%.6g", rounded == 0 ? 0.0 : rounded);
  return buf;
}

std::optional<double> ParseNumber(const std::string& text) {
  std::string t = text;
  for (char& c : t) {
    if (c == ',') c = '.';
  }
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Only spaces are trimmed, and an empty or all-space text gives none.
  if (t.empty()) return std::nullopt;
  const char* first = t.data();
  // from_chars rejects a leading '+', so it is skipped here.
  if (*first == '+') ++first;
  double v = 0;
  // Independent of the process locale: both separators were made ".".
  const auto [end, ec] = std::from_chars(first, t.data() + t.size(), v);
  // The whole text must be consumed and the value must be finite. " 1,5 " gives 1.5, while "1.5V"
  // and "inf" give none.
  if (ec != std::errc{} || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::vector<std::string> SourceTexts() {
  return {std::begin(kSourceKindTexts), std::end(kSourceKindTexts)};
}

std::vector<std::string> ChannelChoices(const host::IChannelList* used) {
  std::vector<std::string> out{kNone};
  if (used) {
    for (std::int32_t i = 0; i < used->Count(); ++i) out.push_back(used->Item(i)->Name());
  }
  return out;
}

int ChannelChoiceOf(const TAOSlot& slot, const host::IChannelList* used) {
  if (!used || !slot.SourceChannel()) return 0;
  for (std::int32_t i = 0; i < used->Count(); ++i) {
    // The +1 accounts for "None" at entry 0.
    if (used->Item(i) == slot.SourceChannel()) return i + 1;
  }
  return 0;
}

void ChooseChannel(TAOSlot& slot, const host::IChannelList* used, int entry) {
  if (entry == 0) {
    slot.ChooseSource(nullptr);
    return;
  }
  // Without a list, every entry other than 0 is out of range and throws.
  const std::int32_t count = used ? used->Count() : 0;
  if (entry < 0 || entry > count) {
    throw std::out_of_range("No channel at list position " + std::to_string(entry));
  }
  slot.ChooseSource(used->Item(entry - 1));
}

bool GridLogic::Editable(int column, int row, std::size_t slotCount) {
  return (column == kColChannel || column == kColSource) && row >= 0 &&
         static_cast<std::size_t>(row) < slotCount;
}

std::string GridLogic::ChannelText(const TAOSlot& slot) {
  return slot.SourceChannel() ? slot.SourceChannel()->Name() : kNone;
}

std::string GridLogic::SourceText(const TAOSlot& slot) {
  const auto k = slot.Kind();
  return (k >= 0 && k <= kConstant) ? kSourceKindTexts[k] : "";
}

double GridLogic::BarFraction(double volts) {
  // The negated test makes NaN give 0 as well.
  if (!(volts > -kOutputLimit)) return 0;
  if (volts >= kOutputLimit) return 1;
  // Linear in between: 0 V gives 0.5, and half the upper limit gives 0.75.
  return (volts + kOutputLimit) / (2 * kOutputLimit);
}

ChannelDialogLogic::ChannelDialogLogic(TAnvolt& engine, std::size_t slot)
    : engine_(engine), slot_(slot) {
  // The index is checked only here, and later calls look it up again.
  if (slot >= engine.Slots().size()) {
    throw std::out_of_range("No output " + std::to_string(slot));
  }
}

void ChannelDialogLogic::Previous() {
  if (CanGoPrevious()) --slot_;
}
void ChannelDialogLogic::Next() {
  if (CanGoNext()) ++slot_;
}

DialogFields ChannelDialogLogic::Fields() const {
  const TAOSlot& s = engine_.Slots().at(slot_);
  return {FormatValue(s.X1()),     FormatValue(s.Y1()),     FormatValue(s.X2()),
          FormatValue(s.Y2()),     FormatValue(s.ScaleK()), FormatValue(s.OffsetN()),
          FormatValue(s.PredefinedValue())};
}

std::string ChannelDialogLogic::SourceUnit() const {
  const auto& ch = engine_.Slots().at(slot_).SourceChannel();
  return ch ? ch->Unit() : "-";
}

bool ChannelDialogLogic::SetPointField(int which, const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v || which < 0 || which > 3) return false;
  TAOSlot& s = Slot();
  // All four points are passed again, with only the edited one replaced.
  double p[4] = {s.X1(), s.Y1(), s.X2(), s.Y2()};
  p[which] = *v;
  s.SetPoints(p[0], p[1], p[2], p[3]);
  return true;
}

bool ChannelDialogLogic::SetK(const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v) return false;
  Slot().SetScale(*v, Slot().OffsetN());
  return true;
}

bool ChannelDialogLogic::SetN(const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v) return false;
  Slot().SetScale(Slot().ScaleK(), *v);
  return true;
}

bool ChannelDialogLogic::SetPredefined(const std::string& text) {
  const auto v = ParseNumber(text);
  if (!v) return false;
  Slot().SetPredefinedValue(*v);
  return true;
}

std::string ChannelDialogLogic::InputForText(double volts) const {
  const TAOSlot& s = engine_.Slots().at(slot_);
  return FormatValue(s.InputFor(volts)) + " " + SourceUnit();
}

std::string ChannelDialogLogic::OutputText() const {
  return FormatValue(engine_.Slots().at(slot_).OutputValue()) + " V";
}

int ChannelDialogLogic::BarOffset(double volts) {
  const double v = std::fmin(kOutputLimit, std::fmax(-kOutputLimit, volts));
  // The value is clamped first, then scaled at 5 px per volt and rounded, so 2.34 V within the
  // limits gives 11.7 and then 12 px.
  return static_cast<int>(std::lround(v * 5));
}

std::vector<std::string> CardPageLogic::Entries(const TDevice& device) {
  std::vector<std::string> out{kNone};
  std::string cur;
  // A name ends at '\r' and '\n' is dropped, so "A\r\nB\r\n" gives None, A, B. A last name without
  // '\r' is kept only if it is non-empty, while an empty name between two '\r' is kept.
  for (char c : device.GetCardNames()) {
    if (c == '\r') {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\n') {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

void CardPageLogic::Choose(TAnvolt& engine, int entry) {
  // Entries run from 0 to the card count. Entry 0 passes -1, the index that EntryOfSelected shows
  // as "None".
  if (entry < 0 || entry > engine.Device().GetCardCount()) {
    throw std::out_of_range("No card at list position " + std::to_string(entry));
  }
  engine.SelectCard(entry - 1);
}

}  // namespace anvolt::pages
