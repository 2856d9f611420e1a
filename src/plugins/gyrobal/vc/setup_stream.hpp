// The control's stored setup: one little-endian stream (a string is an int32 length and that
// many bytes). Version 1:
//   int32 version, byte DualPlane, byte ShowNames, byte TraceCurrent, double AutoStopSeconds,
//   byte UseTrialWeight, string TrialMass1, string TrialMass2, 4 × (double magnitude, double
//   angle) for KAA KAB KBA KBB, int32 Step, 2 × (int32 DivideCount, byte DivideEnabled),
//   byte CharacteristicsValid, int32 R = rows − 1, int32 C = columns − 1, (R+1)(C+1) doubles
//   and then (R+1)(C+1) strings row by row, and optionally byte LinkTrialWeights and byte
//   LinkInstances (older streams end before them).
// Reading takes the whole stream apart before anyone uses it; a damaged stream throws.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "stored_procedure.hpp"

namespace gyrobal::vc {

inline constexpr std::int32_t kSetupVersion = 1;

struct ControlSetup {
  StoredProcedure procedure;
  bool showNames = false;
  bool traceCurrent = false;
  std::optional<bool> linkTrialWeights;  // absent in streams written before the links
  std::optional<bool> linkInstances;
};

class NewerSetupVersion : public std::runtime_error {
 public:
  NewerSetupVersion() : std::runtime_error("Never version of Gyrobal setup") {}
};

std::vector<std::uint8_t> WriteSetupStream(const ControlSetup& setup);

// Throws NewerSetupVersion for a version of 2 or more, std::invalid_argument for a damaged
// stream (short, an absurd count or length, a table that does not fit the plane mode).
ControlSetup ReadSetupStream(const std::vector<std::uint8_t>& bytes);

}  // namespace gyrobal::vc
