#include "modalyx/project/mode_indicator.hpp"

#include <algorithm>
#include <cmath>

namespace project {

ModeIndicator ComputeModeIndicator(const TFRFData& results) {
  ModeIndicator out;
  if (results.Count() == 0) return out;
  const auto lines = static_cast<std::size_t>(std::max(results.GetFRFResult(0).Size, 0));
  out.MIF.assign(lines, 0.0f);
  out.Significance.assign(lines, 0.0f);
  for (std::size_t k = 0; k < lines; ++k) {
    double weighted = 0, power = 0;
    for (std::int32_t j = 0; j < results.Count(); ++j) {
      const TFRFResult& r = results.GetFRFResult(j);
      if (k >= r.Re.size() || k >= r.Im.size()) continue;
      const double re = r.Re[k], im = r.Im[k];
      const double magnitude = std::sqrt(re * re + im * im);
      weighted += magnitude * std::abs(re);
      power += magnitude * magnitude;
    }
    out.MIF[k] = power == 0 ? 0.0f : static_cast<float>(1 - weighted / power);
    out.Significance[k] = static_cast<float>(std::sqrt(power) / results.Count());
  }
  const float largest = *std::max_element(out.Significance.begin(), out.Significance.end());
  if (largest != 0) {
    for (float& s : out.Significance) s /= largest;
  }
  return out;
}

}  // namespace project
