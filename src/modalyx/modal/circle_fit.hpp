// Circle fit of an FRF around a resonance and the modal parameters it gives: natural
// frequency, structural damping (loss factor), modal constant and its phase.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace modal {

using Complex = std::complex<float>;

// Least-squares circle through a set of points.
class TCircleFit {
 public:
  void SetCount(std::int32_t n);
  // Fits CentreX, CentreY and Radius; does nothing for fewer than three points.
  void Calculate();

  std::int32_t Count = 0;
  std::vector<float> XValues;
  std::vector<float> YValues;
  float CentreX = 0;
  float CentreY = 0;
  float Radius = 0;
};

// Circle angle of a point in degrees, in [0, 360).
float CircleAngle(Complex value);
// (a − b) brought into [0, 360).
float CircSubt(float a, float b);

// One fit per stored result.
class TModalCircle {
 public:
  // Sets the odd number of fit points and sizes the work arrays.
  void SetFitCount(std::int32_t n);
  // Line of the largest magnitude within centre ± width/2 (first of equals); 0 when the
  // window does not lie within 0 … high.
  static std::int32_t FindPeak(const std::vector<Complex>& values, std::int32_t high,
                               std::int32_t centre, std::int32_t width);
  // Takes the fit band around `peak`; false (and PointsValid false) when it comes closer
  // than four lines to either end.
  bool ExtractFitPoints(const std::vector<Complex>& values, std::int32_t high, std::int32_t peak,
                        float df);
  // Fits the circle and derives the modal parameters; nothing when the band was invalid,
  // and numerical failures leave the previous values.
  void Calculate();
  // Natural frequency and loss factor from the point angles around the resonance point.
  void FindAngStyle(const std::vector<Complex>& points, std::int32_t high, float& damping,
                    float& natFreq, Complex resPoint);

  TCircleFit Fitter;
  float ResPointX = 0;
  float ResPointY = 0;
  bool PlotEnabled = true;
  float Diameter = 0;
  float ResPhase = 0;
  float Damping = 0;
  float NatFreq = 0;
  float ModalConst = 0;
  float ModalPhase = 0;
  bool Calculated = true;
  Complex ResPoint;
  std::vector<Complex> FitPoints;
  std::array<Complex, 6> Neighbours{};
  std::vector<float> FitFreqs;
  std::vector<std::pair<float, float>> AngleFreq;  // (angle, frequency)
  std::int32_t FitCount = 0;
  bool PointsValid = false;
  // True when the last Calculate produced these values from the current fit band; false
  // after SetFitCount, a band outside the FRF or a failed fit (older values then remain
  // in the fields but describe no current fit).
  bool FitValid = false;
};

}  // namespace modal
