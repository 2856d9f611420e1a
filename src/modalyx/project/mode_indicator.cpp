/*
 * Accumulates |H|·|Re H| and |H|² per line over every result in double precision, then forms the
 * MIF and significance from these sums. Significance is normalised by its largest value. No
 * results give two empty arrays.
 */
#include "modalyx/project/mode_indicator.hpp"

#include <algorithm>
#include <cmath>

namespace project {

ModeIndicator ComputeModeIndicator(const TFRFData& results) {
  ModeIndicator out;
  if (results.Count() == 0) return out;
  // The first result's Size sets the line count; a negative Size counts as 0.
  const auto lines = static_cast<std::size_t>(std::max(results.GetFRFResult(0).Size, 0));
  // Result by result, so each array is read once from start to end.
  std::vector<double> weighted(lines, 0.0), power(lines, 0.0);
  for (std::int32_t j = 0; j < results.Count(); ++j) {
    const TFRFResult& r = results.GetFRFResult(j);
    const std::size_t count = std::min({lines, r.Re.size(), r.Im.size()});
    for (std::size_t k = 0; k < count; ++k) {
      const double re = r.Re[k], im = r.Im[k];
      const double squared = re * re + im * im;
      weighted[k] += std::sqrt(squared) * std::abs(re);
      power[k] += squared;
    }
  }
  out.MIF.resize(lines);
  out.Significance.resize(lines);
  for (std::size_t k = 0; k < lines; ++k) {
    // A purely imaginary H has Re = 0, so the weighted sum is 0 and MIF is 1. A purely real H
    // gives |H|·|Re H| = |H|², so MIF is 0.
    out.MIF[k] = power[k] == 0 ? 0.0f : static_cast<float>(1 - weighted[k] / power[k]);
    out.Significance[k] = static_cast<float>(std::sqrt(power[k]) / results.Count());
  }
  const float largest = *std::max_element(out.Significance.begin(), out.Significance.end());
  // Significance that is all zero is left at 0 instead of being divided.
  if (largest != 0) {
    for (float& s : out.Significance) s /= largest;
  }
  return out;
}

}  // namespace project
