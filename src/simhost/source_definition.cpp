/*
 * Parses and prints a channel's signal source spec against a fixed table of kinds, each listing
 * the parameter names it accepts. ParseSourceSpec matches the first word to a kind and reads each
 * further word as name=value. It then checks the cycle and ramp periods and the rotor plane.
 * ToString writes the kind name back, followed by the parameters.
 */
#include "simhost/source_definition.hpp"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

#include "host/host_error.hpp"

namespace simhost {
namespace {

struct KindInfo {
  SourceKind kind;
  const char* name;
  std::vector<std::string> parameters;
};

// Function-local static, built once on first use; parsing and printing both find kinds here by
// linear scan.
const std::vector<KindInfo>& Kinds() {
  static const std::vector<KindInfo> kinds = {
      {SourceKind::kNone, "none", {}},
      {SourceKind::kForce, "force", {}},
      {SourceKind::kAccel, "accel", {}},
      {SourceKind::kRotorSpeed, "rotor.speed", {}},
      {SourceKind::kRotorVibration, "rotor.vibration", {"plane"}},
      {SourceKind::kRotorAmplitude, "rotor.amplitude", {"plane"}},
      {SourceKind::kRotorPhase, "rotor.phase", {"plane"}},
      {SourceKind::kSine, "sine", {"frequency", "amplitude", "phase", "offset"}},
      {SourceKind::kNoise, "noise", {"rms", "offset"}},
      {SourceKind::kRamp, "ramp", {"step", "period", "offset"}},
      {SourceKind::kCycle, "cycle", {"period", "step", "offset"}},
  };
  return kinds;
}

}  // namespace

// An absent parameter takes the caller's fallback, so defaults are chosen at each use rather than
// stored in the spec.
double SourceSpec::Get(const std::string& name, double fallback) const {
  auto it = parameters.find(name);
  return it == parameters.end() ? fallback : it->second;
}

std::string SourceSpec::ToString() const {
  std::ostringstream out;
  for (const auto& info : Kinds()) {
    if (info.kind == kind) out << info.name;
  }
  // Parameters come out in the map's alphabetical order, so "sine frequency=50 amplitude=2" prints
  // as "sine amplitude=2 frequency=50"; to_chars writes the shortest text that reads back to the
  // same double.
  for (const auto& [name, value] : parameters) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out << ' ' << name << '=' << std::string(buffer, result.ptr);
  }
  return out.str();
}

SourceSpec ParseSourceSpec(const std::string& text) {
  std::istringstream in(text);
  std::string word;
  // Empty or blank text means no source: the default spec of kind kNone.
  if (!(in >> word)) return {};
  const KindInfo* info = nullptr;
  for (const auto& k : Kinds()) {
    // Kind names match exactly, including case.
    if (word == k.name) info = &k;
  }
  if (!info) throw host::HostError("Unknown signal source '" + word + "'");
  SourceSpec spec;
  spec.kind = info->kind;
  while (in >> word) {
    const auto eq = word.find('=');
    const std::string name = word.substr(0, eq);
    bool known = false;
    for (const auto& p : info->parameters) known = known || p == name;
    // Each word must be name=value with no spaces around '=', and the name must be one the kind
    // accepts.
    if (eq == std::string::npos || !known) {
      throw host::HostError("Unknown parameter '" + word + "' of signal source '" + info->name +
                            "'");
    }
    std::size_t used = 0;
    double value = 0;
    const std::string number = word.substr(eq + 1);
    try {
      value = std::stod(number, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // The whole text after '=' must be consumed, so "50Hz" is refused; stod accepts inf and nan,
    // which isfinite then refuses.
    if (used == 0 || used != number.size() || !std::isfinite(value)) {
      throw host::HostError("Bad number in '" + word + "'");
    }
    // A repeated name overwrites the earlier value.
    spec.parameters[name] = value;
  }
  // A cycle adds one value per period: at most a thousand a second, at least one a fortnight.
  const double cycle = spec.Get("period", 1);
  if (spec.kind == SourceKind::kCycle && !(cycle >= 1e-3 && cycle <= 1e6)) {
    throw host::HostError("Cycle period must be in 0.001 .. 1e6 s");
  }
  if (spec.kind == SourceKind::kRamp && !(spec.Get("period", 1) >= 1 && spec.Get("period", 1) <= 1e12)) {
    throw host::HostError("Ramp period must be in 1 .. 1e12 samples");
  }
  // Plane is checked for any kind that accepted it, which is the three rotor plane kinds.
  if (spec.parameters.count("plane")) {
    const double plane = spec.parameters["plane"];
    if (plane != 1 && plane != 2) throw host::HostError("Rotor plane must be 1 or 2");
  }
  return spec;
}

}  // namespace simhost
