/*
 * Tests for the step wizard of BalancingProcedure. The fixture connects a FakeChannelSource and
 * walks forward step by step, filling each run and typing whatever entries a step needs before
 * calling Next. A parameterised suite checks the run-table rows and the page title for each
 * combination of plane mode and trial-weight choice. Single tests cover the channel page, the
 * instruction texts, the buttons, Back, Reset, analyse mode, the table headers, linked-instance
 * calls and the checks on options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "balancing_procedure.hpp"
#include "fake_channel_source.hpp"
#include "page_prompts.hpp"

namespace gyrobal {
namespace {

using testing::FakeChannelSource;

class StepsTest : public ::testing::Test {
 protected:
  // The procedure reads its channels from source_, so each test changes source_ (count, time,
  // values, units, acquiring) to steer what the procedure sees.
  StepsTest() : procedure_('.') { procedure_.SetChannelSource(&source_); }

  // The channel count is raised to 5 before switching, because the dual-plane channel page refuses
  // Next with 4 channels (ChannelPageNeedsEnoughChannels). The switch itself resets the procedure
  // to step -1 (SwitchingThePlaneModeResets).
  void UseDualPlane() {
    source_.count = 5;
    procedure_.SetDualPlane(true);
  }

  // Fills the measured cells of the last row so that NEXT is offered.
  void FillRun() {
    // Types "1" into every editable column of the last row, which is enough to enable NEXT on a
    // measurement page.
    for (int column : procedure_.EditableColumns()) procedure_.TypeRunValue(column, "1");
  }

  // Walks forward to `step`, filling runs and trial masses on the way.
  void WalkTo(int step) {
    // Step -1 is the channel page. Each pass prepares the current step and then calls Next. A
    // failed ASSERT returns only from this helper, and the calling test carries on.
    while (procedure_.State().Step < step) {
      const int s = procedure_.State().Step;
      if (procedure_.IsMeasurementPage()) FillRun();
      // Step 1 with a trial weight needs trial mass 1. The value 10 is why the row is later named
      // "Trial [10g]" or "Trial 1 [10g]".
      if (s == 1 && procedure_.State().UseTrialWeight) {
        procedure_.TypeEntry(EntryField::kTrialMass1, "10");
      }
      // Single plane without a trial weight needs known system values: characteristic 1 at angle
      // 0.
      if (s == 1 && !procedure_.State().UseTrialWeight && !procedure_.State().DualPlane) {
        procedure_.TypeEntry(EntryField::kSystemCharacteristic, "1");
        procedure_.TypeEntry(EntryField::kSystemAngle, "0");
      }
      // In dual plane, step 3 is "Trial2 Attach". Mass 5 gives the row "Trial 2 [5g]".
      if (s == 3 && procedure_.State().DualPlane) {
        procedure_.TypeEntry(EntryField::kTrialMass2, "5");
      }
      ASSERT_TRUE(procedure_.Next()) << "stuck at step " << s;
    }
  }

  // Row 0 holds the column headers (see RefreshTakesNewChannelUnits), so the row names are read
  // from column 0 starting at row 1.
  std::vector<std::string> RowNames() const {
    std::vector<std::string> names;
    for (int row = 1; row < procedure_.Table().Rows(); ++row) {
      names.push_back(procedure_.Table().Text(row, 0));
    }
    return names;
  }

  FakeChannelSource source_;
  BalancingProcedure procedure_;
};

// One expected outcome: which rows and which page title belong to `step` for the given plane mode
// and trial-weight choice.
struct RowsCase {
  bool dual;
  bool trial_weight;
  int step;
  std::vector<std::string> names;
  std::string title;
};

class RowsPerStepTest : public StepsTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(RowsPerStepTest, TableAndTitleBelongToTheStep) {
  const RowsCase& c = GetParam();
  if (c.dual) UseDualPlane();
  // The trial-weight choice is made on the Trial Attach page (step 1), so the walk stops there,
  // switches it off, and then continues.
  if (!c.trial_weight) {
    WalkTo(1);
    procedure_.SetUseTrialWeight(false);
  }
  WalkTo(c.step);
  EXPECT_EQ(procedure_.State().Step, c.step);
  EXPECT_EQ(RowNames(), c.names);
  EXPECT_EQ(procedure_.Page().title, c.title);
}

// Rows shared by steps 4 and 5 in single plane, and by steps 6 and 7 in dual plane, all with trial
// weights.
const std::vector<std::string> kSingle4 = {"Initial run", "Trial [10g]", "1. run"};
const std::vector<std::string> kDual6 = {"Initial run", "Trial 1 [10g]", "Trial 2 [5g]", "1. run"};

// With a trial weight, single plane runs Measure/Attach/Measure and then alternates Correction and
// run Measure. Dual plane inserts Trial2 Attach and Trial2 Measure, so its later steps are two
// higher. Without a trial weight the step numbers stay the same, but the trial rows never appear.
INSTANTIATE_TEST_SUITE_P(
    Steps, RowsPerStepTest,
    ::testing::Values(
        RowsCase{false, true, 0, {"Initial run"}, "Initial Measure"},
        RowsCase{false, true, 1, {"Initial run"}, "Trial Attach"},
        RowsCase{false, true, 2, {"Initial run", "Trial [10g]"}, "Trial Measure"},
        RowsCase{false, true, 3, {"Initial run", "Trial [10g]"}, "1. Correction"},
        RowsCase{false, true, 4, kSingle4, "1. run Measure"},
        RowsCase{false, true, 5, kSingle4, "2. Correction"},
        RowsCase{
            false, true, 6, {"Initial run", "Trial [10g]", "1. run", "2. run"}, "2. run Measure"},
        RowsCase{false, false, 3, {"Initial run"}, "1. Correction"},
        RowsCase{false, false, 4, {"Initial run", "1. run"}, "1. run Measure"},
        RowsCase{false, false, 5, {"Initial run", "1. run"}, "2. Correction"},
        RowsCase{true, true, 1, {"Initial run"}, "Trial1 Attach"},
        RowsCase{true, true, 2, {"Initial run", "Trial 1 [10g]"}, "Trial1 Measure"},
        RowsCase{true, true, 3, {"Initial run", "Trial 1 [10g]"}, "Trial2 Attach"},
        RowsCase{true, true, 4, {"Initial run", "Trial 1 [10g]", "Trial 2 [5g]"}, "Trial2 Measure"},
        RowsCase{true, true, 5, {"Initial run", "Trial 1 [10g]", "Trial 2 [5g]"}, "1. Correction"},
        RowsCase{true, true, 6, kDual6, "1. run Measure"},
        RowsCase{true, true, 7, kDual6, "2. Correction"},
        RowsCase{true, false, 5, {"Initial run"}, "1. Correction"},
        RowsCase{true, false, 6, {"Initial run", "1. run"}, "1. run Measure"},
        RowsCase{true, false, 7, {"Initial run", "1. run"}, "2. Correction"}));

// The first page is the channel page. Single plane needs at least 3 channels and dual plane needs
// 5. When NEXT is disabled, Next() also returns false.
TEST_F(StepsTest, ChannelPageNeedsEnoughChannels) {
  PageDescription page = procedure_.Page();
  EXPECT_EQ(page.title, "Channels");
  EXPECT_EQ(page.text, "Select mode and assign channels.");
  EXPECT_FALSE(page.back.shown);
  EXPECT_FALSE(page.measure.shown);
  source_.count = 2;
  EXPECT_FALSE(procedure_.Page().next.enabled);
  EXPECT_FALSE(procedure_.Next());
  source_.count = 3;
  EXPECT_TRUE(procedure_.Page().next.enabled);
  UseDualPlane();
  source_.count = 4;
  EXPECT_FALSE(procedure_.CanGoNext());
  source_.count = 5;
  EXPECT_TRUE(procedure_.CanGoNext());
}

// Step 3's text starts with remove or leave depending on the leave option. Step 5, the second
// correction, shows only the closing sentences.
TEST_F(StepsTest, SinglePlaneInstructions) {
  WalkTo(0);
  EXPECT_EQ(procedure_.Page().text,
            "Run the machine and record the initial vibration and phase angle.");
  WalkTo(1);
  EXPECT_EQ(procedure_.Page().text,
            "Stop the machine and firmly attach a small Trial Weight to the rotor or choose "
            "system characteristics option.");
  WalkTo(2);
  EXPECT_EQ(procedure_.Page().text,
            "Run the machine to record the new rotor vibration and phase angle. RPM should be "
            "equal to previous measure.");
  WalkTo(3);
  const std::string closing =
      "Firmly attach a balancing weight of the required mass to the calculated position on the "
      "rotor. Press \"NEXT\" to remeasure.";
  EXPECT_EQ(procedure_.Page().text, "Remove the trial weight. " + closing);
  procedure_.SetLeaveTrialWeight(true);
  EXPECT_EQ(procedure_.Page().text, "Leave the trial weight on. " + closing);
  WalkTo(5);
  EXPECT_EQ(procedure_.Page().text, closing);
}

// Dual-plane texts name the planes. Step 7 drops the "remove trial weight" prefix that step 5
// carries.
TEST_F(StepsTest, DualPlaneInstructions) {
  UseDualPlane();
  WalkTo(1);
  EXPECT_EQ(procedure_.Page().text,
            "Stop the machine and firmly attach a small Trial Weight on the FIRST PLANE of the "
            "rotor or enter influence vectors from the previous measure.");
  WalkTo(3);
  EXPECT_EQ(procedure_.Page().text,
            "Remove trial weight from first plane and firmly attach a small Trial Weight on the "
            "SECOND PLANE of the rotor ");
  WalkTo(5);
  const std::string closing =
      "Firmly attach a balancing weight of the required mass to the calculated position on each "
      "plane. Press \"NEXT\" to remeasure.";
  EXPECT_EQ(procedure_.Page().text, "Remove trial weight from second plane." + closing);
  WalkTo(7);
  EXPECT_EQ(procedure_.Page().text, closing);
}

// A measurement page offers MEASURE and BACK but holds NEXT until the run is filled. The attach
// page at step 1 hides MEASURE, and pressing it there neither succeeds nor records a request.
TEST_F(StepsTest, ButtonsOfTheMeasurementPages) {
  WalkTo(0);
  PageDescription page = procedure_.Page();
  EXPECT_TRUE(page.measure.shown && page.measure.enabled);
  EXPECT_TRUE(page.back.enabled);
  EXPECT_FALSE(page.next.enabled);
  FillRun();
  EXPECT_TRUE(procedure_.Page().next.enabled);
  WalkTo(1);
  page = procedure_.Page();
  EXPECT_FALSE(page.measure.shown);
  EXPECT_FALSE(page.next.enabled);
  EXPECT_FALSE(procedure_.PressMeasure());
  EXPECT_FALSE(procedure_.State().MeasureRequested);
}

// Going back from a filled measurement page asks for confirmation naming the row. Back removes
// that row, leaving only the header and the initial run, so entering step 2 again starts with an
// empty trial cell.
TEST_F(StepsTest, BackFromAMeasurementPageWarnsAndDropsItsRun) {
  WalkTo(2);
  FillRun();
  EXPECT_TRUE(procedure_.BackNeedsConfirmation());
  EXPECT_EQ(procedure_.BackWarning(),
            "Measure from \"Trial [10g]\" will be deleted. Are you sure?");
  ASSERT_TRUE(procedure_.Back());
  EXPECT_EQ(procedure_.State().Step, 1);
  // Regression: the trial run stayed and came back filled when the step was entered again.
  EXPECT_EQ(procedure_.Table().Rows(), 2);
  ASSERT_TRUE(procedure_.Next());
  EXPECT_FALSE(procedure_.Table().Cell(2, 1).Filled());
  EXPECT_FALSE(procedure_.CanGoNext());
}

// Leaving step 0 for the channel page also needs confirmation, but the initial run's value stays
// in the table.
TEST_F(StepsTest, BackToTheChannelPageKeepsTheInitialRun) {
  WalkTo(0);
  FillRun();
  EXPECT_TRUE(procedure_.BackNeedsConfirmation());
  ASSERT_TRUE(procedure_.Back());
  EXPECT_EQ(procedure_.State().Step, -1);
  EXPECT_EQ(procedure_.Table().Text(1, 1), "1");
}

// Advancing source_.time lets ReadChannels start the requested measurement. Next must then clear
// both the request and the running measurement.
TEST_F(StepsTest, LeavingAStepStopsMeasuring) {
  WalkTo(0);
  FillRun();
  source_.time = 1;
  procedure_.PressMeasure();
  procedure_.ReadChannels();
  ASSERT_TRUE(procedure_.State().Measuring);
  procedure_.Next();
  EXPECT_FALSE(procedure_.State().Measuring);
  EXPECT_FALSE(procedure_.State().MeasureRequested);
}

// At step 2 the initial row shows trial mass 10 at angle 0 in columns 4 and 5. From step 3 that
// mass is struck through unless the trial weight is left on. Returning to step 2 clears the
// correction on row 2.
TEST_F(StepsTest, TrialCellsAndTheirStrikeThrough) {
  WalkTo(2);
  const RunTable& table = procedure_.Table();
  EXPECT_EQ(table.Text(1, 4), "10");
  EXPECT_EQ(table.Text(1, 5), "0");
  EXPECT_FALSE(procedure_.CellStruck(1, 4));
  WalkTo(3);
  EXPECT_TRUE(procedure_.CellStruck(1, 4));
  procedure_.SetLeaveTrialWeight(true);
  EXPECT_FALSE(procedure_.CellStruck(1, 4));
  // Back on the trial page no correction is shown any more.
  ASSERT_TRUE(procedure_.Back());
  EXPECT_EQ(table.Text(2, 4), "");
  EXPECT_EQ(table.Text(1, 4), "10");
}

// When the source stops acquiring, the wizard only lets the user go back: the page text changes,
// NEXT is held at step 3, and one step earlier BACK, MEASURE and typing are refused. Typing throws
// logic_error.
TEST_F(StepsTest, AnalyseModeLimitsTheWizard) {
  WalkTo(3);
  source_.acquiring = false;
  PageDescription page = procedure_.Page();
  EXPECT_EQ(page.text, "Analyse mode.");
  EXPECT_TRUE(page.back.enabled);
  EXPECT_FALSE(page.next.enabled);
  ASSERT_TRUE(procedure_.Back());
  page = procedure_.Page();
  EXPECT_FALSE(page.back.enabled);
  EXPECT_TRUE(page.next.enabled);
  EXPECT_FALSE(page.measure.enabled);
  EXPECT_FALSE(procedure_.PressMeasure());
  EXPECT_FALSE(procedure_.CanTypeRunValues());
  EXPECT_THROW(procedure_.TypeRunValue(1, "3"), std::logic_error);
}

// Trial values 5 and 90 in columns 1 and 2 make the characteristic computable. Reset keeps
// InfluenceMagnitude but clears its valid flag, the divide option (count back to 8), the
// trial-weight choice and the run values. `state` is a reference taken from State() and is read
// again after Next.
TEST_F(StepsTest, ResetKeepsAKnownCharacteristicForTheNextProcedure) {
  WalkTo(2);
  FillRun();
  procedure_.TypeRunValue(1, "5");
  procedure_.TypeRunValue(2, "90");
  ASSERT_TRUE(procedure_.Next());
  WalkTo(4);
  procedure_.SetDivide(0, true, 12);
  ASSERT_TRUE(procedure_.State().CharacteristicsValid);
  const double characteristic = procedure_.State().InfluenceMagnitude[0];
  procedure_.Reset();
  const ProcedureState& state = procedure_.State();
  EXPECT_EQ(state.Step, -1);
  EXPECT_FALSE(state.UseTrialWeight);
  EXPECT_FALSE(state.CharacteristicsValid);
  EXPECT_EQ(state.InfluenceMagnitude[0], characteristic);
  EXPECT_FALSE(state.DivideEnabled[0]);
  EXPECT_EQ(state.DivideCount[0], 8);
  EXPECT_EQ(procedure_.Table().Rows(), 2);
  EXPECT_FALSE(procedure_.Table().Cell(1, 1).Filled());

  // The next procedure offers the known values and goes straight to the correction.
  WalkTo(1);
  // With a known characteristic and no trial weight, step 1 becomes the entry page, and Next jumps
  // straight to the first correction (step 3).
  EXPECT_EQ(procedure_.Page().title, "Enter Sys.Char.");
  EXPECT_TRUE(procedure_.CanGoNext());
  ASSERT_TRUE(procedure_.Next());
  EXPECT_EQ(state.Step, 3);
  EXPECT_TRUE(state.CharacteristicsValid);
}

// An empty trial run must not produce characteristics. With no result, Reset leaves UseTrialWeight
// set.
TEST_F(StepsTest, ResetWithoutResultsKeepsTheTrialWeightChoice) {
  WalkTo(2);
  // Regression: the empty trial run counted as a zero vector and gave a valid characteristic.
  EXPECT_FALSE(procedure_.State().CharacteristicsValid);
  procedure_.Reset();
  EXPECT_TRUE(procedure_.State().UseTrialWeight);
}

// Only the vibration header follows the channel unit. The speed and angle headers keep fixed
// units.
TEST_F(StepsTest, RefreshTakesNewChannelUnits) {
  WalkTo(0);
  source_.units[0] = "um";
  procedure_.RefreshTable();
  EXPECT_EQ(procedure_.Table().Text(0, 1), "VIB [um]");
  EXPECT_EQ(procedure_.Table().Text(0, 3), "SPEED [rpm]");
  EXPECT_EQ(procedure_.Table().Text(0, 5), "CORR. ANGLE [\u00B0]");
}

// Switching at step 2 goes back to step -1 with the dual-plane layout of 10 columns, a header row
// and one run row. Vibration headers are numbered per plane.
TEST_F(StepsTest, SwitchingThePlaneModeResets) {
  WalkTo(2);
  UseDualPlane();
  EXPECT_EQ(procedure_.State().Step, -1);
  EXPECT_EQ(procedure_.Table().Columns(), 10);
  EXPECT_EQ(procedure_.Table().Rows(), 2);
  EXPECT_EQ(procedure_.Table().Text(0, 1), "VIB1 [mm/s]");
}

// SetStep rebuilds the rows for the given step: header, initial, trial and "1. run" make 4 rows at
// step 4. A negative step such as -2 throws and keeps the current step.
TEST_F(StepsTest, StepTakenFromALinkedInstance) {
  WalkTo(0);
  procedure_.SetStep(4);
  EXPECT_EQ(procedure_.Table().Rows(), 4);
  EXPECT_EQ(procedure_.Page().title, "1. run Measure");
  EXPECT_THROW(procedure_.SetStep(-2), std::invalid_argument);
  EXPECT_EQ(procedure_.State().Step, 4);
}

// ToggleMeasure first records a request. Once time advances the measurement starts, and a second
// toggle stops it.
TEST_F(StepsTest, LinkedMeasureToggle) {
  WalkTo(0);
  procedure_.ToggleMeasure();
  EXPECT_TRUE(procedure_.State().MeasureRequested);
  source_.time = 1;
  source_.values[0] = 1;
  procedure_.ReadChannels();
  ASSERT_TRUE(procedure_.State().Measuring);
  procedure_.ToggleMeasure();
  EXPECT_FALSE(procedure_.State().Measuring);
}

// Each refused setter throws invalid_argument and leaves the state untouched: the auto-stop time
// stays 5.0 and trial mass 1 stays empty even when only mass 2 was bad.
TEST_F(StepsTest, OptionsRefuseBadValues) {
  EXPECT_THROW(procedure_.SetAutoStopSeconds(-1), std::invalid_argument);
  EXPECT_EQ(procedure_.State().AutoStopSeconds, 5.0);
  EXPECT_THROW(procedure_.SetDivide(2, true, 8), std::invalid_argument);
  EXPECT_THROW(procedure_.SetTrialMasses("10", "x"), std::invalid_argument);
  EXPECT_THROW(procedure_.SetTrialMasses("-10", ""), std::invalid_argument);
  EXPECT_EQ(procedure_.State().TrialMass1, "");
  procedure_.SetTrialMasses("10", "5");
  EXPECT_EQ(procedure_.State().TrialMass2, "5");
}

}  // namespace
}  // namespace gyrobal
