/*
 * Writes a Setup as text made of [section] headers and "name = value" lines, and reads it back
 * with strict checks. FormatSetup emits the sections in a fixed order. ParseSetup splits the text
 * into sections with Parser, then hands each section to a Read function. That function registers
 * one handler per allowed name in a SectionReader, runs it and range-checks the results. Every
 * error throws host::HostError naming the origin and the line; SaveSetupFile and LoadSetupFile
 * wrap this around a file, saving through a temporary file that is renamed over the target.
 */
#include "simhost/setup_file.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "host/host_error.hpp"
#include "simhost/analog_output_module.hpp"
#include "simhost/mode_filter.hpp"
#include "simhost/module_bus.hpp"
#include "simhost/point_label.hpp"
#include "simhost/source_definition.hpp"

namespace simhost {
namespace {

// Wraps s in double quotes and escapes quote, backslash, LF and CR, so a value stays on one line
// and ToText reads back the same text. All other bytes pass through unchanged.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Shortest text that reads back as the same double.
std::string Number(double v) {
  char buffer[32];
  // 32 characters hold the shortest form of any double, and to_chars ignores the locale, so the
  // decimal point is always a dot.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// Two numbers on one line, in the form ToNumbers reads with n = 2.
std::string Pair(double a, double b) { return Number(a) + " " + Number(b); }

// A byte array as "0A1B…" in quotes, a null blob as the bare word null.
std::string Blob(const host::SetupBlob& blob) {
  // ToBlob maps this bare word back to SetupBlob::Null(), so null and non-null blobs keep their
  // difference.
  if (blob.IsNull()) return "null";
  static const char* digits = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::uint8_t b : blob.Bytes()) {
    // High nibble first, in upper-case digits: byte 0x3F gives "3F".
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out + "\"";
}

// Strips spaces and tabs only; an all-blank line becomes empty.
std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// One "name = value" line with its line number.
struct Entry {
  std::string value;
  // 1-based line in the source text, used in error messages.
  int line = 0;
};

// One [name] block: its trimmed name, its header line and its entries by name. A name may appear
// only once per section, but a section name may repeat, so each [channel] is its own Section.
struct Section {
  std::string name;
  int line = 0;
  std::map<std::string, Entry> entries;
};

// Splits the text and converts entry values. Each failure goes through Fail, which throws, so
// callers never get a half-converted value.
class Parser {
 public:
  explicit Parser(std::string origin) : origin_(std::move(origin)) {}

  // Each parse error aborts the whole parse with this message format.
  [[noreturn]] void Fail(int line, const std::string& what) const {
    throw host::HostError("Setup file '" + origin_ + "' line " + std::to_string(line) + ": " +
                          what);
  }

  std::vector<Section> Split(const std::string& text) {
    std::vector<Section> sections;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    // Lines are counted from 1, including blank and comment lines, so reported lines match the
    // file. A trailing CR is dropped so that CRLF files read like LF files.
    while (std::getline(in, raw)) {
      ++line;
      if (!raw.empty() && raw.back() == '\r') raw.pop_back();
      const std::string s = Trim(raw);
      // A comment must start the line (after blanks); a '#' later in a value is part of that
      // value.
      if (s.empty() || s[0] == '#') continue;
      if (s.front() == '[') {
        if (s.back() != ']') Fail(line, "section header without ']'");
        sections.push_back({Trim(s.substr(1, s.size() - 2)), line, {}});
        continue;
      }
      const auto eq = s.find('=');
      if (eq == std::string::npos) Fail(line, "expected 'name = value'");
      if (sections.empty()) Fail(line, "value outside a section");
      const std::string name = Trim(s.substr(0, eq));
      // emplace returns false for a name already present in this section, which is an error rather
      // than a silent overwrite.
      if (!sections.back().entries.emplace(name, Entry{Trim(s.substr(eq + 1)), line}).second) {
        Fail(line, "'" + name + "' given twice");
      }
    }
    return sections;
  }

  // The whole value must be one finite number. "1.5x" stops with used = 3 of 4 and fails, "1e400"
  // throws out_of_range and fails, and "inf" parses but is rejected by isfinite.
  double ToNumber(const Entry& e, const std::string& name) const {
    std::size_t used = 0;
    double v = 0;
    try {
      v = std::stod(e.value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != e.value.size() || !std::isfinite(v)) {
      Fail(e.line, "'" + name + "' needs a number, not '" + e.value + "'");
    }
    return v;
  }

  // Splits on whitespace; each word must pass ToNumber and the count must be exactly n, so "1 2 3"
  // fails where a pair is needed.
  std::vector<double> ToNumbers(const Entry& e, const std::string& name, std::size_t n) const {
    std::istringstream in(e.value);
    std::vector<double> out;
    std::string word;
    while (in >> word) out.push_back(ToNumber(Entry{word, e.line}, name));
    if (out.size() != n) Fail(e.line, "'" + name + "' needs " + std::to_string(n) + " numbers");
    return out;
  }

  // The value must begin and end with a quote; a lone quote character fails the size check.
  std::string ToText(const Entry& e, const std::string& name) const {
    const std::string& v = e.value;
    if (v.size() < 2 || v.front() != '"' || v.back() != '"') {
      Fail(e.line, "'" + name + "' needs a quoted text");
    }
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
      if (v[i] != '\\') {
        out += v[i];
        continue;
      }
      // The escaped character must lie before the closing quote. A value like "a\" (the last quote
      // escaped) therefore fails rather than reading past the text.
      if (++i + 1 >= v.size()) Fail(e.line, "text of '" + name + "' ends in an escape");
      switch (v[i]) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        default:
          Fail(e.line, "unknown escape in '" + name + "'");
      }
    }
    return out;
  }

  // The bare word null gives a null blob. Anything else must be quoted hex of even length, in
  // upper or lower case.
  host::SetupBlob ToBlob(const Entry& e, const std::string& name) const {
    if (e.value == "null") return host::SetupBlob::Null();
    const std::string hex = ToText(e, name);
    if (hex.size() % 2 != 0) Fail(e.line, "'" + name + "' needs an even number of hex digits");
    host::ByteArray bytes(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); ++i) {
      const char c = hex[i];
      int v = -1;
      if (c >= '0' && c <= '9') v = c - '0';
      if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      if (v < 0) Fail(e.line, "'" + name + "' holds a character that is no hex digit");
      // Two digits fold into one byte, high digit first: starting from 0, "3F" gives 3, then 3 <<
      // 4 | 15 = 63.
      bytes[i / 2] = static_cast<std::uint8_t>(bytes[i / 2] << 4 | v);
    }
    return host::SetupBlob(std::move(bytes));
  }

