// Text helpers shared by the universal-file readers and writers: line splitting that accepts
// CR LF and LF, blank-separated tokens, fixed columns and Fortran-style numbers.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace geometry {

// Raised for universal-file content that cannot be stored (bad structure, labels out of
// bounds, truncated datasets). Malformed numbers raise common::ConversionError instead.
class UnvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kLineEnd = "\r\n";

// Splits a file's text into lines; a line ends at LF, a CR before the LF is dropped.
std::vector<std::string_view> SplitLines(std::string_view text);
// Reads a whole file; raises UnvError when it cannot be opened.
std::string ReadFileText(const std::string& path);

std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);
bool IsDelimiter(std::string_view line);

// Replaces every "," by ".", drops leading blanks, returns the text up to the next blank as
// `token` and keeps the rest in `line`.
void ReadParam(std::string& line, std::string& token);
// A number as other tools write it: "," or "." as separator, "E" or "D" exponent.
double PointToFloatingpoint(std::string_view text);
std::int32_t ParseInt(std::string_view text);

// Text of the 1-based columns first … last (inclusive), trimmed; empty when the line is
// shorter.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last);
// Field `index` (0-based) of a line cut into fields of `width` columns, trimmed.
std::string_view Field(std::string_view line, std::size_t index, std::size_t width);

// The fields of a columned line. The blank-separated tokens (read with ReadParam) are taken
// when there are exactly as many as `widths`; otherwise the line is cut at the columns the
// widths give, which separates values written without a blank between them.
std::vector<std::string> ReadFields(std::string_view line, const std::vector<std::size_t>& widths);
// The texts of a line cut into fields of `width` columns (trailing blanks dropped); a line
// that is not columned that way is split at blanks instead.
std::vector<std::string> SplitColumns(std::string_view line, std::size_t width);
// `count` numbers of a line whose fields are `width` columns wide (see ReadFields).
std::vector<double> ReadNumbers(std::string_view line, std::size_t count, std::size_t width);

// Appends common::FormatExponent(value, 6, 2) ("1.23456E+02") without building strings; the
// writers of large function datasets use it.
void AppendExponent6(std::string& out, double value);

// Right-aligns `text` in `width` columns (longer texts are kept whole).
std::string RightAlign(std::string_view text, std::size_t width);
std::string RightAlign(std::int64_t value, std::size_t width);
// Pads `text` with blanks or cuts it to exactly `width` characters.
std::string GetFixedString(std::string_view text, std::size_t width);

}  // namespace geometry
