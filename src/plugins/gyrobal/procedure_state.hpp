#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "angle_rules.hpp"

namespace gyrobal {

inline constexpr int kSingleChannels = 3;
inline constexpr int kDualChannels = 5;
inline constexpr int kSingleColumns = 6;
inline constexpr int kDualColumns = 10;
inline constexpr int kDefaultDivideCount = 8;
// Steps beyond this come only from damaged shared or stored data (about 5000 correction runs).
inline constexpr int kMaxStep = 9999;

// The state of one balancing procedure. Plane-indexed arrays hold plane 1 at index 0 and plane 2
// at index 1; the influence arrays are ordered KAA, KAB, KBA, KBB, and single plane uses
// element 0 as the system characteristic and angle.
struct ProcedureState {
  bool DualPlane = false;
  bool UseTrialWeight = true;
  bool LeaveTrialWeight = false;
  bool CharacteristicsValid = false;
  int32_t Step = -1;
  std::string TrialMass1;
  std::string TrialMass2;
  std::array<double, 4> InfluenceMagnitude{};
  std::array<double, 4> InfluenceAngle{};
  Complex Kaa, Kab, Kba, Kbb;
  std::array<double, 2> CorrMass{};
  std::array<double, 2> CorrAngle{};
  std::array<bool, 2> DivideEnabled{};
  std::array<int32_t, 2> DivideCount{kDefaultDivideCount, kDefaultDivideCount};
  std::array<std::array<double, 2>, 2> SplitAngle{};
  std::array<std::array<double, 2>, 2> SplitMass{};
  std::array<double, kDualChannels> CurrentValues{};
  bool Measuring = false;
  bool MeasureRequested = false;
  double AutoStopSeconds = 5.0;
  double MeasureStartTime = 0.0;
  // Averaged real and imaginary parts of the vibration vector(s), then the speed.
  std::array<double, kDualChannels> Average{};
  int32_t AverageCount = 0;
};

}  // namespace gyrobal