  // Errors from Guid::Parse go back out through Fail so they carry the file and the line.
  host::Guid ToGuid(const Entry& e, const std::string& name) const {
    try {
      return host::Guid::Parse(ToText(e, name));
    } catch (const host::HostError& error) {
      Fail(e.line, "'" + name + "': " + error.what());
    }
  }

 private:
  std::string origin_;
};

// Reads the entries of one section through a table of handlers; unknown names are errors.
class SectionReader {
 public:
  // Holds references to the parser and the section, so it must not outlive either. Each handler
  // also captures its target by reference, so Run must be called while those targets still exist.
  SectionReader(const Parser& parser, const Section& section) : p_(parser), s_(section) {}

  // Registering a name again replaces its earlier handler.
  void Number(const std::string& name, double& target) {
    handlers_[name] = [this, name, &target](const Entry& e) { target = p_.ToNumber(e, name); };
  }
  void Int(const std::string& name, std::int32_t& target) {
    handlers_[name] = [this, name, &target](const Entry& e) {
      const double v = p_.ToNumber(e, name);
      // Accepts only whole values within ±2147483647: 3.5 and 3e9 fail, while 3.0 reads as 3.
      if (v != std::floor(v) || std::abs(v) > 2147483647.0)
        p_.Fail(e.line, "'" + name + "' needs an integer");
      target = static_cast<std::int32_t>(v);
    };
  }
  void Pair(const std::string& name, double& a, double& b) {
    handlers_[name] = [this, name, &a, &b](const Entry& e) {
      auto v = p_.ToNumbers(e, name, 2);
      a = v[0];
      b = v[1];
    };
  }
  void Text(const std::string& name, std::string& target) {
    handlers_[name] = [this, name, &target](const Entry& e) { target = p_.ToText(e, name); };
  }
  void Custom(const std::string& name, std::function<void(const Entry&)> f) {
    handlers_[name] = std::move(f);
  }
  void Require(const std::string& name) { required_.insert(name); }

