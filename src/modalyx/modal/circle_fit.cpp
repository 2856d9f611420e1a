/*
 * Circle fitting of frequency-response data for modal analysis. TCircleFit fits a least-squares
 * circle to points through running sums. TModalCircle uses it in a fixed order: SetFitCount sizes
 * the buffers, FindPeak picks the strongest line near a chosen one, ExtractFitPoints takes the
 * points around it and Calculate fits the circle. Calculate then places the resonance point where
 * the circle lies farthest from the origin and gets natural frequency and damping from the angles
 * of the points around that point, using FindAngStyle. A failed step leaves FitValid false, and
 * most earlier results are kept.
 */
#include "modalyx/modal/circle_fit.hpp"

#include <cmath>
#include <optional>
#include <utility>

namespace modal {

namespace {
constexpr double kRadToDeg = 57.295779513082320877;
constexpr double kTwoPi = 6.283185307179586477;

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}
}  // namespace

// Negative counts give empty buffers, but Count keeps the value; Calculate then does nothing
// because Count is below 3.
void TCircleFit::SetCount(std::int32_t n) {
  Count = n;
  XValues.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
  YValues.assign(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
}

void TCircleFit::Calculate() {
  if (Count < 3) return;
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0, sxxx = 0, syyy = 0, sxxy = 0, sxyy = 0;
  for (std::int32_t i = 0; i < Count; ++i) {
    const double x = XValues[static_cast<std::size_t>(i)];
    const double y = YValues[static_cast<std::size_t>(i)];
    sx += x;
    sy += y;
    sxx += x * x;
    syy += y * y;
    sxy += x * y;
    sxxx += x * x * x;
    syyy += y * y * y;
    sxxy += x * x * y;
    sxyy += x * y * y;
  }
  const double n = Count;
  // The centre solves a 2×2 linear system built from the sums; v is its determinant. Collinear
  // points make it zero: for (0,−1), (1,−1), (2,−1), a = 3·3 − (−3)² = 0 and c = 3·(−3) − 3·(−3) =
  // 0, so cx and cy become 0/0.
  const double a = n * syy - sy * sy;
  const double b = 0.5 * (n * sxyy - syy * sx + n * sxxx - sxx * sx);
  const double c = n * sxy - sx * sy;
  const double d = 0.5 * (n * sxxy - sxx * sy + n * syyy - syy * sy);
  const double e = n * sxx - sx * sx;
  const double v = a * e - c * c;
  const double cx = (a * b - c * d) / v;
  const double cy = (d * e - b * c) / v;
  // The radius is the root-mean-square distance of the points from the centre, with Σ((x−cx)² +
  // (y−cy)²) written out through the sums.
  const double r =
      std::sqrt((syy + sxx - 2 * cx * sx + n * cx * cx - 2 * cy * sy + n * cy * cy) / n);
  if (!AllFinite({cx, cy, r})) return;  // degenerate point sets leave the last fit
  CentreX = static_cast<float>(cx);
  CentreY = static_cast<float>(cy);
  Radius = static_cast<float>(r);
}

float CircleAngle(Complex value) {
  double angle = std::atan2(value.imag(), value.real()) * kRadToDeg;
  // Maps atan2's −180 … 180 onto 0 … 360.
  if (angle < 0) angle += 360;
  return static_cast<float>(angle);
}

float CircSubt(float a, float b) {
  // Difference a − b wrapped into 0 … 360: CircSubt(10, 350) = −340 + 360 = 20.
  float d = a - b;
  while (d < 0) d += 360;
  while (d >= 360) d -= 360;
  return d;
}

void TModalCircle::SetFitCount(std::int32_t n) {
  FitCount = n;
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  FitPoints.assign(size, Complex());
  FitFreqs.assign(size, 0.0f);
  AngleFreq.assign(size, {0.0f, 0.0f});
  Fitter.SetCount(n);
  Neighbours.fill(Complex());
  // Fresh buffers count as usable points, but no fit is current until Calculate succeeds.
  PointsValid = true;
  FitValid = false;
}

std::int32_t TModalCircle::FindPeak(const std::vector<Complex>& values, std::int32_t high,
                                    std::int32_t centre, std::int32_t width) {
  const std::int32_t half = width / 2;
  const std::int32_t first = centre - half;
  const std::int32_t last = centre + half;
  if (first < 0 || last > high || last >= static_cast<std::int32_t>(values.size())) return 0;
  std::int32_t peak = first;
  float best = std::abs(values[static_cast<std::size_t>(first)]);
  for (std::int32_t i = first + 1; i <= last; ++i) {
    const float m = std::abs(values[static_cast<std::size_t>(i)]);
    // Strictly greater, so among equal magnitudes the lowest index wins.
    if (m > best) {
      best = m;
      peak = i;
    }
  }
  return peak;
}

bool TModalCircle::ExtractFitPoints(const std::vector<Complex>& values, std::int32_t high,
                                    std::int32_t peak, float df) {
  const std::int32_t half = FitCount / 2;
  const auto lastIndex = static_cast<std::int32_t>(values.size()) - 1;
  // The peak needs half + 3 lines on each side: the fit points plus three neighbours. With
  // FitCount 7 (half 3), the peak must be at least 7, and peak + 6 must be within both high and
  // the last index. A peak of 0 from FindPeak therefore always fails here.
  if (half + 3 >= peak || half + 3 >= high - peak + 1 || peak + half + 3 > lastIndex) {
    PointsValid = false;
    FitValid = false;
    return false;
  }
  const auto at = [&](std::int32_t i) { return values[static_cast<std::size_t>(i)]; };
  for (std::int32_t k = 0; k < FitCount; ++k) {
    FitPoints[static_cast<std::size_t>(k)] = at(peak - half + k);
    // A fit point's frequency is its line index times df.
    FitFreqs[static_cast<std::size_t>(k)] = static_cast<float>(peak - half + k) * df;
  }
  // Three neighbours below the fit points, going outward, then three above, going outward.
  Neighbours = {at(peak - half - 1), at(peak - half - 2), at(peak - half - 3),
                at(peak + half + 1), at(peak + half + 2), at(peak + half + 3)};
  PointsValid = true;
  return true;
}

void TModalCircle::Calculate() {
  FitValid = false;
  if (!PointsValid) return;
  for (std::int32_t i = 0; i < FitCount; ++i) {
    Fitter.XValues[static_cast<std::size_t>(i)] = FitPoints[static_cast<std::size_t>(i)].real();
    Fitter.YValues[static_cast<std::size_t>(i)] = FitPoints[static_cast<std::size_t>(i)].imag();
  }
  Fitter.Calculate();
  const double cx = Fitter.CentreX;
  const double cy = Fitter.CentreY;
  const double radius = Fitter.Radius;
  // g is the distance of the centre from the origin. Scaling the centre by (g + r)/g gives the
  // point of the circle farthest from the origin: centre (0, −1) with radius 1 gives (0, −2). A
  // centre at the origin makes g zero, the result is not finite, and the fit stays invalid.
  const double g = std::sqrt(cx * cx + cy * cy);
  const double resX = (g + radius) / g * cx;
  const double resY = (g + radius) / g * cy;
  if (!AllFinite({resX, resY})) return;
  const Complex resPoint(static_cast<float>(resX), static_cast<float>(resY));
  // Seeded with the current values, so an early return from FindAngStyle leaves them unchanged.
  float damping = Damping;
  float natFreq = NatFreq;
  FindAngStyle(FitPoints, FitCount - 1, damping, natFreq, resPoint);
  if (!AllFinite({damping, natFreq})) return;

  Diameter = static_cast<float>(2 * radius);
  ResPointX = resPoint.real();
  ResPointY = resPoint.imag();
  ResPoint = resPoint;
  Damping = damping;
  NatFreq = natFreq;
  // ModalPhase is the angle of the centre less 90°, and ResPhase is the angle of the resonance
  // point in −180 … 180.
  ModalConst = Damping * Diameter;
  ModalPhase = static_cast<float>(std::atan2(cy, cx) * kRadToDeg - 90);
  ResPhase = static_cast<float>(std::atan2(resY, resX) * kRadToDeg);
  Calculated = true;
  FitValid = true;
}

// Only the first high + 1 points are used, limited to the vector size. AngleFreq holds each
// point's angle with its frequency, sorted by angle, so neighbouring entries bracket the resonance
// angle.
void TModalCircle::FindAngStyle(const std::vector<Complex>& points, std::int32_t high,
                                float& damping, float& natFreq, Complex resPoint) {
  const std::int32_t n = std::min<std::int32_t>(high + 1, static_cast<std::int32_t>(points.size()));
  if (n < 2) return;
  const float thetaR = CircleAngle(resPoint);
  AngleFreq.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    AngleFreq[static_cast<std::size_t>(i)] = {CircleAngle(points[static_cast<std::size_t>(i)]),
                                              FitFreqs[static_cast<std::size_t>(i)]};
  }
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t j = i + 1; j < n; ++j) {
      if (AngleFreq[static_cast<std::size_t>(j)].first <
          AngleFreq[static_cast<std::size_t>(i)].first) {
        std::swap(AngleFreq[static_cast<std::size_t>(i)], AngleFreq[static_cast<std::size_t>(j)]);
      }
    }
  }
  const auto angle = [&](std::int32_t i) { return AngleFreq[static_cast<std::size_t>(i)].first; };
  std::optional<std::pair<std::int32_t, std::int32_t>> bracket;
  for (std::int32_t i = 0; i + 1 < n; ++i) {
    // The last pair of sorted angles strictly enclosing θR wins.
    if (angle(i) < thetaR && thetaR < angle(i + 1)) bracket = {{i, i + 1}};
  }
  if (!bracket) {
    if (thetaR < angle(0) || thetaR > angle(n - 1)) {
      // θR outside every fit angle is bracketed by the largest and the smallest angle, the pair
      // that spans 0°/360°.
      bracket = {{n - 1, 0}};
    } else {
      // The resonance angle equals a fit point's angle, so that point is the resonance.
      // Pair it with its angular neighbour of higher frequency: the point then takes the
      // lower-frequency role, θa is 0, the weight is 1 and NatFreq is its own frequency.
      // (Paired with a lower-frequency neighbour it would take the other role and the
      // interpolation would land almost one line low.)
      for (std::int32_t i = 0; i < n && !bracket; ++i) {
        if (angle(i) != thetaR) continue;
        const float f = AngleFreq[static_cast<std::size_t>(i)].second;
        for (const std::int32_t j : {i - 1, i + 1}) {
          if (j >= 0 && j < n && AngleFreq[static_cast<std::size_t>(j)].second > f) {
            bracket = std::pair{i, j};
            break;
          }
        }
        // With no higher-frequency neighbour, the point is paired with the next entry, or with the
        // previous one at the end.
        if (!bracket) bracket = i + 1 < n ? std::pair{i, i + 1} : std::pair{i - 1, i};
      }
      if (!bracket) return;
    }
  }
  auto pa = AngleFreq[static_cast<std::size_t>(bracket->first)];
  auto pb = AngleFreq[static_cast<std::size_t>(bracket->second)];
  // pa is the lower-frequency end of the pair, so fa ≤ fb.
  if (pb.second < pa.second) std::swap(pa, pb);
  const double fa = pa.second, fb = pb.second;
  const double thetaA = CircSubt(pa.first, thetaR);
  const double thetaB = CircSubt(pb.first, thetaR);
  const double phiB = 360 - thetaB;
  // Interpolates between the pair by angle. Example: θR = 90, pa at 100° and 10 Hz, pb at 80° and
  // 11 Hz give θa = 10, θb = 350, φb = 10, w = 0.5 and a natural frequency of 11 − 1·0.5 = 10.5
  // Hz.
  const double w = phiB / (phiB + thetaA);
  const double nat = fb - std::abs(fa - fb) * w;
  const double wr = kTwoPi * nat, wa = kTwoPi * fa, wb = kTwoPi * fb;
  // Damping comes from the two angular frequencies and the tangents of the angles on either side
  // of the resonance, θa and φb, converted to radians.
  const double damp =
      (wb * wb - wa * wa) / (wr * wr * (std::tan(thetaA / kRadToDeg) + std::tan(phiB / kRadToDeg)));
  natFreq = static_cast<float>(nat);
  damping = static_cast<float>(damp);
}

}  // namespace modal
