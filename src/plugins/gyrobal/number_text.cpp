/*
 * Converts between doubles and the procedure's number texts. Fixed writes fixed notation with
 * std::to_chars and then swaps '.' for the configured separator. Parse goes the other way: it
 * rebuilds a plain '.'-based string and reads it with std::from_chars. IsNumber is Parse with the
 * exception turned into false, so both follow one acceptance rule.
 */
#include "number_text.hpp"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <stdexcept>

namespace gyrobal {

NumberText::NumberText(char decimal_separator) : separator_(decimal_separator) {}

// Falls back to '.' when the C locale reports no usable decimal point; only the first character of
// the locale's point is kept.
char NumberText::LocaleDecimalSeparator() {
  const std::lconv* conv = std::localeconv();
  if (conv == nullptr || conv->decimal_point == nullptr || conv->decimal_point[0] == '\0') {
    return '.';
  }
  return conv->decimal_point[0];
}

std::string NumberText::Fixed(double value, int decimals) const {
  std::array<char, 400> buffer;
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  std::string text(buffer.data(), result.ptr);
  // Drops the sign of a negative value that rounds to all zeros, e.g. -0.004 with 2 decimals gives
  // "-0.00", which becomes "0.00".
  if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
  for (char& c : text) {
    if (c == '.') c = separator_;
  }
  return text;
}

bool NumberText::IsNumber(std::string_view text) const {
  try {
    Parse(text);
    return true;
  } catch (const std::invalid_argument&) {
    return false;
  }
}

double NumberText::Parse(std::string_view text) const {
  // An empty text reads as 0 rather than failing, which also makes IsNumber("") true.
  if (text.empty()) return 0.0;
  std::string plain;
  bool digit_seen = false;
  bool separator_seen = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit_seen = true;
      plain.push_back(c);
    } else if (c == separator_ && !separator_seen) {
      separator_seen = true;
      plain.push_back('.');
    } else if (c == '-' && i == 0) {
      plain.push_back(c);
    } else {
      throw std::invalid_argument("\"" + std::string(text) + "\" is not a number");
    }
  }
  if (!digit_seen) throw std::invalid_argument("\"" + std::string(text) + "\" is not a number");
  // Trims a trailing separator and puts a 0 before a leading one, e.g. with ',' as separator "-,5"
  // becomes "-.5" and then "-0.5".
  if (plain.ends_with('.')) plain.pop_back();
  if (plain.starts_with(".") || plain.starts_with("-.")) plain.insert(plain.find('.'), "0");
  double value = 0.0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A text too large for a double, such as a few hundred digits, is rejected with the out-of-range
  // message.
  if (result.ec != std::errc() || result.ptr != plain.data() + plain.size() ||
      !std::isfinite(value)) {
    throw std::invalid_argument("\"" + std::string(text) + "\" is out of range");
  }
  return value;
}

}  // namespace gyrobal