  // Entries run in the order of their names, not their order in the file, so no handler may rely
  // on another having run. An unknown name fails at its own line. Required names are checked only
  // after all entries are handled, and a missing one fails at the section header.
  void Run() {
    for (const auto& [name, entry] : s_.entries) {
      auto it = handlers_.find(name);
      if (it == handlers_.end())
        p_.Fail(entry.line, "unknown name '" + name + "' in [" + s_.name + "]");
      it->second(entry);
    }
    for (const auto& name : required_) {
      if (!s_.entries.count(name)) p_.Fail(s_.line, "[" + s_.name + "] lacks '" + name + "'");
    }
  }

 private:
  const Parser& p_;
  const Section& s_;
  std::map<std::string, std::function<void(const Entry&)>> handlers_;
  std::set<std::string> required_;
};

// Limits of the lab's models: far beyond any real test, near enough that no value can make the
// simulation schedule without end or overflow a sample.
constexpr double kMaxLabSeconds = 86400;  // first hit and hit interval: one day
constexpr double kMaxForce = 1e6;         // N
constexpr double kMaxModeHz = 1e6;
constexpr double kMaxShape = 1e6;
// Count of [mode] sections that ParseSetup accepts.
constexpr std::size_t kMaxModes = 256;
constexpr double kMaxRpm = 1e6;
constexpr double kMaxLevel = 1e6;  // response noise (m/s²), rotor levels (µm, µm/g, g)

// Fails at the entry's line (the section's when the entry is absent) unless lo <= v <= hi.
void CheckRange(const Parser& p, const Section& s, const std::string& name, double v, double lo,
                double hi) {
  // NaN compares false both ways and so fails. When the entry is absent, the section's line is
  // reported; this happens when a default is out of range.
  if (v >= lo && v <= hi) return;
  const auto it = s.entries.find(name);
  p.Fail(it == s.entries.end() ? s.line : it->second.line,
         "'" + name + "' must be in " + Number(lo) + " .. " + Number(hi) + ", not " + Number(v));
}

// Reads [modal]. Every name is optional and keeps the value m already had, so the fresh LabConfig
// in ParseSetup supplies the missing ones.
void ReadModal(const Parser& p, const Section& s, ModalConfig& m) {
  SectionReader r(p, s);
  r.Text("excitation", m.excitation);
  r.Number("force_noise", m.forceNoise);
  r.Number("response_noise", m.responseNoise);
  r.Number("hammer_width_ms", m.hammer.widthMs);
  r.Number("hammer_height", m.hammer.height);
  r.Number("hammer_height_spread", m.hammer.heightSpread);
  r.Number("hammer_interval_s", m.hammer.intervalS);
  r.Number("hammer_jitter", m.hammer.jitter);
  r.Number("hammer_first_hit_s", m.hammer.firstHitS);
  r.Number("hammer_double_hit_probability", m.hammer.doubleHitProbability);
  r.Number("shaker_rms", m.shaker.rms);
  r.Number("shaker_band_hz", m.shaker.bandHz);
  r.Run();
  // Checked after Run because excitation may be absent and then keeps its default.
  if (m.excitation != "hammer" && m.excitation != "shaker") {
    p.Fail(s.line, "excitation must be \"hammer\" or \"shaker\"");
  }
  const HammerConfig& h = m.hammer;
  // Hits are scheduled from the first hit on: a first hit far in the past would schedule
  // hits for ever, a pulse wider than the interval is no longer one hit.
  CheckRange(p, s, "hammer_first_hit_s", h.firstHitS, 0, kMaxLabSeconds);
  CheckRange(p, s, "hammer_width_ms", h.widthMs, 0.01, 1000);
  // The interval's lower bound is the pulse width in seconds: a 5 ms width needs hammer_interval_s
  // >= 0.005.
  CheckRange(p, s, "hammer_interval_s", h.intervalS, h.widthMs / 1000, kMaxLabSeconds);
  CheckRange(p, s, "hammer_height", h.height, 0, kMaxForce);
  CheckRange(p, s, "force_noise", m.forceNoise, 0, kMaxForce);
  CheckRange(p, s, "response_noise", m.responseNoise, 0, kMaxLevel);
  CheckRange(p, s, "shaker_rms", m.shaker.rms, 0, kMaxForce);
  CheckRange(p, s, "shaker_band_hz", m.shaker.bandHz, 0, kMaxModeHz);
  // Covers the bounds CheckRange does not: jitter and height spread must lie in [0, 1) and
  // double-hit probability in [0, 1]. Width and interval must also be strictly positive.
  if (h.widthMs <= 0 || h.intervalS <= 0 || h.jitter < 0 || h.jitter >= 1 || h.heightSpread < 0 ||
      h.heightSpread >= 1 || h.doubleHitProbability < 0 || h.doubleHitProbability > 1 ||
      m.forceNoise < 0 || m.responseNoise < 0 || m.shaker.rms < 0 || m.shaker.bandHz < 0) {
    p.Fail(s.line, "[modal] has a value out of its range");
  }
}

// Reads one [mode]: frequency and damping are required, shape is optional.
void ReadMode(const Parser& p, const Section& s, ModeConfig& mode) {
  SectionReader r(p, s);
  r.Number("frequency", mode.frequency);
  r.Number("damping", mode.damping);
  r.Custom("shape", [&](const Entry& e) {
    std::istringstream in(e.value);
    std::string word;
    while (in >> word) {
      const auto colon = word.find(':');
      const std::string dof = word.substr(0, colon);
      // A degree of freedom is one or more digits followed by X, Y or Z. 3Z and 12Y pass; Z fails
      // the length check, and 3ZZ fails because its first non-digit is not its last character.
      if (colon == std::string::npos || dof.size() < 2 || dof.back() < 'X' || dof.back() > 'Z' ||
          dof.find_first_not_of("0123456789") != dof.size() - 1) {
        p.Fail(e.line, "shape entries look like 3Z:0.25, not '" + word + "'");
      }
      // A degree of freedom given twice keeps its last coefficient.
      mode.shape[dof] = p.ToNumber(Entry{word.substr(colon + 1), e.line}, "shape");
    }
  });
  r.Require("frequency");
  r.Require("damping");
  r.Run();
  // Written with ! so that NaN also fails; CheckRange then adds the upper bound for frequency.
  if (!(mode.frequency > 0) || !(mode.damping > 0 && mode.damping < 1)) {
    p.Fail(s.line, "a mode needs frequency > 0 and 0 < damping < 1");
  }
  CheckRange(p, s, "frequency", mode.frequency, 0, kMaxModeHz);
  for (const auto& [dof, value] : mode.shape) {
    if (std::abs(value) > kMaxShape) {
      p.Fail(s.entries.at("shape").line, "shape coefficient " + dof + " must be within ±" +
                                             Number(kMaxShape));
    }
  }
}

// Reads [rotor]. For each plane i (1, 2) it takes an amplitude/phase pair for unbalance_i and
// mass_i, plus influence_ij for j = 1, 2.
void ReadRotor(const Parser& p, const Section& s, RotorConfig& rc) {
  SectionReader r(p, s);
  r.Number("rpm", rc.rpm);
  r.Number("speed_noise", rc.speedNoise);
  r.Number("vibration_noise", rc.vibrationNoise);
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i + 1);
    r.Pair("unbalance_" + n, rc.unbalanceAmplitude[i], rc.unbalancePhase[i]);
    r.Pair("mass_" + n, rc.massGrams[i], rc.massAngle[i]);
    for (int j = 0; j < 2; ++j) {
      r.Pair("influence_" + n + std::to_string(j + 1), rc.influenceAmplitude[i][j],
             rc.influencePhase[i][j]);
    }
  }
  r.Run();
  if (rc.rpm < 0 || rc.speedNoise < 0 || rc.vibrationNoise < 0 || rc.massGrams[0] < 0 ||
      rc.massGrams[1] < 0) {
    p.Fail(s.line, "[rotor] has a value out of its range");
  }
  CheckRange(p, s, "rpm", rc.rpm, 0, kMaxRpm);
  CheckRange(p, s, "speed_noise", rc.speedNoise, 0, kMaxRpm);
  CheckRange(p, s, "vibration_noise", rc.vibrationNoise, 0, kMaxLevel);
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i + 1);
    // Amplitudes are limited by magnitude only, so a negative amplitude passes. Phases and mass
    // angles are not range-checked.
    CheckRange(p, s, "unbalance_" + n, std::abs(rc.unbalanceAmplitude[i]), 0, kMaxLevel);
    CheckRange(p, s, "mass_" + n, rc.massGrams[i], 0, kMaxLevel);
    for (int j = 0; j < 2; ++j) {
      CheckRange(p, s, "influence_" + n + std::to_string(j + 1),
                 std::abs(rc.influenceAmplitude[i][j]), 0, kMaxLevel);
    }
  }
}

