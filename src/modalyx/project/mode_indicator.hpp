// Mode indicator function and significance over a set of measured FRFs. Near a natural
// frequency the FRFs turn imaginary, so the MIF rises towards 1 and the significance peaks.
#pragma once

#include <vector>

#include "modalyx/project/frf_result.hpp"

namespace project {

struct ModeIndicator {
  std::vector<float> MIF;
  std::vector<float> Significance;
};

// Per line k below the first result's size: MIF = 1 − Σ|H|·|Re H| / Σ|H|² (0 when the
// sum is 0) and significance = √Σ|H|² / result count, scaled so its largest value is 1.
// Results shorter than the first one contribute on the lines they have.
ModeIndicator ComputeModeIndicator(const TFRFData& results);

}  // namespace project
