/*
 * Parses a text link map into three tables and answers look-ups by map address: units with their
 * code ranges, procedures by address, and line numbers per unit. Parse splits the input into CR LF
 * lines and hands each one to ParseLine. ParseLine first tries ParseHeading, which switches
 * `section_` when the line, with spaces removed, begins with a known heading. Other lines are data
 * lines, parsed by whichever section is current. Units and procedures are kept only for segment 1.
 * The procedure look-up takes the last record at or below the address, so it finds the nearest
 * preceding procedure when records are listed in ascending order.
 */
#include "link_map.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <sstream>

#include "common/text.hpp"

namespace crashlog {
namespace {

// Only ' ' is removed, not tabs. For example, "Address  Publics by Name" becomes
// "AddressPublicsbyName".
std::string StripSpaces(std::string_view line) {
  std::string stripped;
  stripped.reserve(line.size());
  std::copy_if(line.begin(), line.end(), std::back_inserter(stripped),
               [](char c) { return c != ' '; });
  return stripped;
}

std::string_view Trim(std::string_view s) { return common::Trim(s, " \t"); }

// Exactly eight hexadecimal digits at `pos`.
std::optional<MapAddress> Hex8At(std::string_view s, std::size_t pos) {
  // Testing pos against the size first keeps size - pos from wrapping. For "0001:00000040" at pos
  // 5, the result is 0x40.
  if (pos > s.size() || s.size() - pos < 8) return std::nullopt;
  std::uint32_t value = 0;
  const char* first = s.data() + pos;
  const auto [end, ec] = std::from_chars(first, first + 8, value, 16);
  // The end check rejects fewer than eight digits: for "0000004 " parsing stops after seven digits
  // and the field is refused.
  if (ec != std::errc() || end != first + 8) return std::nullopt;
  return value;
}

// The segment number in front of the first ':' of a data line.
std::optional<int> SegmentOf(std::string_view line, std::size_t colon) {
  const std::string_view digits = Trim(line.substr(0, colon));
  int segment = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), segment);
  // Trailing characters, as in "01a", also reject the segment.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return segment;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

void LinkMap::Parse(std::istream& text) {
  std::array<char, kChunkSize> chunk{};
  std::string pending;
  // Each round appends the bytes actually read (gcount, short on the last chunk) and parses only
  // complete lines. The unfinished tail stays in `pending`, so a CR LF split across two chunks is
  // still found. Lines ended only by LF are not split.
  while (text) {
    text.read(chunk.data(), chunk.size());
    pending.append(chunk.data(), static_cast<std::size_t>(text.gcount()));
    std::size_t begin = 0;
    for (std::size_t eol; (eol = pending.find("\r\n", begin)) != std::string::npos;
         begin = eol + 2) {
      ParseLine(std::string_view(pending).substr(begin, eol - begin));
    }
    pending.erase(0, begin);
  }
  // The last line may lack a CR LF.
  if (!pending.empty()) ParseLine(pending);
}

void LinkMap::Parse(std::string_view text) {
  std::istringstream stream{std::string(text)};
  Parse(stream);
}

// This resets the section and current unit as well as the tables.
void LinkMap::Clear() { *this = LinkMap(); }

bool LinkMap::Loaded() const { return !units_.empty() && !procs_.empty() && !lines_.empty(); }

void LinkMap::ParseLine(std::string_view line) {
  if (ParseHeading(line)) return;
  // Headings are tried first, so a heading that begins with a space still switches the section.
  // After that, only lines beginning with a space and holding a colon are treated as data.
  if (line.empty() || line.front() != ' ' || line.find(':') == std::string_view::npos) return;
  // Lines in the segment, by-name and resource sections are ignored.
  switch (section_) {
    case Section::kDetailed:
      ParseUnit(line);
      break;
    case Section::kByValue:
      ParseProc(line);
      break;
    case Section::kLines:
      ParseLineNumbers(line);
      break;
    default:
      break;
  }
}

bool LinkMap::ParseHeading(std::string_view line) {
  // The first heading whose text is a prefix of the stripped line wins.
  static constexpr std::array<std::pair<std::string_view, Section>, 6> kHeadings{{
      {"StartLengthNameClass", Section::kSegments},
      {"Detailedmapofsegments", Section::kDetailed},
      {"AddressPublicsbyName", Section::kByName},
      {"AddressPublicsbyValue", Section::kByValue},
      {"Linenumbersfor", Section::kLines},
      {"Boundresourcefiles", Section::kResources},
  }};
  const std::string stripped = StripSpaces(line);
  for (const auto& [prefix, section] : kHeadings) {
    if (!StartsWith(stripped, prefix)) continue;
    section_ = section;
    // The line-number heading names its unit. "Line numbers for Foo(foo.pas) segment .text"
    // becomes "LinenumbersforFoo(foo.pas)segment.text", and the unit becomes "Foo". Spaces inside
    // the name are lost.
    if (section == Section::kLines) {
      const std::string_view rest = std::string_view(stripped).substr(prefix.size());
      current_unit_ = std::string(rest.substr(0, rest.find('(')));
    }
    return true;
  }
  return false;
}

// " 0001:00000000 00000123 C=CODE S=.text G=(none) M=unit ALIGN=16"
void LinkMap::ParseUnit(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (SegmentOf(line, colon) != 1) return;
  const auto start = Hex8At(line, colon + 1);
  // The length follows the start after its eight digits and one space. Start 0x100 with length
  // 0x23 gives the range 0x100 to 0x123.
  const auto length = Hex8At(line, colon + 10);
  const std::size_t name_pos = line.find("M=");
  if (!start || !length || name_pos == std::string_view::npos) return;
  const std::string_view name = line.substr(name_pos + 2);
  units_.push_back({std::string(name.substr(0, name.find(' '))), *start, *start + *length});
}

// " 0001:00000040       name of the procedure"
void LinkMap::ParseProc(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (SegmentOf(line, colon) != 1) return;
  const auto address = Hex8At(line, colon + 1);
  if (!address) return;
  // The name begins after the eight address digits and is trimmed of spaces and tabs.
  procs_.push_back({*address, std::string(Trim(line.substr(colon + 9)))});
}

// "    12 0001:00000000    13 0001:00000010"
void LinkMap::ParseLineNumbers(std::string_view line) {
  // operator[] creates the unit's entry even if the line yields no record.
  std::vector<std::size_t>& unit_lines = lines_by_unit_[current_unit_];
  for (std::string_view rest = Trim(line); !rest.empty(); rest = Trim(rest)) {
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return;
    const std::string_view number = rest.substr(0, space);
    // Each pair is "number 0001:address". The 5 skips the four-digit segment and its colon, and
    // the segment itself is not checked.
    const auto address = Hex8At(rest, space + 1 + 5);
    if (!address) return;
    unit_lines.push_back(lines_.size());
    lines_.push_back({current_unit_, std::string(number), *address});
    // This drops the number, its space, the segment prefix and the address; Trim at the loop's
    // step then drops the spaces before the next pair.
    rest.remove_prefix(space + 1 + 5 + 8);
  }
}

std::string LinkMap::GetModuleNameFromAddress(MapAddress m) const {
  // The search runs from the back, so the last unit listed that covers the address wins, and an
  // address equal to start plus length still matches.
  const auto it = std::find_if(units_.rbegin(), units_.rend(), [m](const UnitRecord& unit) {
    return unit.start <= m && m <= unit.end;
  });
  return it == units_.rend() ? std::string() : it->name;
}

std::string LinkMap::GetProcNameFromAddress(MapAddress m) const {
  const auto it = std::find_if(procs_.rbegin(), procs_.rend(),
                               [m](const ProcRecord& proc) { return proc.address <= m; });
  return it == procs_.rend() ? std::string() : it->name;
}

std::string LinkMap::GetLineNumberFromAddress(MapAddress m) const {
  const auto unit_lines = lines_by_unit_.find(GetModuleNameFromAddress(m));
  if (unit_lines == lines_by_unit_.end()) return {};
  const LineRecord* before = nullptr;
  for (const std::size_t index : unit_lines->second) {
    const LineRecord& record = lines_[index];
    if (record.address >= m) return before ? before->line : std::string();
    before = &record;
  }
  return {};
}

}  // namespace crashlog