// Reads one [channel]: key and name are required, and every other property keeps the default of
// the ChannelProperties passed in.
void ReadChannel(const Parser& p, const Section& s, ChannelProperties& c) {
  SectionReader r(p, s);
  // ChannelProperties holds the display limits as floats, so they are read as doubles for Pair and
  // narrowed after Run.
  double display[2] = {c.displayMin, c.displayMax};
  double used = 0;
  r.Custom("key", [&](const Entry& e) {
    try {
      c.key = host::ChannelKey::FromHex(p.ToText(e, "key"));
    } catch (const host::HostError& error) {
      p.Fail(e.line, error.what());
    }
  });
  r.Text("name", c.name);
  r.Text("description", c.description);
  r.Text("unit", c.unit);
  r.Text("note", c.note);
  r.Text("comment", c.comment);
  r.Number("used", used);
  r.Pair("range", c.rangeMin, c.rangeMax);
  r.Pair("display", display[0], display[1]);
  r.Number("scale", c.scale);
  r.Number("offset", c.offset);
  r.Int("color", c.color);
  r.Int("type", c.typeCode);
  r.Text("source", c.source);
  r.Text("point", c.point);
  r.Require("key");
  r.Require("name");
  r.Run();
  // used is read as a number, and then only exactly 0 or 1 is accepted.
  if (used != 0 && used != 1) p.Fail(s.line, "'used' must be 0 or 1");
  c.used = used == 1;
  c.displayMin = static_cast<float>(display[0]);
  c.displayMax = static_cast<float>(display[1]);
  if (!c.key.IsAssigned()) p.Fail(s.line, "channel key must not be negative");
  if (!(c.rangeMin < c.rangeMax)) p.Fail(s.line, "range needs minimum < maximum");
  // The source is parsed here only as a check that throws for a bad specification; its result is
  // not kept.
  try {
    ParseSourceSpec(c.source);
  } catch (const host::HostError& error) {
    p.Fail(s.line, error.what());
  }
  if (!c.point.empty() && !ParsePointLabel(c.point)) {
    p.Fail(s.line, "point must look like 3Z+, not '" + c.point + "'");
  }
}

