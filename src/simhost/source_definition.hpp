// A channel's signal source as written in a setup: a kind followed by name=value parameters,
// e.g. "sine frequency=50 amplitude=2" or "rotor.vibration plane=2".
#pragma once

#include <map>
#include <string>

namespace simhost {

enum class SourceKind {
  kNone,
  kForce,
  kAccel,
  kRotorSpeed,
  kRotorVibration,
  kRotorAmplitude,
  kRotorPhase,
  kSine,
  kNoise,
  kRamp,
  // Asynchronous: one value per cycle of `period` seconds, offset + step·k for cycle k = 1, 2, …
  kCycle,
};

struct SourceSpec {
  SourceKind kind = SourceKind::kNone;
  std::map<std::string, double> parameters;
  double Get(const std::string& name, double fallback) const;
  std::string ToString() const;
};

// Raises HostError naming the fault for an unknown kind or parameter or a bad number.
SourceSpec ParseSourceSpec(const std::string& text);

}  // namespace simhost
