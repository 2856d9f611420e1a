// One structural mode as a discrete filter from modal force to acceleration.
//
// Continuous mode (unit modal mass): G(s) = s² / (s² + 2ζωs + ω²).
// Discrete filter: H(z) = (1 − z⁻¹)² P(z) / D(z). D has the exact poles e^{λT} of the mode (so the
// resonance is where it belongs for any damping), the double zero at z = 1 gives G's s² at DC,
// and the FIR polynomial P is fitted by least squares so that H(e^{jωT}) matches G(jω) in
// relative terms over 0 … 0.4·fs. G·D/(1 − z⁻¹)² is an entire, slowly varying function of ωT,
// so a short P reaches errors far below 1e-4. A mode above 0.45·fs gets no poles (they would
// alias into the band); its in-band tail is then fitted by P alone.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace simhost {

class ModeFilter {
 public:
  ModeFilter(double frequencyHz, double damping, double sampleRate);

  std::complex<double> Continuous(double frequencyHz) const;
  // Frequency response of the filter actually run.
  std::complex<double> Discrete(double frequencyHz) const;
  // Largest |Discrete − Continuous| / |Continuous| over 0 < f ≤ 0.4·fs.
  double FitError() const { return fitError_; }
  std::int32_t NumeratorLength() const { return static_cast<std::int32_t>(b_.size()); }

  void Reset();
  // y[i] = response to modal force x[i], continuing from the previous call.
  void Process(const double* x, double* y, std::int32_t count);

 private:
  double MeasureError() const;
  bool Fit(std::int32_t degree);

  double omega_;
  double damping_;
  double rate_;
  bool poles_ = true;
  double a1_ = 0;
  double a2_ = 0;
  std::vector<double> b_;
  double fitError_ = 0;
  std::vector<double> work_;  // FIR input: numerator history followed by the current block
  double y1_ = 0;
  double y2_ = 0;
};

}  // namespace simhost