// enabled defaults to 1, so a [plugin] without it counts as enabled.
void ReadPlugin(const Parser& p, const Section& s, PluginPart& part) {
  SectionReader r(p, s);
  double enabled = 1;
  r.Custom("class", [&](const Entry& e) { part.classId = p.ToGuid(e, "class"); });
  r.Number("enabled", enabled);
  r.Custom("blob", [&](const Entry& e) { part.blob = p.ToBlob(e, "blob"); });
  r.Require("class");
  r.Require("blob");
  r.Run();
  if (enabled != 0 && enabled != 1) p.Fail(s.line, "'enabled' must be 0 or 1");
  part.enabled = enabled == 1;
}

// channels is one quoted text of hex keys separated by blanks, in assignment order. An empty text
// or a missing entry gives no channels.
void ReadDisplay(const Parser& p, const Section& s, DisplayPart& display) {
  SectionReader r(p, s);
  r.Custom("control", [&](const Entry& e) { display.control = p.ToGuid(e, "control"); });
  r.Custom("channels", [&](const Entry& e) {
    std::istringstream in(p.ToText(e, "channels"));
    std::string word;
    while (in >> word) {
      try {
        display.channels.push_back(host::ChannelKey::FromHex(word));
      } catch (const host::HostError& error) {
        p.Fail(e.line, error.what());
      }
    }
  });
  r.Custom("stream", [&](const Entry& e) { display.stream = p.ToBlob(e, "stream"); });
  r.Require("control");
  r.Require("stream");
  r.Run();
}

void ReadModuleBus(const Parser& p, const Section& s, ModuleBusConfig& bus) {
  SectionReader r(p, s);
  // positions is an int32 here and is checked against ModuleBus::kMaxPositions after Run.
  r.Int("positions", bus.positions);
  r.Require("positions");
  r.Run();
  if (bus.positions < 0 || bus.positions > ModuleBus::kMaxPositions)
    p.Fail(s.line, "positions must be 0 .. 255");
}

