/*
 * Turns an output entry's settings into module output values and into the text commands for the
 * module bus. A range code resolves to bottom and top limits, a source value is mapped linearly
 * onto those limits and clamped, and each command is a two-hex-digit module address plus a payload
 * ending in a carriage return. Watchdog times are two hex digits counting tenths of a second.
 */
#include "ao_entry.hpp"

#include <cmath>
#include <cstdio>

namespace outvane {

// The cases are character codes, so a stored RangeCode holds the character's value (48 for '0'); a
// RangeCode of 0 falls to default and has no range.
std::optional<OutputRange> RangeOf(std::int32_t rangeCode) {
  switch (rangeCode) {
    case '0':
      return OutputRange{0, 20, "0..20 mA", "mA"};
    case '1':
      return OutputRange{4, 20, "4..20 mA", "mA"};
    case '2':
      return OutputRange{0, 10, "0..10 V", "V"};
    default:
      return std::nullopt;
  }
}

// A RangeCode of 0 marks an unconfigured or placeholder entry, so such an entry never counts as
// having a source, whatever channel it names.
bool HasSource(const TAOut& e) {
  return e.RangeCode != 0 && !e.ChannelName.empty() && e.ChannelName != kNoChannel &&
         e.SourceBuffer != kConstant;
}

std::optional<float> MapToRange(const TAOut& e, float x) {
  const auto range = RangeOf(e.RangeCode);
  if (!range) return std::nullopt;
  const float lo = e.MinRange;
  // A MaxRange of 0 stands for the range's own top.
  const float hi = e.MaxRange == 0 ? range->top : e.MaxRange;
  // Equal bounds would make the gain below a division by zero.
  if (hi == lo) return std::nullopt;
  // Worked example for range '1' (4..20 mA) with MinRange 0 and MaxRange 100: g = 16 / 100 = 0.16,
  // y = 0.16x + 4, so x = 50 gives 12 mA and x = 150 gives 28, clamped to 20.
  const float g = (range->top - range->bottom) / (hi - lo);
  const float y = g * x + (range->bottom - lo * g);
  // Catches infinities and NaN from an extreme or NaN source value.
  if (!std::isfinite(y)) return std::nullopt;
  return std::fmin(std::fmax(y, range->bottom), range->top);
}

float ClampToRange(std::int32_t rangeCode, float value) {
  const auto range = RangeOf(rangeCode);
  // The early return keeps NaN as NaN; fmax with a NaN argument would return the range's bottom
  // instead.
  if (!range || std::isnan(value)) return value;
  return std::fmin(std::fmax(value, range->bottom), range->top);
}

std::string ModuleAddress(std::int32_t moduleNumber) {
  char text[8];
  // Only the low byte is used, so 0x1A3 gives "A3" and -1 gives "FF", the same address as module
  // 0.
  std::snprintf(text, sizeof text, "%02X", moduleNumber == 0 ? 0xFF : moduleNumber & 0xFF);
  return text;
}

std::string FormatValue(float value) {
  const double v = value;
  const double whole = std::trunc(v);
  // Example: 12.3456 gives whole 12 and thousandths trunc(345.6) = 345, printed as "12.345"; 4.5
  // prints as "04.500".
  const long long thousandths = static_cast<long long>(std::trunc((v - whole) * 1000));
  char text[64];
  std::snprintf(text, sizeof text, "%02lld.%03lld", static_cast<long long>(whole), thousandths);
  return text;
}

// Module 3 with value 12 gives "#0312.000\r".
std::string SetValueCommand(std::int32_t n, float value) {
  return "#" + ModuleAddress(n) + FormatValue(value) + "\r";
}
// These three differ only in the digit after the address; module 0 gives "~FF0\r".
std::string StatusCommand(std::int32_t n) { return "~" + ModuleAddress(n) + "0\r"; }
std::string ResetStatusCommand(std::int32_t n) { return "~" + ModuleAddress(n) + "1\r"; }
std::string TakeSafeValueCommand(std::int32_t n) { return "~" + ModuleAddress(n) + "5\r"; }
// timeHex goes out unchecked, so the caller supplies the two hex digits.
std::string WatchdogCommand(std::int32_t n, bool arm, const std::string& timeHex) {
  return "~" + ModuleAddress(n) + (arm ? "31" : "30") + timeHex + "\r";
}

// Index 4 is the fifth character; a reply shorter than 5 characters counts as not tripped.
bool ReportsTripped(const std::string& reply) { return reply.size() >= 5 && reply[4] == '4'; }

TAOut NewEntry(std::int32_t position, std::int32_t rangeCode, std::int64_t color) {
  TAOut e;
  e.ModuleNumber = position;
  e.ModuleName = "TESSEL-AO1 Adr " + std::to_string(position);
  e.ChannelName = kNoChannel;
  e.SourceBuffer = kDirect;
  e.RangeCode = rangeCode;
  // With an unknown code MinRange, MaxRange and Predefined stay 0.
  if (const auto range = RangeOf(rangeCode)) {
    e.MinRange = range->bottom;
    e.MaxRange = range->top;
    e.Predefined = range->bottom;
  }
  e.ChannelUnit = "-";
  e.ChannelColor = color;
  // Mapped outputs are clamped to a bottom of 0 or more, so -1 never equals one and the first
  // mapped value is sent.
  e.LastSent = -1;
  return e;
}

namespace {
// -1 marks a non-hex character, so callers reject text by checking for a negative result.
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

bool ValidWatchdogHex(const std::string& text) {
  // Empty text passes here, while WatchdogTenths has no value for it.
  return text.empty() || (text.size() == 2 && Hex(text[0]) >= 0 && Hex(text[1]) >= 0);
}

std::optional<int> WatchdogTenths(const std::string& text) {
  if (text.size() != 2 || Hex(text[0]) < 0 || Hex(text[1]) < 0) return std::nullopt;
  // "1E" gives 1 * 16 + 14 = 30 tenths, three seconds.
  return Hex(text[0]) * 16 + Hex(text[1]);
}

}  // namespace outvane
