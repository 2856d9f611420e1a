/*
 * Checks that a setup taken with Stored and given to Restore on a second procedure reproduces the
 * state and every table text. Restore must throw std::invalid_argument on damaged data and leave
 * the earlier state as it was. The fixture types a dual-plane session up to the first correction,
 * with the plane 2 correction divided. A single-plane case checks that a known characteristic
 * shows in the entry fields.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "balancing_procedure.hpp"
#include "fake_channel_source.hpp"

namespace gyrobal {
namespace {

using testing::FakeChannelSource;

// A dual-plane procedure on its first correction page from typed values and trial masses.
class RestoreTest : public ::testing::Test {
 protected:
  RestoreTest() : original_('.'), restored_('.') {
    source_.count = 5;
    // Both procedures share the fake source, but only the original is driven.
    original_.SetChannelSource(&source_);
    restored_.SetChannelSource(&source_);
    original_.SetDualPlane(true);
    original_.Next();
    TypeRun({"8", "20", "5", "250", "1500"});
    original_.Next();
    original_.TypeEntry(EntryField::kTrialMass1, "12");
    original_.Next();
    TypeRun({"9", "60", "5.5", "260", "1500"});
    original_.Next();
    original_.TypeEntry(EntryField::kTrialMass2, "8");
    original_.Next();
    TypeRun({"7", "30", "6", "220", "1500"});
    original_.Next();
    // Divides the plane 2 correction onto six positions, so the compared texts include the divided
    // form.
    original_.SetDivide(1, true, 6);
  }

  void TypeRun(const std::array<const char*, 5>& texts) {
    for (int column = 1; column <= 5; ++column) {
      original_.TypeRunValue(column, texts[static_cast<std::size_t>(column - 1)]);
    }
  }

  FakeChannelSource source_;
  BalancingProcedure original_;
  BalancingProcedure restored_;
};

TEST_F(RestoreTest, RestoredProcedureShowsTheSameResults) {
  ASSERT_EQ(original_.State().Step, 5);
  ASSERT_TRUE(original_.State().CharacteristicsValid);
  restored_.Restore(original_.Stored());
  const ProcedureState& a = original_.State();
  const ProcedureState& b = restored_.State();
  EXPECT_EQ(b.Step, 5);
  EXPECT_TRUE(b.DualPlane);
  EXPECT_TRUE(b.CharacteristicsValid);
  EXPECT_NEAR(std::abs(b.Kbb - a.Kbb), 0.0, 1e-12);
  EXPECT_NEAR(b.CorrMass[0], a.CorrMass[0], 1e-9);
  EXPECT_NEAR(b.CorrAngle[1], a.CorrAngle[1], 1e-9);
  EXPECT_TRUE(b.DivideEnabled[1]);
  ASSERT_EQ(restored_.Table().Rows(), original_.Table().Rows());
  for (int row = 0; row < original_.Table().Rows(); ++row) {
    for (int column = 0; column < 10; ++column) {
      EXPECT_EQ(restored_.Table().Text(row, column), original_.Table().Text(row, column))
          << row << "," << column;
    }
  }
}

TEST_F(RestoreTest, DamagedDataIsRefusedAndNothingChanges) {
  restored_.Restore(original_.Stored());
  StoredProcedure wrong_columns = original_.Stored();
  // Each copy spoils one part: single plane with the dual-plane table, a step far out of range,
  // two divide positions, mass text that is no number, and a NaN cell value.
  wrong_columns.DualPlane = false;
  StoredProcedure bad_step = original_.Stored();
  bad_step.Step = 1 << 30;
  StoredProcedure bad_divide = original_.Stored();
  bad_divide.DivideCount[0] = 2;
  StoredProcedure bad_mass = original_.Stored();
  bad_mass.TrialMass2 = "8 g";
  StoredProcedure bad_value = original_.Stored();
  bad_value.Table.Set(1, 1, "?", std::numeric_limits<double>::quiet_NaN());
  for (const StoredProcedure* stored :
       {&wrong_columns, &bad_step, &bad_divide, &bad_mass, &bad_value}) {
    EXPECT_THROW(restored_.Restore(*stored), std::invalid_argument);
    // After each refused restore, the state and table from the first good restore must still show.
    EXPECT_EQ(restored_.State().Step, 5);
    EXPECT_TRUE(restored_.State().DualPlane);
    EXPECT_EQ(restored_.Table().Text(1, 1), "8");
  }
}

TEST(RestoreSinglePlaneTest, KnownCharacteristicIsOfferedForTyping) {
  BalancingProcedure procedure('.');
  StoredProcedure stored;
  stored.UseTrialWeight = false;
  stored.InfluenceMagnitude[0] = 0.25;
  stored.InfluenceAngle[0] = 30;
  stored.Step = -1;
  procedure.Restore(stored);
  // The characteristic is shown with four decimals and the angle with two.
  EXPECT_EQ(procedure.EntryText(EntryField::kSystemCharacteristic), "0.2500");
  EXPECT_EQ(procedure.EntryText(EntryField::kSystemAngle), "30.00");
  // Even at step -1, the restored table holds the header and one run row.
  EXPECT_EQ(procedure.Table().Rows(), 2);
}

}  // namespace
}  // namespace gyrobal