// The range of a module as its text ("4..20 mA"); its character code for any other text.
std::int16_t RangeCodeOfText(const Parser& p, const Entry& e, const std::string& text) {
  // Tries the three known codes and compares the text with the name RangeOfCode gives for each.
  // The value returned is the code character itself.
  for (const char code : {'0', '1', '2'}) {
    double low = 0, high = 0;
    const char* name = nullptr;
    RangeOfCode(code, low, high, &name);
    if (text == name) return code;
  }
  p.Fail(e.line, "range must be \"0..20 mA\", \"4..20 mA\" or \"0..10 V\", not \"" + text + "\"");
}

// Reads one [module]. kind passes through an int32 so that values beyond the int16 range get a
// clear message before narrowing.
void ReadModule(const Parser& p, const Section& s, FittedModule& m) {
  SectionReader r(p, s);
  std::int32_t kind = m.kind;
  bool safeGiven = false;
  bool rangeGiven = false;
  r.Int("position", m.position);
  r.Int("kind", kind);
  r.Custom("range", [&](const Entry& e) {
    m.rangeCode = RangeCodeOfText(p, e, p.ToText(e, "range"));
    rangeGiven = true;
  });
  r.Custom("safe", [&](const Entry& e) {
    m.safeValue = p.ToNumber(e, "safe");
    safeGiven = true;
  });
  r.Require("position");
  r.Run();
  if (kind < 0 || kind > 32767) p.Fail(s.line, "kind must be 0 .. 32767");
  m.kind = static_cast<std::int16_t>(kind);
  // Only analog output modules have an output range.
  if (m.kind != kModuleKindAnalogOutput && !rangeGiven) m.rangeCode = 0;
  double low = 0, high = 0;
  // Without safe, the safe value becomes the low end of the module's range, but only for a code
  // RangeOfCode recognizes.
  if (!safeGiven && RangeOfCode(m.rangeCode, low, high)) m.safeValue = low;
}

}  // namespace

