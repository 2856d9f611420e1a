#include "modalyx/modal/circle_fit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace modal {
namespace {

TEST(TCircleFit, ThreePointsLieOnTheCircle) {
  TCircleFit fit;
  fit.SetCount(3);
  const float cx = 1.5f, cy = -2.0f, r = 0.75f;
  const float angles[] = {0.3f, 1.9f, 4.0f};
  for (int i = 0; i < 3; ++i) {
    fit.XValues[i] = cx + r * std::cos(angles[i]);
    fit.YValues[i] = cy + r * std::sin(angles[i]);
  }
  fit.Calculate();
  EXPECT_NEAR(fit.CentreX, cx, 1e-4);
  EXPECT_NEAR(fit.CentreY, cy, 1e-4);
  EXPECT_NEAR(fit.Radius, r, 1e-4);
}

TEST(TCircleFit, FewerThanThreePointsOrCollinearKeepTheLastFit) {
  TCircleFit fit;
  fit.SetCount(2);
  fit.CentreX = 7;
  fit.Calculate();
  EXPECT_EQ(fit.CentreX, 7);
  fit.SetCount(3);
  fit.XValues = {0, 1, 2};
  fit.YValues = {0, 1, 2};
  fit.Calculate();
  EXPECT_EQ(fit.CentreX, 7) << "a line has no circle";
}

TEST(CircleAngles, SubtractionWrapsIntoOneTurn) {
  EXPECT_FLOAT_EQ(CircSubt(10, 350), 20);
  EXPECT_FLOAT_EQ(CircSubt(350, 10), 340);
  EXPECT_FLOAT_EQ(CircSubt(10, 10), 0);
  EXPECT_FLOAT_EQ(CircleAngle(Complex(0, -1)), 270);
  EXPECT_FLOAT_EQ(CircleAngle(Complex(-1, 0)), 180);
}

TEST(FindPeak, WindowRulesAndFirstOfEquals) {
  std::vector<Complex> v(20, Complex(1, 0));
  v[5] = Complex(3, 0);
  v[9] = Complex(0, 3);
  EXPECT_EQ(TModalCircle::FindPeak(v, 19, 7, 4), 5) << "peak on the first line of the window";
  EXPECT_EQ(TModalCircle::FindPeak(v, 19, 7, 5), 5) << "first of equal maxima";
  EXPECT_EQ(TModalCircle::FindPeak(v, 19, 1, 4), 0) << "window leaves the FRF at the start";
  EXPECT_EQ(TModalCircle::FindPeak(v, 19, 18, 4), 0) << "window leaves the FRF at the end";
}

TEST(ExtractFitPoints, RefusesABandTooCloseToAnEnd) {
  std::vector<Complex> v(40);
  for (int i = 0; i < 40; ++i) v[i] = Complex(float(i), 0);
  TModalCircle circle;
  circle.SetFitCount(7);  // half = 3: peaks 7 … 33 of lines 0 … 39 are usable
  EXPECT_FALSE(circle.ExtractFitPoints(v, 39, 6, 0.5f));
  EXPECT_FALSE(circle.PointsValid);
  EXPECT_FALSE(circle.ExtractFitPoints(v, 39, 34, 0.5f));
  EXPECT_TRUE(circle.ExtractFitPoints(v, 39, 33, 0.5f));
  ASSERT_TRUE(circle.ExtractFitPoints(v, 39, 7, 0.5f));
  EXPECT_EQ(circle.FitPoints.front(), Complex(4, 0));
  EXPECT_FLOAT_EQ(circle.FitFreqs.back(), 5.0f);
  EXPECT_EQ(circle.Neighbours[0], Complex(3, 0));
  EXPECT_EQ(circle.Neighbours[2], Complex(1, 0));
  EXPECT_EQ(circle.Neighbours[5], Complex(13, 0));
}

TEST(FindAngStyle, ResonanceOutsideAllAnglesIsBracketedByTheExtremes) {
  TModalCircle circle;
  circle.SetFitCount(3);
  circle.FitFreqs = {10, 11, 12};
  // Angles 30, 20, 10 degrees; resonance at 40 lies above them all.
  std::vector<Complex> pts;
  for (float deg : {30.f, 20.f, 10.f}) {
    pts.emplace_back(std::cos(deg / 57.29578f), std::sin(deg / 57.29578f));
  }
  float damping = 0, nat = 0;
  const Complex res(std::cos(40 / 57.29578f), std::sin(40 / 57.29578f));
  circle.FindAngStyle(pts, 2, damping, nat, res);
  // Bracketing pairs: highest angle (30°, 10 Hz) and lowest angle (10°, 12 Hz).
  // θa = 350, φb = 360 − 330 = 30, w = 30/380.
  EXPECT_NEAR(nat, 12 - 2 * 30.0 / 380.0, 1e-4);
}

// Receptance of two modes with structural damping: the modal circles are exact.
std::vector<Complex> TwoModeReceptance(double df, int lines, const double (&f)[2],
                                       const double (&eta)[2], const double (&a)[2]) {
  std::vector<Complex> h(static_cast<std::size_t>(lines));
  for (int k = 0; k < lines; ++k) {
    const double w = 2 * std::numbers::pi * k * df;
    std::complex<double> sum;
    for (int m = 0; m < 2; ++m) {
      const double wr = 2 * std::numbers::pi * f[m];
      sum += a[m] / std::complex<double>(wr * wr - w * w, eta[m] * wr * wr);
    }
    h[static_cast<std::size_t>(k)] =
        Complex(static_cast<float>(sum.real()), static_cast<float>(sum.imag()));
  }
  return h;
}

TEST(TModalCircle, RecoversTwoLightlyDampedModes) {
  const double f[2] = {103.3, 251.7}, eta[2] = {0.02, 0.015}, a[2] = {1.0e4, 2.5e4};
  const double df = 0.25;
  const auto h = TwoModeReceptance(df, 1601, f, eta, a);
  for (int fitCount : {7, 9, 11}) {
    for (int m = 0; m < 2; ++m) {
      TModalCircle circle;
      circle.SetFitCount(fitCount);
      const int guess = static_cast<int>(std::lround(f[m] / df));
      const int peak = TModalCircle::FindPeak(h, 1600, guess, 40);
      ASSERT_TRUE(circle.ExtractFitPoints(h, 1600, peak, static_cast<float>(df)));
      circle.Calculate();
      EXPECT_NEAR(circle.NatFreq, f[m], f[m] * 1e-3) << "fit points " << fitCount;
      EXPECT_NEAR(circle.Damping, eta[m], eta[m] * 0.02) << "fit points " << fitCount;
      // Modal constant = loss factor × diameter = A/ωr².
      const double wr = 2 * std::numbers::pi * f[m];
      EXPECT_NEAR(circle.ModalConst, a[m] / (wr * wr), a[m] / (wr * wr) * 0.03);
      EXPECT_TRUE(circle.Calculated);
    }
  }
}

// A resonance on a frequency line puts the resonance point's angle exactly on a fit point's
// angle; the natural frequency must still be that line's, not one line below. Off-line
// resonances (a quarter and half a line) and a neighbouring mode must stay accurate too.
TEST(TModalCircle, ResonanceOnOrBetweenLines) {
  const double df = 1.0;
  struct Case {
    double offset;      // resonance position after line 200, in lines
    double neighbour;   // a second mode's frequency (0: single mode)
    double tolerance;   // allowed error in lines
  };
  // Between lines the angle interpolation itself is good to a few hundredths of a line; a
  // neighbouring mode moves the circle off the origin, which costs up to a tenth.
  const Case cases[] = {{0.0, 0, 1e-3}, {0.25, 0, 0.04}, {0.5, 0, 0.04},
                        {0.0, 212.0, 0.1}, {0.25, 212.0, 0.1}, {0.5, 188.0, 0.1}};
  for (const Case& c : cases) {
    const double fn = 200 + c.offset;
    const double f[2] = {fn, c.neighbour > 0 ? c.neighbour : 900.0};
    const double eta[2] = {0.01, 0.01};
    const double a[2] = {1.0e6, c.neighbour > 0 ? 0.6e6 : 0.0};
    const auto h = TwoModeReceptance(df, 401, f, eta, a);
    for (int fitCount : {3, 7}) {
      TModalCircle circle;
      circle.SetFitCount(fitCount);
      const int peak = TModalCircle::FindPeak(h, 400, 200, 20);
      ASSERT_TRUE(circle.ExtractFitPoints(h, 400, peak, static_cast<float>(df)));
      circle.Calculate();
      ASSERT_TRUE(circle.FitValid);
      EXPECT_NEAR(circle.NatFreq, fn, c.tolerance * df)
          << "offset " << c.offset << " neighbour " << c.neighbour << " fit points " << fitCount;
      EXPECT_NEAR(circle.Damping, 0.01, 0.01 * 0.1)
          << "offset " << c.offset << " neighbour " << c.neighbour << " fit points " << fitCount;
    }
  }
}

TEST(TModalCircle, InvalidBandLeavesThePreviousFit) {
  TModalCircle circle;
  circle.SetFitCount(7);
  circle.NatFreq = 42;
  std::vector<Complex> h(10, Complex(1, 1));
  EXPECT_FALSE(circle.ExtractFitPoints(h, 9, 5, 1));
  circle.Calculate();
  EXPECT_EQ(circle.NatFreq, 42);
  EXPECT_FALSE(circle.FitValid) << "the kept value describes no current fit";
}

}  // namespace
}  // namespace modal
