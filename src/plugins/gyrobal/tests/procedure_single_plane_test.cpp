/*
 * Drives BalancingProcedure in single-plane mode against FakeChannelSource, whose default three
 * channels are amplitude, phase and speed. The tests cover full balancing runs from measured and
 * typed values, the known-characteristic shortcut and divided corrections. They also cover the
 * measuring loop of ReadChannels and PressMeasure. The measuring tests pin down when readings are
 * folded into the vector average, when a measurement starts and stops, and what zero speed and
 * out-of-range phases become. Table columns here are 1 amplitude, 2 phase, 3 speed, 4 correction
 * mass and 5 correction angle.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "balancing_procedure.hpp"
#include "fake_channel_source.hpp"
#include "rotor_rig.hpp"

namespace gyrobal {
namespace {

using testing::FakeChannelSource;
using testing::MeasureRun;
using testing::RotorRig;

class SinglePlaneProcedureTest : public ::testing::Test {
 protected:
  SinglePlaneProcedureTest() : procedure_('.') {
    procedure_.SetChannelSource(&source_);
    // The speed channel reads 1480, so measured runs show a nonzero speed.
    source_.values[2] = 1480.0;
  }

  // Takes the wizard to the initial measurement page.
  void ToInitialMeasure() { ASSERT_TRUE(procedure_.Next()); }

  FakeChannelSource source_;
  BalancingProcedure procedure_;
};

class SinglePlaneBalancingTest : public SinglePlaneProcedureTest,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(SinglePlaneBalancingTest, CorrectionFromMeasuredRunsCancelsTheVibration) {
  const bool leave_trial_weight = GetParam();
  const Complex k = FromPolar(0.25, 65.0);
  // One plane uses only kaa; the other coefficients stay zero.
  RotorRig rig({k, {}, {}, {}}, FromPolar(9.0, 40.0));

  ToInitialMeasure();
  rig.Publish(source_, false);
  MeasureRun(procedure_, source_);
  ASSERT_TRUE(procedure_.Next());  // trial attach
  procedure_.TypeEntry(EntryField::kTrialMass1, "20");
  ASSERT_TRUE(procedure_.Next());  // trial measure
  rig.Fix(0, 20.0, 0.0);
  rig.Publish(source_, false);
  MeasureRun(procedure_, source_);

  ASSERT_TRUE(procedure_.Next());  // first correction
  // Chosen after the correction page opens; it decides whether the trial cell is struck.
  procedure_.SetLeaveTrialWeight(leave_trial_weight);
  const ProcedureState& state = procedure_.State();
  ASSERT_TRUE(state.CharacteristicsValid);
  // The characteristic is 1/|k| = 4 g per unit, at k's own angle of 65°.
  EXPECT_NEAR(state.InfluenceMagnitude[0], 1.0 / std::abs(k), 1e-9);
  EXPECT_NEAR(state.InfluenceAngle[0], 65.0, 1e-9);
  const RunTable& table = procedure_.Table();
  // The correction goes in row 2, the trial-run row, in columns 4 and 5.
  EXPECT_EQ(table.Value(2, 4), state.CorrMass[0]);
  EXPECT_EQ(table.Text(2, 4), procedure_.Numbers().Fixed(state.CorrMass[0], 1));
  EXPECT_EQ(table.Text(2, 5), procedure_.Numbers().Fixed(state.CorrAngle[0], 1));
  // The trial weight in row 1 is struck only when it is to be removed.
  EXPECT_EQ(procedure_.CellStruck(1, 4), !leave_trial_weight);

  if (!leave_trial_weight) rig.Remove(0, 20.0, 0.0);
  rig.Fix(0, state.CorrMass[0], state.CorrAngle[0]);
  ASSERT_TRUE(procedure_.Next());  // 1. run measure
  rig.Publish(source_, false);
  MeasureRun(procedure_, source_);
  EXPECT_EQ(table.Text(3, 0), "1. run");
  EXPECT_NEAR(table.Value(3, 1), 0.0, 1e-9);
  EXPECT_EQ(table.Text(3, 1), "0.0");
  EXPECT_EQ(table.Text(3, 3), "1480.0");
}

INSTANTIATE_TEST_SUITE_P(LeaveTrialWeight, SinglePlaneBalancingTest, ::testing::Bool());

TEST_F(SinglePlaneProcedureTest, SecondCorrectionTrimsWhatTheFirstLeft) {
  // The first correction is fixed 10 % light; the second one from the 1. run removes the rest.
  RotorRig rig({FromPolar(0.1, 300.0), {}, {}, {}}, FromPolar(5.0, 200.0));
  ToInitialMeasure();
  rig.Publish(source_, false);
  MeasureRun(procedure_, source_);
  procedure_.Next();
  procedure_.TypeEntry(EntryField::kTrialMass1, "15");
  procedure_.Next();
  rig.Fix(0, 15.0, 0.0);
  rig.Publish(source_, false);
  MeasureRun(procedure_, source_);
  procedure_.Next();
  rig.Remove(0, 15.0, 0.0);
  // Only 90 % of the first correction is fixed, so 10 % of the 5 units, 0.5 units, remains.
  rig.Fix(0, 0.9 * procedure_.State().CorrMass[0], procedure_.State().CorrAngle[0]);
  procedure_.Next();
  rig.Publish(source_, false);
  MeasureRun(procedure_, source_);
  ASSERT_TRUE(procedure_.Next());  // 2. correction
  EXPECT_EQ(procedure_.Page().title, "2. Correction");
  rig.Fix(0, procedure_.State().CorrMass[0], procedure_.State().CorrAngle[0]);
  EXPECT_NEAR(std::abs(rig.SensorA()), 0.0, 1e-9);
  // At 1/0.1 = 10 g per unit, the 0.5 units left need 5.0 g; this is written in the 1. run row.
  EXPECT_EQ(procedure_.Table().Text(3, 4), procedure_.Numbers().Fixed(5.0, 1));
}

TEST_F(SinglePlaneProcedureTest, CharacteristicFollowsTheTrialRunWhenReadingsNeverChange) {
  // Regression: the characteristic was computed before the first fold of the average, and with
  // steady readings no later update on the trial page refreshed it.
  ToInitialMeasure();
  // Readings 3+4i and then 8+4i with a 10 g trial differ by 5 units at 0°, so the characteristic
  // is 10/5 = 2 g per unit at 0°.
  source_.SetVector(0, {3.0, 4.0});
  MeasureRun(procedure_, source_);
  procedure_.Next();
  procedure_.TypeEntry(EntryField::kTrialMass1, "10");
  procedure_.Next();
  source_.SetVector(0, {8.0, 4.0});
  MeasureRun(procedure_, source_);
  procedure_.Next();
  EXPECT_NEAR(procedure_.State().InfluenceMagnitude[0], 2.0, 1e-12);
  EXPECT_NEAR(procedure_.State().InfluenceAngle[0], 0.0, 1e-9);
}

TEST_F(SinglePlaneProcedureTest, VectorAverageCancelsAComponentTurningFromReadingToReading) {
  ToInitialMeasure();
  const Complex steady = FromPolar(4.0, 30.0);
  // A 3-unit part turning 45° per reading goes through a full circle over k = 0..7, so it cancels
  // in the vector mean and only 4 at 30° remains.
  auto publish = [&](int k) { source_.SetVector(0, steady + FromPolar(3.0, 45.0 * k)); };
  publish(0);
  source_.time = 1.0;
  procedure_.ReadChannels();
  procedure_.PressMeasure();
  for (int k = 0; k < 8; ++k) {
    publish(k);
    source_.time += 0.1;
    procedure_.ReadChannels();
  }
  // The readings span well under the five-second default, so measuring is still on.
  EXPECT_TRUE(procedure_.State().Measuring);
  EXPECT_EQ(procedure_.State().AverageCount, 8);
  EXPECT_NEAR(procedure_.Table().Value(1, 1), 4.0, 1e-9);
  EXPECT_NEAR(procedure_.Table().Value(1, 2), 30.0, 1e-9);
  EXPECT_EQ(procedure_.Table().Text(1, 2), "30.0");
}

TEST_F(SinglePlaneProcedureTest, MeasurementAtZeroSpeedGivesZeroAt270) {
  ToInitialMeasure();
  source_.SetVector(0, FromPolar(6.0, 80.0));
  source_.values[2] = 0.0;
  MeasureRun(procedure_, source_);
  // At zero speed the amplitude is taken as zero, and the zero vector's angle shows as 270.
  EXPECT_EQ(procedure_.State().CurrentValues[0], 0.0);
  EXPECT_EQ(procedure_.Table().Text(1, 1), "0.0");
  EXPECT_EQ(procedure_.Table().Text(1, 2), "270.0");
  EXPECT_EQ(procedure_.Table().Text(1, 3), "0.0");
}

TEST_F(SinglePlaneProcedureTest, ZeroSecondsStopsAtTheFirstReadingAfterTheStart) {
  procedure_.SetAutoStopSeconds(0.0);
  ToInitialMeasure();
  source_.time = 2.0;
  procedure_.ReadChannels();
  procedure_.PressMeasure();
  source_.values[0] = 3.0;  // changes in the starting reading: two folds
  procedure_.ReadChannels();
  EXPECT_TRUE(procedure_.State().Measuring);
  EXPECT_EQ(procedure_.State().AverageCount, 2);
  source_.values[0] = 5.0;
  // The next new reading ends the measurement without being folded, so the count stays 2 and the 5
  // never reaches the table.
  procedure_.ReadChannels();
  EXPECT_FALSE(procedure_.State().Measuring);
  EXPECT_EQ(procedure_.State().AverageCount, 2);
  EXPECT_EQ(procedure_.Table().Text(1, 1), "3.0");
}

TEST_F(SinglePlaneProcedureTest, NoMeasurementStartsWithoutATimeStamp) {
  ToInitialMeasure();
  // With time stamp 0, a press neither starts measuring nor stays requested.
  source_.time = 0.0;
  procedure_.PressMeasure();
  procedure_.ReadChannels();
  EXPECT_FALSE(procedure_.State().Measuring);
  EXPECT_FALSE(procedure_.State().MeasureRequested);
}

TEST_F(SinglePlaneProcedureTest, StopEndsTheMeasurementAndKeepsItsAverage) {
  ToInitialMeasure();
  source_.values[0] = 2.0;
  MeasureRun(procedure_, source_);
  procedure_.PressMeasure();
  source_.time += 1;
  source_.values[0] = 4.0;
  procedure_.ReadChannels();
  ASSERT_TRUE(procedure_.State().Measuring);
  // A press during measuring stops it and returns true, and later readings leave the table at 4.0.
  EXPECT_TRUE(procedure_.PressMeasure());
  EXPECT_FALSE(procedure_.State().Measuring);
  source_.values[0] = 9.0;
  procedure_.ReadChannels();
  EXPECT_EQ(procedure_.Table().Text(1, 1), "4.0");
}

TEST_F(SinglePlaneProcedureTest, ReadingBringsPhaseIntoRangeAndNeedsAllChannels) {
  source_.values = {2.0, 370.0, 1000.0, 0, 0};
  procedure_.ReadChannels();
  // 370 is reduced to 10 and -30 to 330.
  EXPECT_EQ(procedure_.State().CurrentValues[1], 10.0);
  source_.values[1] = -30.0;
  procedure_.ReadChannels();
  EXPECT_EQ(procedure_.State().CurrentValues[1], 330.0);

  // With only two channels the speed is missing, so the reading is skipped and the amplitude stays
  // 2.
  source_.count = 2;
  source_.values[0] = 7.0;
  procedure_.ReadChannels();
  EXPECT_EQ(procedure_.State().CurrentValues[0], 2.0);
}

TEST_F(SinglePlaneProcedureTest, SteadyReadingsInAnotherPhaseConventionAreNoNewReadings) {
  // Regression: -30 was compared with the stored 330 and counted as a change at every paint,
  // folding the same reading into the average again and again.
  ToInitialMeasure();
  source_.values = {2.0, -30.0, 1000.0, 0, 0};
  source_.time = 1;
  procedure_.ReadChannels();
  procedure_.PressMeasure();
  for (int paint = 0; paint < 4; ++paint) {
    source_.time += 0.5;
    procedure_.ReadChannels();
  }
  // The phase is compared after reduction, so steady -30 readings count once.
  EXPECT_EQ(procedure_.State().AverageCount, 1);
  EXPECT_EQ(procedure_.Table().Text(1, 2), "330.0");
}

TEST_F(SinglePlaneProcedureTest, TypedRunValuesDriveTheCorrection) {
  ToInitialMeasure();
  procedure_.TypeRunValue(1, "10");
  procedure_.TypeRunValue(2, "0");
  // The speed is still empty, so NEXT is refused.
  EXPECT_FALSE(procedure_.CanGoNext());
  procedure_.TypeRunValue(3, "1500");
  ASSERT_TRUE(procedure_.Next());
  procedure_.TypeEntry(EntryField::kTrialMass1, "10");
  ASSERT_TRUE(procedure_.Next());
  procedure_.TypeRunValue(1, "10");
  procedure_.TypeRunValue(2, "90");
  procedure_.TypeRunValue(3, "1500");
  ASSERT_TRUE(procedure_.Next());
  // The hand-worked example: 0.7071 g per unit at 135°, correction 7.1 g at 45°.
  EXPECT_EQ(procedure_.Table().Text(2, 4), "7.1");
  EXPECT_EQ(procedure_.Table().Text(2, 5), "45.0");
  // 10 g over |D| = 14.142 units gives 0.7071, at D's angle of 135°.
  EXPECT_EQ(procedure_.EntryText(EntryField::kSystemCharacteristic), "0.7071");
  EXPECT_EQ(procedure_.EntryText(EntryField::kSystemAngle), "135.00");
}

TEST_F(SinglePlaneProcedureTest, BadTypedTextChangesNothing) {
  ToInitialMeasure();
  procedure_.TypeRunValue(1, "12.5");
  EXPECT_THROW(procedure_.TypeRunValue(1, "12,5"), std::invalid_argument);
  // Column 4 cannot be typed on this page, and the refused texts leave the cell at 12.5.
  EXPECT_THROW(procedure_.TypeRunValue(4, "3"), std::invalid_argument);
  EXPECT_EQ(procedure_.Table().Text(1, 1), "12.5");
  EXPECT_EQ(procedure_.Table().Value(1, 1), 12.5);

  procedure_.TypeRunValue(2, "1");
  procedure_.TypeRunValue(3, "1");
  procedure_.Next();
  // After NEXT, the initial row can no longer be typed, and entries not on this page are logic
  // errors. Bad mass text is refused as invalid, and the trial mass stays empty.
  EXPECT_THROW(procedure_.TypeRunValue(1, "3"), std::logic_error);
  EXPECT_THROW(procedure_.TypeEntry(EntryField::kTrialMass1, "1x"), std::invalid_argument);
  EXPECT_THROW(procedure_.TypeEntry(EntryField::kSystemAngle, "1"), std::logic_error);
  EXPECT_THROW(procedure_.TypeEntry(EntryField::kTrialMass2, "1"), std::logic_error);
  EXPECT_EQ(procedure_.State().TrialMass1, "");
}

TEST_F(SinglePlaneProcedureTest, EmptyTypedValueCountsAsZeroButLeavesTheCellUnfilled) {
  ToInitialMeasure();
  procedure_.TypeRunValue(1, "4");
  procedure_.TypeRunValue(1, "");
  EXPECT_EQ(procedure_.Table().Value(1, 1), 0.0);
  EXPECT_FALSE(procedure_.Table().Cell(1, 1).Filled());
}

TEST_F(SinglePlaneProcedureTest, KnownCharacteristicSkipsTheTrialRun) {
  ToInitialMeasure();
  procedure_.TypeRunValue(1, "10");
  procedure_.TypeRunValue(2, "0");
  procedure_.TypeRunValue(3, "1500");
  procedure_.Next();
  procedure_.SetUseTrialWeight(false);
  // The page switches as soon as trial weights are turned off.
  EXPECT_EQ(procedure_.Page().title, "Enter Sys.Char.");
  EXPECT_FALSE(procedure_.CanGoNext());
  procedure_.TypeEntry(EntryField::kSystemCharacteristic, "0.5");
  EXPECT_FALSE(procedure_.CanGoNext());
  procedure_.TypeEntry(EntryField::kSystemAngle, "90");
  ASSERT_TRUE(procedure_.Next());
  EXPECT_EQ(procedure_.State().Step, 3);
  EXPECT_TRUE(procedure_.State().CharacteristicsValid);
  EXPECT_EQ(procedure_.Page().title, "1. Correction");
  EXPECT_EQ(procedure_.Table().Rows(), 2);
  // 10 units at 0.5 g per unit gives 5.0 g.
  EXPECT_EQ(procedure_.Table().Text(1, 4), "5.0");
  EXPECT_EQ(procedure_.Table().Text(1, 5), "90.0");  // 0 + 180 - 90

  ASSERT_TRUE(procedure_.Back());
  // BACK returns to step 1 and marks the typed characteristic invalid.
  EXPECT_EQ(procedure_.State().Step, 1);
  EXPECT_FALSE(procedure_.State().CharacteristicsValid);
}

TEST_F(SinglePlaneProcedureTest, DivideShowsBothPositionsInTheCells) {
  ToInitialMeasure();
  procedure_.TypeRunValue(1, "20");
  procedure_.TypeRunValue(2, "45");
  procedure_.TypeRunValue(3, "1500");
  procedure_.Next();
  procedure_.SetUseTrialWeight(false);
  procedure_.TypeEntry(EntryField::kSystemCharacteristic, "0.5");
  procedure_.TypeEntry(EntryField::kSystemAngle, "180");
  procedure_.Next();
  // 10 g at 45 + 180 - 180 = 45°.
  procedure_.SetDivide(0, true, 8);
  // 10 g at 45° already sits on a position of eight, so the whole mass stays there and 90° gets 0.
  // The cells read as total [first / second].
  EXPECT_EQ(procedure_.Table().Text(1, 4), "10.0 [10.0 / 0.0]");
  EXPECT_EQ(procedure_.Table().Text(1, 5), "45.0 [45.0 / 90.0]");
  // 45° is position 2 and 90° is position 3 of eight.
  EXPECT_EQ(procedure_.SplitPositionNumber(0, 0), 2);
  EXPECT_EQ(procedure_.SplitPositionNumber(0, 1), 3);
  EXPECT_THROW(procedure_.SetDivide(0, true, 2), std::invalid_argument);
  // A refused divide leaves the count at 8.
  EXPECT_EQ(procedure_.State().DivideCount[0], 8);
  procedure_.SetDivide(0, false, 8);
  EXPECT_EQ(procedure_.Table().Text(1, 4), "10.0");
}

TEST_F(SinglePlaneProcedureTest, EqualTrialRunLeavesTheCharacteristicInvalid) {
  ToInitialMeasure();
  source_.SetVector(0, FromPolar(5.0, 60.0));
  MeasureRun(procedure_, source_);
  procedure_.Next();
  procedure_.TypeEntry(EntryField::kTrialMass1, "10");
  procedure_.Next();
  // The same reading again gives no difference and so no characteristic, and NEXT does not change
  // that.
  MeasureRun(procedure_, source_);
  EXPECT_FALSE(procedure_.State().CharacteristicsValid);
  procedure_.Next();
  EXPECT_FALSE(procedure_.State().CharacteristicsValid);
}

TEST_F(SinglePlaneProcedureTest, SmallTrialEffectIsFlagged) {
  ToInitialMeasure();
  procedure_.TypeRunValue(1, "10");
  procedure_.TypeRunValue(2, "0");
  procedure_.TypeRunValue(3, "1500");
  procedure_.Next();
  procedure_.TypeEntry(EntryField::kTrialMass1, "1");
  procedure_.Next();
  procedure_.TypeRunValue(1, "12");
  procedure_.TypeRunValue(2, "0");
  EXPECT_TRUE(procedure_.TrialWeightTooSmall());  // |T - O| = 2 < 3.3
  procedure_.TypeRunValue(1, "14");
  // 14 gives |T - O| = 4, which is no longer flagged.
  EXPECT_FALSE(procedure_.TrialWeightTooSmall());
}

TEST_F(SinglePlaneProcedureTest, PlotVectorsHoldCurrentThenEveryRun) {
  ToInitialMeasure();
  source_.SetVector(0, {0.0, 2.0});
  procedure_.TypeRunValue(1, "3");
  procedure_.TypeRunValue(2, "180");
  source_.time = 1;
  procedure_.ReadChannels();
  const auto& vectors = procedure_.PlotVectors(0);
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_NEAR(std::abs(vectors[0] - Complex(0, 2)), 0.0, 1e-12);
  // Index 0 is the current reading and index 1 the typed run, 3 units at 180° = -3.
  EXPECT_NEAR(std::abs(vectors[1] - Complex(-3, 0)), 0.0, 1e-12);
  // Sensor B has no vectors in single-plane mode.
  EXPECT_TRUE(procedure_.PlotVectors(1).empty());
}

}  // namespace
}  // namespace gyrobal
