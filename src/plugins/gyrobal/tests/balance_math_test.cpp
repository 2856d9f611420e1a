/*
 * Checks the balancing arithmetic against linear rotor models: the single-plane characteristic
 * from an initial and a trial vector, the correction it gives, and the dual-plane influence
 * coefficients with their 2×2 solve. Parameterised cases build readings from known coefficients,
 * then require the recovered values to match and the computed weights to cancel the modelled
 * vibration. Hand-worked cases pin exact numbers. Edge cases cover no effect, zero trial mass, a
 * singular matrix and the stop in the polar conversion.
 */
#include "balance_math.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace gyrobal {
namespace {

// Turns a correction back into a complex weight so it can be put into the model.
Complex Weight(const Correction& c) { return FromPolar(c.mass, c.angle); }

// A linear rotor: vibration = unbalance response + k · (sum of weights), trial weights at 0°.
struct SinglePlaneCase {
  const char* name;
  Complex initial;  // response of the unbalance alone
  Complex k;        // vibration per gram at 0°
  double trial_mass;
};

class SinglePlaneModelTest : public ::testing::TestWithParam<SinglePlaneCase> {};

TEST_P(SinglePlaneModelTest, CorrectionCancelsTheVibration) {
  const SinglePlaneCase& c = GetParam();
  // The trial weight sits at 0°, so it adds k times its mass to the response.
  const Complex trial = c.initial + c.k * c.trial_mass;
  const auto characteristic = SinglePlaneCharacteristic(c.initial, trial, c.trial_mass);
  ASSERT_TRUE(characteristic.has_value());
  // The characteristic is in grams per unit of vibration, the reciprocal of the model's vibration
  // per gram.
  EXPECT_NEAR(characteristic->magnitude, 1.0 / std::abs(c.k), 1e-12);

  // Trial weight removed: correct the initial run.
  const Correction removed =
      SinglePlaneCorrection(*characteristic, std::abs(c.initial), VectorAngle(c.initial));
  EXPECT_GE(removed.angle, 0.0);
  EXPECT_LT(removed.angle, 360.0);
  // The tolerance scales with |initial|, so large and small rotors are judged relative to their
  // own vibration.
  EXPECT_NEAR(std::abs(c.initial + c.k * Weight(removed)), 0.0, 1e-9 * std::abs(c.initial));

  // Trial weight left on the rotor: correct the trial run.
  const Correction left =
      SinglePlaneCorrection(*characteristic, std::abs(trial), VectorAngle(trial));
  // With the trial weight left on, the correction comes from the trial reading and must cancel the
  // vibration together with the trial mass.
  EXPECT_NEAR(std::abs(c.initial + c.k * (c.trial_mass + Weight(left))), 0.0,
              1e-9 * std::abs(c.initial));
}

// The last lambda names each instance after its case, so a failure shows which rotor it came from.
INSTANTIATE_TEST_SUITE_P(
    Cases, SinglePlaneModelTest,
    ::testing::Values(
        SinglePlaneCase{"FirstQuadrant", FromPolar(10.0, 30.0), FromPolar(0.2, 60.0), 20.0},
        SinglePlaneCase{"LagBeyond180", FromPolar(4.2, 300.0), FromPolar(0.05, 200.0), 50.0},
        SinglePlaneCase{"LargeTrialEffect", FromPolar(1.5, 95.0), FromPolar(3.0, 350.0), 2.0},
        SinglePlaneCase{"NegativeRealK", FromPolar(7.0, 180.0), FromPolar(0.8, 135.0), 5.0},
        SinglePlaneCase{"TrialOpposesUnbalance", FromPolar(6.0, 10.0), FromPolar(0.1, 190.0),
                        30.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SinglePlaneTest, HandWorkedExample) {
  // 10 units at 0°; a 10 g trial weight moves the reading to 10 units at 90°.
  // D = -10 + 10j: 14.142 units at 135°, so 0.7071 g per unit; the correction is
  // 0.7071 · 10 = 7.071 g at 0 + 180 - 135 = 45°.
  const auto characteristic = SinglePlaneCharacteristic({10, 0}, FromPolar(10, 90), 10);
  ASSERT_TRUE(characteristic.has_value());
  EXPECT_NEAR(characteristic->magnitude, 0.70711, 1e-5);
  EXPECT_NEAR(characteristic->angle, 135.0, 1e-9);
  const Correction correction = SinglePlaneCorrection(*characteristic, 10, 0);
  EXPECT_NEAR(correction.mass, 7.0711, 1e-4);
  EXPECT_NEAR(correction.angle, 45.0, 1e-9);
}

// Equal readings give no difference and a zero trial mass gives no grams per unit, so neither
// yields a characteristic.
TEST(SinglePlaneTest, NoCharacteristicWithoutAnEffectOrWithoutTrialMass) {
  EXPECT_FALSE(SinglePlaneCharacteristic({3, 4}, {3, 4}, 10).has_value());
  // Only the real part counts: a purely imaginary difference is refused as well.
  EXPECT_FALSE(SinglePlaneCharacteristic({3, 4}, {3, 9}, 10).has_value());
  EXPECT_FALSE(SinglePlaneCharacteristic({3, 4}, {5, 4}, 0).has_value());
}

TEST(SinglePlaneTest, CharacteristicAngleKeeps360WhileCorrectionTurnsItToZero) {
  // The difference (1, -1e-20) has angle 360.0 and the characteristic keeps it; the correction
  // angle 180 + 180 - 0 = 360 is reduced to 0.
  const auto characteristic = SinglePlaneCharacteristic({0, 0}, {1.0, -1e-20}, 1.0);
  ASSERT_TRUE(characteristic.has_value());
  EXPECT_EQ(characteristic->angle, 360.0);
  EXPECT_EQ(SinglePlaneCorrection({1.0, 0.0}, 1.0, 180.0).angle, 0.0);
}

// Two sensors, two planes: v = o + K w with w = (plane 1 weight, plane 2 weight).
struct DualPlaneModel {
  InfluenceCoefficients k;
  Complex oa, ob;

  // Sensor A sees kaa from plane 1 and kba from plane 2, while sensor B sees kab and kbb.
  // DualPlaneCoefficients must fill the struct in this order.
  Complex A(Complex w1, Complex w2) const { return oa + k.kaa * w1 + k.kba * w2; }
  Complex B(Complex w1, Complex w2) const { return ob + k.kab * w1 + k.kbb * w2; }
};

class DualPlaneModelTest : public ::testing::TestWithParam<DualPlaneModel> {};

TEST_P(DualPlaneModelTest, TrialRunsRecoverCoefficientsAndCorrectionZeroesBothSensors) {
  const DualPlaneModel& m = GetParam();
  const double m1 = 12.0;
  const double m2 = 7.5;
  InfluenceCoefficients k{};
  ASSERT_TRUE(
      DualPlaneCoefficients(k, m.oa, m.ob, m.A(m1, 0), m.B(m1, 0), m.A(0, m2), m.B(0, m2), m1, m2));
  EXPECT_NEAR(std::abs(k.kaa - m.k.kaa), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(k.kab - m.k.kab), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(k.kba - m.k.kba), 0.0, 1e-12);
  EXPECT_NEAR(std::abs(k.kbb - m.k.kbb), 0.0, 1e-12);
  // None of the model coefficients lies on the imaginary axis, so all four polar values are
  // derived.
  EXPECT_EQ(ToPolar(k).derived, 4);

  const auto corrections = DualPlaneCorrection(k, m.oa, m.ob);
  ASSERT_TRUE(corrections.has_value());
  const Complex w1 = Weight((*corrections)[0]);
  const Complex w2 = Weight((*corrections)[1]);
  EXPECT_NEAR(std::abs(m.A(w1, w2)), 0.0, 1e-9);
  EXPECT_NEAR(std::abs(m.B(w1, w2)), 0.0, 1e-9);
}

// The third model has coefficients near 0.02 and initial readings near 30 units, so its correction
// weights are large while the 1e-9 tolerance stays absolute.
INSTANTIATE_TEST_SUITE_P(
    Cases, DualPlaneModelTest,
    ::testing::Values(DualPlaneModel{{FromPolar(0.10, 40), FromPolar(0.04, 70),
                                      FromPolar(0.03, 200), FromPolar(0.12, 110)},
                                     FromPolar(8.0, 20),
                                     FromPolar(5.0, 250)},
                      DualPlaneModel{{FromPolar(1.2, 300), FromPolar(0.9, 10), FromPolar(0.7, 95),
                                      FromPolar(1.5, 185)},
                                     FromPolar(2.5, 170),
                                     FromPolar(0.4, 80)},
                      DualPlaneModel{{FromPolar(0.02, 15), FromPolar(0.018, 25),
                                      FromPolar(0.019, 330), FromPolar(0.021, 5)},
                                     FromPolar(30.0, 90.5),
                                     FromPolar(29.0, 91.0)}));

TEST(DualPlaneTest, HandWorkedExample) {
  // Real coefficients 2, 1, 1, 2 and 3 units on sensor A only:
  // 3 + 2 wa + wb = 0 and wa + 2 wb = 0 give wa = -2, wb = 1: 2 g at 180°, 1 g at 0°.
  const auto corrections = DualPlaneCorrection({{2, 0}, {1, 0}, {1, 0}, {2, 0}}, {3, 0}, {0, 0});
  ASSERT_TRUE(corrections.has_value());
  EXPECT_NEAR((*corrections)[0].mass, 2.0, 1e-12);
  EXPECT_NEAR((*corrections)[0].angle, 180.0, 1e-12);
  EXPECT_NEAR((*corrections)[1].mass, 1.0, 1e-12);
  EXPECT_NEAR((*corrections)[1].angle, 0.0, 1e-12);
}

TEST(DualPlaneTest, SingularCoefficientsGiveNoCorrection) {
  // Plane 2 acts exactly like twice plane 1: det = 1·4 - 2·2 = 0.
  EXPECT_FALSE(DualPlaneCorrection({{1, 0}, {2, 0}, {2, 0}, {4, 0}}, {3, 1}, {2, 5}).has_value());
}

TEST(DualPlaneTest, ZeroTrialMassKeepsThatCoefficient) {
  InfluenceCoefficients k{{9, 9}, {8, 8}, {7, 7}, {6, 6}};
  // Trial 1 with 2 g gives kaa = (2 - 0) / 2 = 1 and kab = (4 - 0) / 2 = 2, which are written.
  // Trial mass 2 is zero, so kba and kbb keep their old values and the call returns false.
  EXPECT_FALSE(DualPlaneCoefficients(k, {0, 0}, {0, 0}, {2, 0}, {4, 0}, {1, 1}, {3, 3}, 2, 0));
  EXPECT_EQ(k.kaa, Complex(1, 0));
  EXPECT_EQ(k.kab, Complex(2, 0));
  EXPECT_EQ(k.kba, Complex(7, 7));
  EXPECT_EQ(k.kbb, Complex(6, 6));
}

TEST(DualPlaneTest, PolarDerivationStopsAtAPurelyImaginaryCoefficient) {
  // Coefficients are converted in order until one lies on the imaginary axis. (1, 1) gives √2 at
  // 45°, then (0, 2) stops the conversion, so only one is derived and later slots stay zero.
  const PolarCoefficients polar = ToPolar({{1, 1}, {0, 2}, {3, 0}, {1, -1}});
  EXPECT_EQ(polar.derived, 1);
  EXPECT_NEAR(polar.magnitude[0], std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(polar.angle[0], 45.0, 1e-12);
  EXPECT_EQ(polar.magnitude[2], 0.0);
}

}  // namespace
}  // namespace gyrobal
