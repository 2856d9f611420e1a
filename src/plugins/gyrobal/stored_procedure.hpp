#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "procedure_state.hpp"
#include "run_table.hpp"

namespace gyrobal {

// The part of the procedure that a stored setup keeps; the visual control reads and writes it
// in its setup stream.
struct StoredProcedure {
  bool DualPlane = false;
  double AutoStopSeconds = 5.0;
  bool UseTrialWeight = true;
  std::string TrialMass1;
  std::string TrialMass2;
  std::array<double, 4> InfluenceMagnitude{};
  std::array<double, 4> InfluenceAngle{};
  int32_t Step = -1;
  std::array<int32_t, 2> DivideCount{kDefaultDivideCount, kDefaultDivideCount};
  std::array<bool, 2> DivideEnabled{};
  bool CharacteristicsValid = false;
  RunTable Table;
};

}  // namespace gyrobal