// Writes the sections in a fixed order: [setup], [modal], one [mode] per mode, [rotor], then
// channels, plugins, displays and the module bus. Every number goes through Number, so ParseSetup
// reads back the same doubles.
std::string FormatSetup(const Setup& setup) {
  std::ostringstream out;
  const LabConfig& lab = setup.lab;
  const ModalConfig& m = lab.modal;
  // The written version is kSetupFileVersion. ParseSetup accepts only 1 and 2, and the clock,
  // plugin, display and bus entries need 2.
  out << "# Acquisition host setup\n[setup]\nversion = " << kSetupFileVersion << "\n";
  out << "sample_rate = " << Number(setup.sampleRate) << "\nseed = " << lab.seed << "\n";
  out << "clock = " << Quote(setup.hostClock ? "host" : "plugin") << "\n\n";
  out << "[modal]\nexcitation = " << Quote(m.excitation) << "\n";
  out << "force_noise = " << Number(m.forceNoise)
      << "\nresponse_noise = " << Number(m.responseNoise) << "\n";
  out << "hammer_width_ms = " << Number(m.hammer.widthMs)
      << "\nhammer_height = " << Number(m.hammer.height)
      << "\nhammer_height_spread = " << Number(m.hammer.heightSpread)
      << "\nhammer_interval_s = " << Number(m.hammer.intervalS)
      << "\nhammer_jitter = " << Number(m.hammer.jitter)
      << "\nhammer_first_hit_s = " << Number(m.hammer.firstHitS)
      << "\nhammer_double_hit_probability = " << Number(m.hammer.doubleHitProbability)
      << "\nshaker_rms = " << Number(m.shaker.rms)
      << "\nshaker_band_hz = " << Number(m.shaker.bandHz) << "\n\n";
  for (const auto& mode : m.modes) {
    out << "[mode]\nfrequency = " << Number(mode.frequency)
        << "\ndamping = " << Number(mode.damping) << "\nshape =";
    for (const auto& [dof, value] : mode.shape) out << ' ' << dof << ':' << Number(value);
    out << "\n\n";
  }
  const RotorConfig& rc = lab.rotor;
  out << "[rotor]\nrpm = " << Number(rc.rpm) << "\nspeed_noise = " << Number(rc.speedNoise)
      << "\nvibration_noise = " << Number(rc.vibrationNoise) << "\n";
  for (int i = 0; i < 2; ++i) {
    out << "unbalance_" << i + 1 << " = " << Pair(rc.unbalanceAmplitude[i], rc.unbalancePhase[i])
        << "\n";
    for (int j = 0; j < 2; ++j) {
      out << "influence_" << i + 1 << j + 1 << " = "
          << Pair(rc.influenceAmplitude[i][j], rc.influencePhase[i][j]) << "\n";
    }
    out << "mass_" << i + 1 << " = " << Pair(rc.massGrams[i], rc.massAngle[i]) << "\n";
  }
  for (const auto& c : setup.channels) {
    out << "\n[channel]\nkey = " << Quote(c.key.ToHex()) << "\nname = " << Quote(c.name)
        << "\ndescription = " << Quote(c.description) << "\nunit = " << Quote(c.unit)
        << "\nused = " << (c.used ? 1 : 0) << "\nrange = " << Pair(c.rangeMin, c.rangeMax)
        << "\ndisplay = " << Pair(c.displayMin, c.displayMax) << "\nscale = " << Number(c.scale)
        << "\noffset = " << Number(c.offset) << "\ncolor = " << c.color << "\ntype = " << c.typeCode
        << "\nsource = " << Quote(c.source) << "\npoint = " << Quote(c.point)
        << "\nnote = " << Quote(c.note) << "\ncomment = " << Quote(c.comment) << "\n";
  }
  for (const auto& part : setup.plugins) {
    out << "\n[plugin]\nclass = " << Quote(part.classId.ToString())
        << "\nenabled = " << (part.enabled ? 1 : 0) << "\nblob = " << Blob(part.blob) << "\n";
  }
  for (const auto& d : setup.displays) {
    std::string keys;
    for (const auto& key : d.channels) keys += (keys.empty() ? "" : " ") + key.ToHex();
    out << "\n[display]\ncontrol = " << Quote(d.control.ToString())
        << "\nchannels = " << Quote(keys) << "\nstream = " << Blob(d.stream) << "\n";
  }
  // The module bus only when the setup has one, so setups without it read as before.
  const ModuleBusConfig& bus = setup.moduleBus;
  if (bus.positions > 0 || !bus.modules.empty()) {
    out << "\n[module_bus]\npositions = " << bus.positions << "\n";
    for (const FittedModule& m : bus.modules) {
      double low = 0, high = 0;
      const char* range = nullptr;
      out << "\n[module]\nposition = " << m.position << "\nkind = " << m.kind << "\n";
      // range and safe are written only when RangeOfCode recognizes the code; otherwise ReadModule
      // applies its own defaults on reading.
      if (RangeOfCode(m.rangeCode, low, high, &range)) {
        out << "range = " << Quote(range) << "\nsafe = " << Number(m.safeValue) << "\n";
      }
    }
  }
  return out.str();
}

