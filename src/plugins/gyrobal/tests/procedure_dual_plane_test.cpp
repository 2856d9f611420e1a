/*
 * Drives BalancingProcedure through its dual-plane wizard over a fake channel source. The sequence
 * is the initial run, two trial runs with a weight on one plane each, then corrections. The tests
 * check the recovered influence coefficients, the run table's texts and struck cells, and the
 * typed-coefficient shortcut. They also cover a singular system, the conditions for NEXT, and the
 * averaging of both sensors. RotorRig is built from known coefficients and initial vectors, so
 * computed corrections can be checked by fixing them on the modelled rotor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "balancing_procedure.hpp"
#include "fake_channel_source.hpp"
#include "rotor_rig.hpp"

namespace gyrobal {
namespace {

using testing::FakeChannelSource;
using testing::MeasureRun;
using testing::RotorRig;

class DualPlaneProcedureTest : public ::testing::Test {
 protected:
  DualPlaneProcedureTest() : procedure_('.') {
    // Five channels: amplitude and phase of sensor A, then of sensor B, then speed at index 4.
    // Their units feed the table header.
    source_.count = 5;
    source_.units = {"um", "deg", "mm/s", "deg", "1/min"};
    procedure_.SetChannelSource(&source_);
    procedure_.SetDualPlane(true);
  }

  // Types a run on the current measurement page: columns 1–4 hold the two vectors and column 5 the
  // speed, always 1500 here.
  void TypeInitialRun(const char* vib1, const char* angle1, const char* vib2, const char* angle2) {
    procedure_.TypeRunValue(1, vib1);
    procedure_.TypeRunValue(2, angle1);
    procedure_.TypeRunValue(3, vib2);
    procedure_.TypeRunValue(4, angle2);
    procedure_.TypeRunValue(5, "1500");
  }

  // Known coefficients typed on the attach page, then NEXT to the first correction.
  void TypeCoefficients(const std::array<const char*, 8>& texts) {
    for (int i = 0; i < 8; ++i) {
      // Entry fields 6 to 13 are the coefficient inputs, cast from their place in EntryField. The
      // calls below give four magnitudes first, then four angles.
      procedure_.TypeEntry(static_cast<EntryField>(6 + i), texts[static_cast<std::size_t>(i)]);
    }
  }

  FakeChannelSource source_;
  BalancingProcedure procedure_;
};

TEST_F(DualPlaneProcedureTest, TrialRunsRecoverCoefficientsAndCorrectionZeroesBothSensors) {
  const InfluenceCoefficients k{FromPolar(0.11, 35.0), FromPolar(0.045, 80.0),
                                FromPolar(0.03, 215.0), FromPolar(0.13, 120.0)};
  RotorRig rig(k, FromPolar(8.0, 20.0), FromPolar(5.5, 250.0));
  // The first NEXT opens the initial measurement page.
  ASSERT_TRUE(procedure_.Next());
  rig.Publish(source_, true);
  MeasureRun(procedure_, source_);
  ASSERT_TRUE(procedure_.Next());  // trial 1 attach
  procedure_.TypeEntry(EntryField::kTrialMass1, "12");
  ASSERT_TRUE(procedure_.Next());
  rig.Fix(0, 12.0, 0.0);
  rig.Publish(source_, true);
  MeasureRun(procedure_, source_);
  ASSERT_TRUE(procedure_.Next());  // trial 2 attach
  // NEXT stays refused until the second trial mass is typed.
  EXPECT_FALSE(procedure_.CanGoNext());
  procedure_.TypeEntry(EntryField::kTrialMass2, "8");
  ASSERT_TRUE(procedure_.Next());
  // Trial 1 comes off before trial 2 goes on, so each trial run holds one weight.
  rig.Remove(0, 12.0, 0.0);
  rig.Fix(1, 8.0, 0.0);
  rig.Publish(source_, true);
  MeasureRun(procedure_, source_);

  const ProcedureState& state = procedure_.State();
  ASSERT_TRUE(state.CharacteristicsValid);
  EXPECT_NEAR(std::abs(state.Kaa - k.kaa), 0.0, 1e-9);
  EXPECT_NEAR(std::abs(state.Kab - k.kab), 0.0, 1e-9);
  EXPECT_NEAR(std::abs(state.Kba - k.kba), 0.0, 1e-9);
  EXPECT_NEAR(std::abs(state.Kbb - k.kbb), 0.0, 1e-9);
  // Index 3 of the polar arrays is Kbb, as the expected 0.13 at 120° shows.
  EXPECT_NEAR(state.InfluenceMagnitude[3], 0.13, 1e-9);
  EXPECT_NEAR(state.InfluenceAngle[3], 120.0, 1e-9);

  ASSERT_TRUE(procedure_.Next());  // first correction
  const RunTable& table = procedure_.Table();
  // Header, initial run and two trial runs make four rows; the correction is written in the last
  // one.
  ASSERT_EQ(table.Rows(), 4);
  // Columns 6–9 hold mass 1, angle 1, mass 2 and angle 2, written with one decimal.
  EXPECT_EQ(table.Text(3, 6), procedure_.Numbers().Fixed(state.CorrMass[0], 1));
  EXPECT_EQ(table.Text(3, 9), procedure_.Numbers().Fixed(state.CorrAngle[1], 1));
  // Both trial weights show as struck, matching the rig, where both come off before the
  // corrections go on.
  EXPECT_TRUE(procedure_.CellStruck(1, 6));
  EXPECT_TRUE(procedure_.CellStruck(2, 8));
  rig.Remove(1, 8.0, 0.0);
  rig.Fix(0, state.CorrMass[0], state.CorrAngle[0]);
  rig.Fix(1, state.CorrMass[1], state.CorrAngle[1]);
  EXPECT_NEAR(std::abs(rig.SensorA()), 0.0, 1e-9);
  EXPECT_NEAR(std::abs(rig.SensorB()), 0.0, 1e-9);

  ASSERT_TRUE(procedure_.Next());  // 1. run measure
  rig.Publish(source_, true);
  MeasureRun(procedure_, source_);
  EXPECT_EQ(table.Text(4, 0), "1. run");
  // A perfect correction shows zero amplitude on both sensors.
  EXPECT_EQ(table.Text(4, 1), "0.0");
  EXPECT_EQ(table.Text(4, 3), "0.0");
  EXPECT_EQ(table.Text(4, 5), "1480.0");
}

TEST_F(DualPlaneProcedureTest, TrialWeightsShowInTheRunBeforeTheirRows) {
  procedure_.Next();
  TypeInitialRun("8", "20", "5", "250");
  procedure_.Next();
  // With '.' as separator, '12,5' is refused.
  EXPECT_THROW(procedure_.TypeEntry(EntryField::kTrialMass1, "12,5"), std::invalid_argument);
  procedure_.TypeEntry(EntryField::kTrialMass1, "12");
  procedure_.Next();
  const RunTable& table = procedure_.Table();
  // Trial mass 1 is shown in the row before its trial run, the initial run, at angle 0. The plane
  // 2 columns there stay empty.
  EXPECT_EQ(table.Text(1, 6), "12");
  EXPECT_EQ(table.Value(1, 6), 12.0);
  EXPECT_EQ(table.Text(1, 7), "0");
  EXPECT_EQ(table.Text(1, 8), "");
  TypeInitialRun("9", "30", "6", "240");
  procedure_.Next();
  procedure_.TypeEntry(EntryField::kTrialMass2, "7.5");
  procedure_.Next();
  EXPECT_EQ(table.Text(2, 0), "Trial 1 [12g]");
  EXPECT_EQ(table.Text(3, 0), "Trial 2 [7.5g]");
  // Row 2 shows trial 2's weight on plane 2 and nothing on plane 1. That weight is not struck
  // while it is the one on the rotor.
  EXPECT_EQ(table.Text(2, 6), "");
  EXPECT_EQ(table.Text(2, 8), "7.5");
  EXPECT_EQ(table.Text(2, 9), "0");
  EXPECT_FALSE(procedure_.CellStruck(2, 8));
  EXPECT_TRUE(procedure_.CellStruck(1, 6));
}

TEST_F(DualPlaneProcedureTest, KnownCoefficientsGoStraightToTheFirstCorrection) {
  procedure_.Next();
  TypeInitialRun("3", "0", "0", "0");
  procedure_.Next();
  procedure_.SetUseTrialWeight(false);
  // Coefficients 2, 1, 1, 2 at 0°: the hand-worked case needs 2 g at 180° and 1 g at 0°.
  TypeCoefficients({"2", "1", "1", "2", "0", "0", "0", "0"});
  ASSERT_TRUE(procedure_.Next());
  // With coefficients typed, the trial runs are skipped and NEXT lands on step 5.
  EXPECT_EQ(procedure_.State().Step, 5);
  EXPECT_TRUE(procedure_.State().CharacteristicsValid);
  EXPECT_EQ(procedure_.Page().title, "1. Correction");
  const RunTable& table = procedure_.Table();
  // Only header and initial run exist, so the correction is written in row 1.
  ASSERT_EQ(table.Rows(), 2);
  EXPECT_EQ(table.Text(1, 6), "2.0");
  EXPECT_EQ(table.Text(1, 7), "180.0");
  EXPECT_EQ(table.Text(1, 8), "1.0");
  EXPECT_EQ(table.Text(1, 9), "0.0");
}

TEST_F(DualPlaneProcedureTest, SingularCoefficientsLeaveThePreviousCorrection) {
  procedure_.Next();
  TypeInitialRun("3", "0", "0", "0");
  procedure_.Next();
  procedure_.SetUseTrialWeight(false);
  TypeCoefficients({"2", "1", "1", "2", "0", "0", "0", "0"});
  procedure_.Next();
  // BACK from the correction marks the coefficients invalid.
  ASSERT_TRUE(procedure_.Back());
  EXPECT_FALSE(procedure_.State().CharacteristicsValid);
  // Plane 2 acts exactly like twice plane 1.
  TypeCoefficients({"1", "2", "2", "4", "0", "0", "0", "0"});
  // NEXT still succeeds with the singular set, and the correction from the first set stays both in
  // the state and in the table.
  ASSERT_TRUE(procedure_.Next());
  EXPECT_EQ(procedure_.State().CorrMass[0], 2.0);
  EXPECT_EQ(procedure_.State().CorrMass[1], 1.0);
  EXPECT_EQ(procedure_.Table().Text(1, 6), "2.0");
  EXPECT_EQ(procedure_.Table().Text(1, 9), "0.0");
}

TEST_F(DualPlaneProcedureTest, ZeroTrialMassGivesNoCoefficients) {
  procedure_.Next();
  TypeInitialRun("8", "20", "5", "250");
  procedure_.Next();
  procedure_.TypeEntry(EntryField::kTrialMass1, "10");
  procedure_.Next();
  TypeInitialRun("9", "30", "6", "240");
  procedure_.Next();
  procedure_.TypeEntry(EntryField::kTrialMass2, "0");
  procedure_.Next();
  TypeInitialRun("10", "40", "9", "200");
  // With a zero second trial mass, the coefficients stay invalid even once the second trial run is
  // typed.
  EXPECT_FALSE(procedure_.State().CharacteristicsValid);
}

TEST_F(DualPlaneProcedureTest, InitialRunNeedsEveryMeasuredCell) {
  procedure_.Next();
  procedure_.TypeRunValue(1, "8");
  procedure_.TypeRunValue(2, "20");
  procedure_.TypeRunValue(3, "5");
  // Regression: the second angle and the speed were not required before NEXT.
  EXPECT_FALSE(procedure_.CanGoNext());
  procedure_.TypeRunValue(4, "250");
  // The speed cell is required as well as all four vector cells.
  EXPECT_FALSE(procedure_.CanGoNext());
  procedure_.TypeRunValue(5, "1500");
  EXPECT_TRUE(procedure_.CanGoNext());
}

TEST_F(DualPlaneProcedureTest, HeaderUsesTheChannelUnits) {
  procedure_.Next();
  const RunTable& table = procedure_.Table();
  ASSERT_EQ(table.Columns(), 10);
  const char* expected[] = {"",
                            "VIB1 [um]",
                            "ANGLE1 [\u00B0]",
                            "VIB2 [mm/s]",
                            "ANGLE2 [\u00B0]",
                            "SPEED [1/min]",
                            "CORR. MASS 1 [g]",
                            "CORR. ANGLE 1 [\u00B0]",
                            "CORR. MASS 2 [g]",
                            "CORR. ANGLE 2 [\u00B0]"};
  // Phase channels with unit 'deg' show a degree sign, and the correction columns are always in
  // grams.
  for (int column = 0; column < 10; ++column) EXPECT_EQ(table.Text(0, column), expected[column]);
}

TEST_F(DualPlaneProcedureTest, AveragesBothSensorsAndTheSpeed) {
  procedure_.Next();
  source_.SetVector(0, FromPolar(2.0, 10.0));
  source_.SetVector(1, FromPolar(4.0, 200.0));
  source_.values[4] = 1000.0;
  source_.time = 1;
  procedure_.ReadChannels();
  procedure_.PressMeasure();
  source_.time = 2;
  procedure_.ReadChannels();
  source_.SetVector(0, FromPolar(2.0, 10.0) + Complex(0, 1));
  source_.SetVector(1, FromPolar(4.0, 200.0) - Complex(0, 1));
  source_.values[4] = 1100.0;
  source_.time = 3;
  procedure_.ReadChannels();
  const RunTable& table = procedure_.Table();
  const Complex a = FromPolar(2.0, 10.0) + Complex(0, 0.5);
  const Complex b = FromPolar(4.0, 200.0) - Complex(0, 0.5);
  EXPECT_NEAR(table.Value(1, 1), std::abs(a), 1e-12);
  EXPECT_NEAR(table.Value(1, 2), AveragedAngle(a), 1e-9);
  EXPECT_NEAR(table.Value(1, 3), std::abs(b), 1e-12);
  EXPECT_NEAR(table.Value(1, 4), AveragedAngle(b), 1e-9);
  // The expected means are the vector mean of v and v + i on each sensor, and the speeds 1000 and
  // 1100 averaged to 1050.
  EXPECT_NEAR(table.Value(1, 5), 1050.0, 1e-9);
  EXPECT_EQ(table.Text(1, 5), "1050.0");
  // Sensor B also gets plot vectors in dual-plane mode.
  ASSERT_EQ(procedure_.PlotVectors(1).size(), 2u);
}

}  // namespace
}  // namespace gyrobal
