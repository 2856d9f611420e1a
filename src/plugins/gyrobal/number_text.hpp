#pragma once

#include <string>
#include <string_view>

namespace gyrobal {

// Number texts of the procedure: fixed notation with a given number of decimals, and typed texts
// read back as numbers, both with the locale's decimal separator.
class NumberText {
 public:
  explicit NumberText(char decimal_separator = LocaleDecimalSeparator());

  static char LocaleDecimalSeparator();

  char Separator() const { return separator_; }

  // Fixed notation; a value that rounds to zero is written without a minus sign.
  std::string Fixed(double value, int decimals) const;

  // A typed number: optional minus, digits, at most one separator. An empty text is 0.
  // Anything else throws std::invalid_argument naming the text.
  double Parse(std::string_view text) const;

  bool IsNumber(std::string_view text) const;

 private:
  char separator_;
};

}  // namespace gyrobal