// Reads text into a Setup; origin names the source in error messages. [setup] must come first so
// its version is known before any section that depends on it. The other sections may come in any
// order, and the check across sections runs at the end.
Setup ParseSetup(const std::string& text, const std::string& origin) {
  Parser p(origin);
  const auto sections = p.Split(text);
  if (sections.empty() || sections[0].name != "setup") {
    p.Fail(sections.empty() ? 1 : sections[0].line, "the file must start with a [setup] section");
  }
  Setup setup;
  setup.lab = LabConfig{};
  bool rotorSeen = false;
  bool modalSeen = false;
  bool busSeen = false;
  // Line for bus errors found after all sections are read; it stays 1 when the file has no
  // [module_bus].
  int busLine = 1;
  int version = 0;
  for (const Section& s : sections) {
    if (s.name == "setup") {
      // A second [setup] is its own Section, so comparing addresses tells it apart from the first.
      if (&s != &sections[0]) p.Fail(s.line, "[setup] given twice");
      double versionNumber = 0;
      double seed = 1;
      std::string clock = "plugin";
      SectionReader r(p, s);
      r.Number("version", versionNumber);
      r.Text("clock", clock);
      r.Number("sample_rate", setup.sampleRate);
      r.Number("seed", seed);
      r.Require("version");
      r.Require("sample_rate");
      r.Run();
      if (versionNumber != 1 && versionNumber != 2)
        p.Fail(s.line, "setup version " + Number(versionNumber) + " is not supported");
      version = static_cast<int>(versionNumber);
      if (version < 2 && s.entries.count("clock")) p.Fail(s.line, "'clock' needs version 2");
      if (clock != "plugin" && clock != "host")
        p.Fail(s.line, "clock must be \"plugin\" or \"host\"");
      setup.hostClock = clock == "host";
      if (!(setup.sampleRate > 0 && setup.sampleRate <= 1e6))
        p.Fail(s.line, "sample rate must be in 0 .. 1e6");
      // The seed may go up to 2^53, the largest range in which a double holds every whole number,
      // so the cast to uint64 is exact.
      if (seed < 0 || seed != std::floor(seed) || seed > 9.007199254740992e15)
        p.Fail(s.line, "seed must be a whole number");
      setup.lab.seed = static_cast<std::uint64_t>(seed);
    } else if (s.name == "modal") {
      if (modalSeen) p.Fail(s.line, "[modal] given twice");
      modalSeen = true;
      ReadModal(p, s, setup.lab.modal);
    } else if (s.name == "mode") {
      // Checked before adding, so a setup holds at most kMaxModes modes and one more [mode] fails.
      if (setup.lab.modal.modes.size() == kMaxModes)
        p.Fail(s.line, "a setup holds at most " + std::to_string(kMaxModes) + " modes");
      // The mode is appended first and then filled in place. An error throws, so a half-read mode
      // is never returned.
      setup.lab.modal.modes.emplace_back();
      ReadMode(p, s, setup.lab.modal.modes.back());
    } else if (s.name == "rotor") {
      if (rotorSeen) p.Fail(s.line, "[rotor] given twice");
      rotorSeen = true;
      ReadRotor(p, s, setup.lab.rotor);
    } else if (s.name == "channel") {
      ChannelProperties c;
      ReadChannel(p, s, c);
      // Two channels with equal keys fail at the header of the second one.
      for (const auto& other : setup.channels) {
        if (other.key == c.key) p.Fail(s.line, "channel key used twice");
      }
      setup.channels.push_back(std::move(c));
    } else if ((s.name == "plugin" || s.name == "display" || s.name == "module_bus" ||
                s.name == "module") &&
               version < 2) {
      // Sections that need version 2 fail here for version 1, before their own branches can read
      // them.
      p.Fail(s.line, "[" + s.name + "] needs setup version 2");
    } else if (s.name == "plugin") {
      PluginPart part;
      ReadPlugin(p, s, part);
      // Plugin classes must be unique because FindPluginPart returns only the first match.
      if (FindPluginPart(setup, part.classId)) p.Fail(s.line, "plugin class given twice");
      setup.plugins.push_back(std::move(part));
    } else if (s.name == "display") {
      setup.displays.emplace_back();
      ReadDisplay(p, s, setup.displays.back());
    } else if (s.name == "module_bus") {
      if (busSeen) p.Fail(s.line, "[module_bus] given twice");
      busSeen = true;
      busLine = s.line;
      ReadModuleBus(p, s, setup.moduleBus);
    } else if (s.name == "module") {
      FittedModule m;
      ReadModule(p, s, m);
      setup.moduleBus.modules.push_back(m);
      try {
        // Checked against the positions once all sections are read; here against each other.
        ModuleBusConfig check{ModuleBus::kMaxPositions, setup.moduleBus.modules};
        ModuleBus::Validate(check);
      } catch (const host::HostError& error) {
        p.Fail(s.line, error.what());
      }
    } else {
      p.Fail(s.line, "unknown section [" + s.name + "]");
    }
  }
  if (!setup.moduleBus.modules.empty()) {
    try {
      ModuleBus::Validate(setup.moduleBus);
    } catch (const host::HostError& error) {
      p.Fail(busLine, std::string(error.what()) +
                          (busSeen ? "" : " (the setup has no [module_bus] section)"));
    }
  }
  return setup;
}

// Writes the whole text to path + ".tmp" and then renames it over path, so a failed write leaves
// any existing file untouched. The temporary file is removed after either kind of failure.
void SaveSetupFile(const std::string& path, const Setup& setup) {
  const std::string text = FormatSetup(setup);
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // flush makes write errors show in the stream state before it is tested.
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      throw host::HostError("Cannot write setup file '" + path + "'");
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::remove(temp.c_str());
    throw host::HostError("Cannot write setup file '" + path + "': " + ec.message());
  }
}

// Reads the file's bytes unchanged in binary mode and leaves CR handling to Split. The path serves
// as the origin in error messages.
Setup LoadSetupFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw host::HostError("Cannot open setup file '" + path + "'");
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSetup(text.str(), path);
}

}  // namespace simhost
