/*
 * Turns a feature value into the text the host shows: auto and one-shot markers become words,
 * shutter values become milliseconds, and other known features print as whole numbers.
 */
#include "display_text.hpp"

#include <cstdio>

#include "camera_timing.hpp"
#include "vistel_api.h"

namespace vistel {
namespace {

// Host values are whole numbers; this keeps any double inside the printable int range.
int WholeValue(double value) {
  // The negated test sends NaN, as well as values at or below the int range, to INT32_MIN.
  if (!(value > -2147483648.0)) return INT32_MIN;
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int>(value);
}

// Output longer than VT_DISPLAY_TEXT_SIZE - 1 characters is cut short by snprintf.
std::string Format(const char* format, auto value) {
  char text[VT_DISPLAY_TEXT_SIZE];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::optional<std::string> DisplayText(std::int32_t feature, double value) {
  const int whole = WholeValue(value);
  switch (feature) {
    case VT_SHUTTER:
      if (value == VT_VALUE_AUTO) return "Auto";
      // E.g. shutter value 100 is 100 x 20 + 24 = 2024 us and prints as "2.02 ms".
      return Format("%1.2f ms", ShutterMicroseconds(whole) / 1000.0);
    case VT_BRIGHTNESS:
      return Format("%d", whole);
    case VT_GAIN:
      if (value == VT_VALUE_AUTO) return "Auto";
      return Format("%d", whole);
    case VT_WHITE_BALANCE:
      if (value == VT_VALUE_AUTO) return "Auto";
      if (value == VT_VALUE_ONE_SHOT) return "Oneshot";
      return Format("%d", whole);
    default:
      return std::nullopt;
  }
}

}  // namespace vistel
