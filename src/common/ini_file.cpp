/*
 * Implements an ini file that is reread from disk on every call and rewritten whole on every
 * change, with no state cached between calls. Load splits the file into lines, the helpers find
 * the first matching section as a line range and the first matching key inside it, and writers
 * edit that line vector and hand it to Save. Names are compared through SameText; lines that are
 * neither headers nor key=value pairs, such as comments, pass through unchanged.
 */
#include "common/ini_file.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

#include "common/number_format.hpp"
#include "common/text.hpp"

namespace common {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string_view Trim(std::string_view text) { return common::Trim(text, " \t"); }

std::optional<std::string_view> SectionName(std::string_view line) {
  const std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const auto close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  // Text after the first ']' is ignored, so "[ Main ] ;note" names the section "Main".
  return Trim(t.substr(1, close - 1));
}

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

std::optional<KeyValue> ParseKeyValue(std::string_view line) {
  const std::string_view t = Trim(line);
  // A line starting with ';' is a comment even when it holds an '='.
  if (t.empty() || t.front() == ';') return std::nullopt;
  const auto eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
  return KeyValue{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

// Lines [begin, end) of the first section with that name; begin is the header line.
struct Range {
  std::size_t begin = kNone;
  std::size_t end = kNone;
  bool found() const { return begin != kNone; }
};

Range FindSection(const std::vector<std::string>& lines, std::string_view section) {
  Range r;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (!name) continue;
    if (r.found()) {
      r.end = i;
      return r;
    }
    if (SameText(*name, section)) r.begin = i;
  }
  if (r.found()) r.end = lines.size();
  return r;
}

std::size_t FindKey(const std::vector<std::string>& lines, Range r, std::string_view key) {
  if (!r.found()) return kNone;
  for (std::size_t i = r.begin + 1; i < r.end; ++i) {
    const auto kv = ParseKeyValue(lines[i]);
    if (kv && SameText(kv->key, key)) return i;
  }
  return kNone;
}

std::optional<std::string> Lookup(const std::vector<std::string>& lines, std::string_view section,
                                  std::string_view key) {
  const std::size_t i = FindKey(lines, FindSection(lines, section), key);
  if (i == kNone) return std::nullopt;
  return std::string(ParseKeyValue(lines[i])->value);
}

std::optional<std::int32_t> ParseIniInteger(std::string_view text) {
  text = Trim(text);
  std::string_view hex;
  // "0x1F" and "$1F" both give 31; hex is read as unsigned 32-bit and cast, so "0xFFFFFFFF" comes
  // back as -1. A bare "0x" or "$" falls through to StrToInt and fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) hex = text.substr(2);
  if (text.size() > 1 && text[0] == '$') hex = text.substr(1);
  if (hex.empty()) {
    try {
      // StrToInt's ConversionError becomes nullopt so the caller falls back to its default.
      return StrToInt(text);
    } catch (const ConversionError&) {
      return std::nullopt;
    }
  }
  std::uint32_t value = 0;
  const auto r = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  // Trailing characters such as "0x1G" make the whole value invalid instead of partly read.
  if (r.ec != std::errc() || r.ptr != hex.data() + hex.size()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != text.npos; }

void CheckNames(std::string_view section, std::string_view key) {
  // These rules keep a written name findable again: a ']' would end the header early, an '=' would
  // split the key, a leading ';' or '[' would turn the line into a comment or a header, and
  // surrounding blanks would be trimmed away on reading.
  if (section.empty() || HasLineBreak(section) || section.find(']') != section.npos ||
      Trim(section) != section) {
    throw std::invalid_argument("Invalid ini section name '" + std::string(section) + "'");
  }
  if (key.empty() || HasLineBreak(key) || key.find('=') != key.npos || Trim(key) != key ||
      key.front() == ';' || key.front() == '[') {
    throw std::invalid_argument("Invalid ini key name '" + std::string(key) + "'");
  }
}

// Position for a new key: behind the last non-blank line of the section.
std::size_t InsertPosition(const std::vector<std::string>& lines, Range r) {
  std::size_t pos = r.end;
  while (pos > r.begin + 1 && Trim(lines[pos - 1]).empty()) --pos;
  return pos;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::vector<std::string> IniFile::Load() const {
  std::vector<std::string> lines;
  const auto contents = ReadWholeFile(path_);
  if (!contents) return lines;
  std::string_view rest = *contents;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A CR before each LF is dropped, so CR LF and LF files give the same lines; a final line
    // without LF is kept, and a final LF adds no empty line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

void IniFile::Save(const std::vector<std::string>& lines) const {
  std::string contents;
  for (const auto& line : lines) contents += line + "\r\n";
  WriteFileAtomically(path_, contents);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  return Lookup(Load(), section, key).value_or(std::string(defaultValue));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t defaultValue) const {
  const auto text = Lookup(Load(), section, key);
  if (!text) return defaultValue;
  return ParseIniInteger(*text).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default becomes 1 or 0, so an unparsable value returns defaultValue unchanged.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

double IniFile::ReadFloat(std::string_view section, std::string_view key,
                          double defaultValue) const {
  const auto text = Lookup(Load(), section, key);
  if (!text) return defaultValue;
  try {
    return StrToFloatP(*text);
  } catch (const ConversionError&) {
    return defaultValue;
  }
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  CheckNames(section, key);
  if (HasLineBreak(value)) {
    throw std::invalid_argument("Ini value for '" + std::string(key) + "' holds a line break");
  }
  std::vector<std::string> lines = Load();
  Range r = FindSection(lines, section);
  if (!r.found()) {
    lines.push_back("[" + std::string(section) + "]");
    // A new section goes to the end of the file as an empty range just past its header.
    r = {lines.size() - 1, lines.size()};
  }
  const std::size_t i = FindKey(lines, r, key);
  if (i != kNone) {
    // The stored key's spelling is kept, so writing "NAME" over "Name=x" leaves "Name=y".
    lines[i] = std::string(ParseKeyValue(lines[i])->key) + "=" + std::string(value);
  } else {
    const auto at = static_cast<std::ptrdiff_t>(InsertPosition(lines, r));
    lines.insert(lines.begin() + at, std::string(key) + "=" + std::string(value));
  }
  Save(lines);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  WriteString(section, key, FormatGeneral(value));
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(Load(), section).found();
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  return Lookup(Load(), section, key).has_value();
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
  const std::vector<std::string> lines = Load();
  const Range r = FindSection(lines, section);
  std::vector<std::string> keys;
  if (!r.found()) return keys;
  for (std::size_t i = r.begin + 1; i < r.end; ++i) {
    if (const auto kv = ParseKeyValue(lines[i])) keys.emplace_back(kv->key);
  }
  return keys;
}

std::vector<std::string> IniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const auto& line : Load()) {
    const auto name = SectionName(line);
    if (!name) continue;
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& n) { return SameText(n, *name); });
    if (!known) names.emplace_back(*name);
  }
  return names;
}

void IniFile::EraseSection(std::string_view section) {
  std::vector<std::string> lines = Load();
  bool changed = false;
  // FindSection is rerun until it finds nothing, so every section of that name is removed, not
  // only the first; the file is rewritten only when something was removed.
  for (Range r = FindSection(lines, section); r.found(); r = FindSection(lines, section)) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(r.begin),
                lines.begin() + static_cast<std::ptrdiff_t>(r.end));
    changed = true;
  }
  if (changed) Save(lines);
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
  std::vector<std::string> lines = Load();
  const std::size_t i = FindKey(lines, FindSection(lines, section), key);
  if (i == kNone) return;
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
  Save(lines);
}

}  // namespace common
