// One structural mode as a discrete filter from modal force to acceleration.
//
// Continuous mode (unit modal mass): G(s) = s² / (s² + 2ζωs + ω²).
// Discrete filter: H(z) = (1 − z⁻¹)² P(z) / D(z). D has the exact poles e^{λT} of the mode (so the
// resonance is where it belongs for any damping), the double zero at z = 1 gives G's s² at DC,
// and P(z) = Σ p_m z^−m, m = −L … M, is fitted by least squares so that H(e^{jωT}) matches G(jω)
// in relative terms over 0 … 0.4·fs (fit error below 1e-5).
//
// P reaches L samples into the future. A causal P converges far too slowly: G(jωT/T) is a
// function of ωT = −j·ln z, whose branch point at z = 0 a one-sided polynomial cannot follow.
// The force is synthetic, so the lab renders it L samples ahead and the filter stays exact.
// A mode above 0.45·fs gets no poles (they would alias into the band); P alone then fits its
// in-band tail.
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
  // Samples of input the filter needs beyond the output it produces.
  static constexpr std::int32_t kLookahead = 12;

  // Back to rest; then Prime with the first kLookahead input samples.
  void Reset();
  void Prime(const double* x);
  // Takes `count` new input samples and writes the `count` outputs that lag kLookahead behind
  // the newest input.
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
  std::vector<double> b_;  // taps for z^k, k = −kLookahead …
  double fitError_ = 0;
  std::vector<double> work_;  // the inputs the next output needs, then the new block
  double y1_ = 0;
  double y2_ = 0;
};

}  // namespace simhost
