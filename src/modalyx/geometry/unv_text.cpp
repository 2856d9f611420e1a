/*
 * Text helpers for universal files: loading a file, splitting it into line views, reading
 * fixed-column or blank-separated fields and numbers, and formatting numbers and fields for
 * writing. ReadFields and SplitColumns each try one layout and fall back to the other, so both
 * column-aligned and loosely spaced lines are accepted. Numeric reads turn decimal commas into
 * points, and PointToFloatingpoint also takes a Fortran D exponent. The writers pad to fixed
 * widths and emit exponent numbers with six significant digits.
 */
#include "modalyx/geometry/unv_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <span>
#include <sstream>

#include "common/number_format.hpp"
#include "common/text.hpp"

namespace geometry {

// Views point into `text`, which must outlive them. One trailing '\r' is dropped per line, and a
// final newline adds no empty line: "a\r\n\nb\n" gives "a", "", "b". Empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

std::string ReadFileText(const std::string& path) {
  // Binary mode leaves line ends as stored; SplitLines strips the '\r' of CRLF ends.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UnvError("Cannot open the file \"" + path + "\"");
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

std::string_view TrimView(std::string_view text) { return common::Trim(text); }

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

bool IsDelimiter(std::string_view line) { return TrimView(line) == "-1"; }

// Cuts the first blank-separated token off `line` after turning every comma in it into a point,
// and the remainder keeps its leading blank. "  1,5 2" gives token "1.5" and line " 2"; a blank
// line gives an empty token, which ends SplitColumns' loop.
void ReadParam(std::string& line, std::string& token) {
  std::replace(line.begin(), line.end(), ',', '.');
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) {
    token.clear();
    line.clear();
    return;
  }
  const auto blank = line.find_first_of(" \t", first);
  if (blank == std::string::npos) {
    token = line.substr(first);
    line.clear();
  } else {
    token = line.substr(first, blank - first);
    line.erase(0, blank);
  }
}

// Short texts are edited in a stack buffer, longer ones in a heap copy. Only the first D or d
// becomes E, so "1,25D+02" is read as 1.25E+02, 125.
double PointToFloatingpoint(std::string_view text) {
  const std::string_view trimmed = TrimView(text);
  char buffer[64];
  std::string copy;
  char* t = buffer;
  if (trimmed.size() < sizeof buffer) {
    std::copy(trimmed.begin(), trimmed.end(), buffer);
  } else {
    copy.assign(trimmed);
    t = copy.data();
  }
  const std::span<char> chars(t, trimmed.size());
  std::replace(chars.begin(), chars.end(), ',', '.');
  const auto exponent =
      std::find_if(chars.begin(), chars.end(), [](char c) { return c == 'D' || c == 'd'; });
  if (exponent != chars.end()) *exponent = 'E';
  return common::StrToFloat(std::string_view(t, trimmed.size()));
}

std::int32_t ParseInt(std::string_view text) { return common::StrToInt(TrimView(text)); }

// Columns are 1-based and inclusive, and a range past the line end is cut to it: for "abc", 2 … 10
// gives "bc". A start beyond the line gives an empty view.
std::string_view Columns(std::string_view line, std::size_t first, std::size_t last) {
  if (first == 0 || first > line.size() || last < first) return {};
  return TrimView(line.substr(first - 1, last - first + 1));
}

// The index is zero-based: width 10, index 1 covers columns 11 … 20.
std::string_view Field(std::string_view line, std::size_t index, std::size_t width) {
  return Columns(line, index * width + 1, (index + 1) * width);
}

// Tokens are used when their count matches the number of widths. Otherwise the line is cut at the
// widths, which separates fields that touch, such as two 13-column numbers with no blank between.
std::vector<std::string> ReadFields(std::string_view line, const std::vector<std::size_t>& widths) {
  std::vector<std::string> tokens;
  tokens.reserve(widths.size());
  std::size_t pos = 0;
  while ((pos = line.find_first_not_of(" \t", pos)) != std::string_view::npos) {
    const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    tokens.emplace_back(line.substr(pos, end - pos));
    std::replace(tokens.back().begin(), tokens.back().end(), ',', '.');
    pos = end;
  }
  if (tokens.size() == widths.size()) return tokens;
  std::vector<std::string> fields;
  std::size_t column = 1;
  for (const std::size_t width : widths) {
    fields.emplace_back(Columns(line, column, column + width - 1));
    column += width;
  }
  return fields;
}

// Trailing blanks are dropped, and the line is cut into ceil(length / width) fields. An empty
// field or one with an inner blank means the columns do not fit, and the line is re-read as
// tokens. With width 10, "         1         2" gives "1", "2", while "1 2 3" gives "1", "2", "3"
// through tokens.
std::vector<std::string> SplitColumns(std::string_view line, std::size_t width) {
  const auto end = line.find_last_not_of(" \t");
  const std::string_view body = end == std::string_view::npos ? "" : line.substr(0, end + 1);
  const std::size_t count = (body.size() + width - 1) / width;
  std::vector<std::string> fields;
  bool columned = true;
  for (std::size_t i = 0; i < count && columned; ++i) {
    const std::string_view field = Field(body, i, width);
    columned = !field.empty() && field.find_first_of(" \t") == std::string_view::npos;
    fields.emplace_back(field);
  }
  if (columned) return fields;
  fields.clear();
  std::string rest(body), token;
  for (ReadParam(rest, token); !token.empty(); ReadParam(rest, token)) fields.push_back(token);
  return fields;
}

std::vector<double> ReadNumbers(std::string_view line, std::size_t count, std::size_t width) {
  std::vector<double> values;
  for (const std::string& field : ReadFields(line, std::vector<std::size_t>(count, width))) {
    values.push_back(PointToFloatingpoint(field));
  }
  return values;
}

void AppendExponent6(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += common::FormatExponent(value, 6, 2);
    return;
  }
  if (value == 0) {
    out += "0.00000E+00";
    return;
  }
  // Same two-step rounding as FormatExponent: 15 significant digits first, then half away
  // from zero at the sixth digit.
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                               std::chars_format::scientific, common::kFullPrecision - 1);
  char digits[7];
  digits[0] = buf[0];
  std::copy(buf + 2, buf + 8, digits + 1);  // digits 2 … 7
  const char* e = std::find(buf, r.ptr, 'e');
  int exponent = 0;
  // from_chars takes no leading '+', so it is skipped.
  std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exponent);
  if (digits[6] >= '5') {
    int i = 6;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits[0] = '1';
      ++exponent;
    } else {
      ++digits[i - 1];
    }
  }
  char text[24];
  char* p = text;
  if (std::signbit(value)) *p++ = '-';
  *p++ = digits[0];
  *p++ = '.';
  p = std::copy(digits + 1, digits + 6, p);
  *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *p++ = '0';
  p = std::to_chars(p, text + sizeof text, magnitude).ptr;
  out.append(text, p);
}

std::string RightAlign(std::string_view text, std::size_t width) {
  // Text at or over the width is returned whole, not cut: "42" at width 5 gives "   42".
  if (text.size() >= width) return std::string(text);
  return std::string(width - text.size(), ' ') + std::string(text);
}

std::string RightAlign(std::int64_t value, std::size_t width) {
  return RightAlign(std::to_string(value), width);
}

// Cuts or pads on the right to exactly `width`: at width 4, "abcdef" gives "abcd" and "ab" gives
// "ab  ".
std::string GetFixedString(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(width, text.size())));
  s.resize(width, ' ');
  return s;
}

}  // namespace geometry
