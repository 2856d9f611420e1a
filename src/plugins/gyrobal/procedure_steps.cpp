// The wizard side of the procedure: steps and their pages, the run table's fixed texts, options,
// and values typed by hand.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "balance_math.hpp"
#include "balancing_procedure.hpp"
#include "page_prompts.hpp"

namespace gyrobal {
namespace {

const std::string kDegreeSign = "\u00B0";

// First of the columns after the measured values and speed: single plane uses columns 4 and 5,
// dual plane columns 6 to 9.
int FirstCorrectionColumn(bool dual) { return dual ? 6 : 4; }

// Maps dual influence fields onto the KAA..KBB order: magnitudes 6..9 and angles 10..13 both
// become 0..3.
int InfluenceIndex(EntryField field) {
  const int f = static_cast<int>(field);
  return f >= 10 ? f - 10 : f - 6;
}

// Angle fields are the system angle and the dual influence angles 10 to 13.
bool IsAngleField(EntryField field) {
  return field == EntryField::kSystemAngle || static_cast<int>(field) >= 10;
}

}  // namespace

// Step -1 is the channel page; even steps 0, 2, 4 ... are measurement pages, and odd steps are
// attach or entry pages.
bool BalancingProcedure::IsMeasurementPage() const {
  return state_.Step >= 0 && state_.Step % 2 == 0;
}

// Every measured column of the last row must be filled: vibration, angle and speed, plus the
// second plane's pair in dual mode. A table with only its header row fails.
bool BalancingProcedure::RunCellsFilled() const {
  if (table_.Rows() < 2) return false;
  const int last_measured = state_.DualPlane ? 5 : 3;
  for (int column = 1; column <= last_measured; ++column) {
    if (!table_.Cell(table_.LastRow(), column).Filled()) return false;
  }
  return true;
}

// The NEXT rules depend on the page. The channel page needs enough assigned channels, a
// measurement page a filled last row, a trial attach page its trial mass, and the single plane
// entry page both texts. While the host analyses stored data, only even steps may go on, and no
// step goes past kMaxStep.
bool BalancingProcedure::CanGoNext() const {
  const int s = state_.Step;
  bool ok = true;
  if (s < 0) {
    ok = source_ != nullptr && source_->Count() >= ChannelsNeeded();
  } else if (IsMeasurementPage()) {
    ok = RunCellsFilled();
  } else if (s == 1 && state_.UseTrialWeight) {
    ok = !state_.TrialMass1.empty();
  } else if (s == 1 && !state_.DualPlane) {
    ok = !EntryText(EntryField::kSystemCharacteristic).empty() &&
         !EntryText(EntryField::kSystemAngle).empty();
  } else if (s == 3 && state_.DualPlane && state_.UseTrialWeight) {
    ok = !state_.TrialMass2.empty();
  }
  if (!Acquiring()) ok = ok && s % 2 == 0;
  return ok && s < kMaxStep;
}

// The channel page never goes back; while analysing, only odd steps allow BACK.
bool BalancingProcedure::CanGoBack() const {
  if (state_.Step < 0) return false;
  return Acquiring() || state_.Step % 2 != 0;
}

// Without a trial weight, step 1 jumps straight to the first correction page: step 3 in single
// plane, step 5 in dual plane.
bool BalancingProcedure::Next() {
  if (!CanGoNext()) return false;
  const int s = state_.Step;
  ChangeStep(s == 1 && !state_.UseTrialWeight ? JumpStep() : s + 1);
  return true;
}

// Mirrors the jump in Next, so BACK from the first correction returns to the entry page when no
// trial weight is used.
bool BalancingProcedure::Back() {
  if (!CanGoBack()) return false;
  const int s = state_.Step;
  ChangeStep(s == JumpStep() && !state_.UseTrialWeight ? 1 : s - 1);
  return true;
}

bool BalancingProcedure::BackNeedsConfirmation() const { return IsMeasurementPage(); }

std::string BalancingProcedure::BackWarning() const {
  const std::string name = table_.Rows() > 1 ? table_.Text(table_.LastRow(), 0) : std::string();
  return "Measure from \"" + name + "\" will be deleted. Are you sure?";
}

// Accepts -1 (the channel page) up to kMaxStep.
void BalancingProcedure::RequireStep(int step) {
  if (step < -1 || step > kMaxStep) {
    throw std::invalid_argument("no wizard step " + std::to_string(step));
  }
}

void BalancingProcedure::SetStep(int step) {
  RequireStep(step);
  ChangeStep(step);
}

// Every step change stops and cancels any measurement, then rebuilds the table and updates
// results. Without a trial weight, leaving the entry page by the jump makes the typed
// characteristics valid (building the complex coefficients in dual mode), and coming back to it
// invalidates them. In single plane, reaching step 3 by any route also marks them valid.
void BalancingProcedure::ChangeStep(int to) {
  const int from = state_.Step;
  state_.Measuring = false;
  state_.MeasureRequested = false;
  if (!state_.UseTrialWeight) {
    if (from == 1 && to == JumpStep()) {
      if (state_.DualPlane) {
        const InfluenceCoefficients k = FromPolar(state_.InfluenceMagnitude, state_.InfluenceAngle);
        state_.Kaa = k.kaa;
        state_.Kab = k.kab;
        state_.Kba = k.kba;
        state_.Kbb = k.kbb;
      }
      state_.CharacteristicsValid = true;
    } else if (from == JumpStep() && to == 1) {
      state_.CharacteristicsValid = false;
    }
    if (!state_.DualPlane && to == 3) state_.CharacteristicsValid = true;
  }
  state_.Step = to;
  RebuildTable();
  Update();
}

void BalancingProcedure::RefreshTable() { RebuildTable(); }

// Counts rows including the header. Single plane with trial weight at step 4: half = 2, rows = 1 +
// 2 + 1 = 4 (header, initial, trial, "1. run"). Dual with trial weight at step 6: half = 3, rows =
// 3 + 2 = 5 (header, initial, trial 1, trial 2, "1. run"). There are never fewer than 2 rows.
int BalancingProcedure::RowCountForStep(int s) const {
  const int u = state_.UseTrialWeight ? 1 : 0;
  const int half = s % 2 == 0 ? s / 2 : (s - 1) / 2;
  const int rows = state_.DualPlane ? half + 2 * u : u + half + 1;
  return std::max(rows, 2);
}

// A change of plane mode empties the table to the new column count. Step -1 leaves the table
// otherwise untouched, and step 0 clears CharacteristicsValid.
void BalancingProcedure::RebuildTable() {
  const int columns = state_.DualPlane ? kDualColumns : kSingleColumns;
  if (table_.Columns() != columns) table_.Reset(columns);
  const int s = state_.Step;
  if (s < 0) return;
  if (s == 0) state_.CharacteristicsValid = false;
  // Step 1 drops later runs as well, so that a trial run left by going back is measured anew.
  table_.SetRows(s <= 1 ? 2 : RowCountForStep(s));
  WriteFixedTexts();
}

void BalancingProcedure::WriteFixedTexts() {
  WriteHeader();
  WriteRowNames();
  WriteTrialCells();
}

// Columns without an assigned channel get an empty unit, e.g. "VIB []". The unit indices are the
// vibration and speed channels in assignment order.
void BalancingProcedure::WriteHeader() {
  if (table_.Rows() < 1) return;
  auto unit = [this](int index) {
    return source_ != nullptr && index < source_->Count() ? source_->Unit(index) : std::string();
  };
  const std::string angle = " [" + kDegreeSign + "]";
  std::vector<std::string> header;
  if (state_.DualPlane) {
    header = {"",
              "VIB1 [" + unit(0) + "]",
              "ANGLE1" + angle,
              "VIB2 [" + unit(2) + "]",
              "ANGLE2" + angle,
              "SPEED [" + unit(4) + "]",
              "CORR. MASS 1 [g]",
              "CORR. ANGLE 1" + angle,
              "CORR. MASS 2 [g]",
              "CORR. ANGLE 2" + angle};
  } else {
    header = {"",
              "VIB [" + unit(0) + "]",
              "ANGLE" + angle,
              "SPEED [" + unit(2) + "]",
              "CORR. MASS [g]",
              "CORR. ANGLE" + angle};
  }
  for (int column = 0; column < table_.Columns(); ++column)
    table_.Set(0, column, header[column], 0);
}

// Row 1 is the initial run. Trial rows follow when a trial weight is used, and correction runs
// then count from 1, e.g. row 3 in single plane with trial weight is "1. run".
std::string BalancingProcedure::RowName(int row) const {
  if (row == 1) return "Initial run";
  int first_run = 2;
  if (state_.UseTrialWeight && !state_.DualPlane) {
    if (row == 2) return "Trial [" + state_.TrialMass1 + "g]";
    first_run = 3;
  } else if (state_.UseTrialWeight) {
    if (row == 2) return "Trial 1 [" + state_.TrialMass1 + "g]";
    if (row == 3) return "Trial 2 [" + state_.TrialMass2 + "g]";
    first_run = 4;
  }
  return std::to_string(row - first_run + 1) + ". run";
}

void BalancingProcedure::WriteRowNames() {
  for (int row = 1; row < table_.Rows(); ++row) table_.SetText(row, 0, RowName(row));
}

// Before the first correction page (step 3 single, 4 dual), the correction columns are wiped so
// that stale results disappear. From step 2 on, with a trial weight, each trial mass is written as
// a correction at angle 0 in the row before that trial's measurement. Trial 1 goes to row 1; in
// dual mode from step 4, trial 2 goes to row 2 in the plane 2 columns, and each row's other plane
// is cleared.
void BalancingProcedure::WriteTrialCells() {
  const int s = state_.Step;
  const int first = FirstCorrectionColumn(state_.DualPlane);
  if (s < (state_.DualPlane ? 4 : 3)) {
    for (int row = 1; row < table_.Rows(); ++row) {
      for (int column = first; column < table_.Columns(); ++column) table_.Clear(row, column);
    }
  }
  if (!state_.UseTrialWeight || s < 2 || table_.Rows() < 2) return;
  auto write_trial = [this](int row, int column, const std::string& mass) {
    // Parse throws on a mass that is not a number; SetTrialMasses, TypeEntry and Restore check the
    // masses before storing them.
    table_.Set(row, column, mass, numbers_.Parse(mass));
    table_.Set(row, column + 1, "0", 0.0);
  };
  write_trial(1, first, state_.TrialMass1);
  if (state_.DualPlane) {
    table_.Clear(1, 8);
    table_.Clear(1, 9);
    if (s >= 4 && table_.Rows() >= 3) {
      table_.Clear(2, 6);
      table_.Clear(2, 7);
      write_trial(2, 8, state_.TrialMass2);
    }
  }
}

// Marks a trial mass as removed once its weight comes off. In single plane this applies from step
// 3 unless the weight is left on; in dual plane trial 1 is struck from step 3 and trial 2 from
// step 5.
bool BalancingProcedure::CellStruck(int row, int column) const {
  if (!state_.UseTrialWeight) return false;
  if (state_.DualPlane) {
    return (row == 1 && column == 6 && state_.Step >= 3) ||
           (row == 2 && column == 8 && state_.Step >= 5);
  }
  return row == 1 && column == 4 && state_.Step >= 3 && !state_.LeaveTrialWeight;
}

PageDescription BalancingProcedure::Page() const {
  PageDescription page;
  page.title = PageTitle(state_, table_);
  page.text = Acquiring() ? PageInstruction(state_) : kAnalyseModeText;
  page.measure.shown = IsMeasurementPage();
  // MEASURE stays enabled while a measurement runs so that it can stop it, even when a new start
  // would not be allowed.
  page.measure.enabled = page.measure.shown && (state_.Measuring || CanMeasure());
  page.back.shown = state_.Step >= 0;
  page.back.enabled = CanGoBack();
  page.next.shown = true;
  page.next.enabled = CanGoNext();
  return page;
}

// Known characteristics switch the trial weight off before the table is emptied. Going through
// step 0 writes the two-row table (header and initial run name) and clears CharacteristicsValid.
// Step -1 then keeps that table as it is.
void BalancingProcedure::Reset() {
  if (state_.CharacteristicsValid) state_.UseTrialWeight = false;
  table_.Reset(state_.DualPlane ? kDualColumns : kSingleColumns);
  state_.Measuring = false;
  state_.MeasureRequested = false;
  state_.DivideEnabled = {false, false};
  state_.DivideCount = {kDefaultDivideCount, kDefaultDivideCount};
  ChangeStep(0);
  ChangeStep(-1);
}

void BalancingProcedure::SetDualPlane(bool dual) {
  // Setting the current mode again keeps the procedure unchanged.
  if (state_.DualPlane == dual) return;
  state_.DualPlane = dual;
  Reset();
}

void BalancingProcedure::SetUseTrialWeight(bool use) {
  state_.UseTrialWeight = use;
  Update();
}

void BalancingProcedure::SetLeaveTrialWeight(bool leave) {
  state_.LeaveTrialWeight = leave;
  Update();
}

void BalancingProcedure::SetDivide(int plane, bool enabled, int count) {
  // Here plane is 0-based (0 or 1), while the message names it 1-based.
  if (plane < 0 || plane > 1) throw std::invalid_argument("no plane " + std::to_string(plane + 1));
  if (count < 3) {
    throw std::invalid_argument("a plane needs at least 3 fixed positions, not " +
                                std::to_string(count));
  }
  state_.DivideEnabled[plane] = enabled;
  state_.DivideCount[plane] = count;
  Update();
}

// 0 seconds is accepted. The time is stored without an Update.
void BalancingProcedure::SetAutoStopSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) {
    throw std::invalid_argument("the measuring time must be 0 seconds or more");
  }
  state_.AutoStopSeconds = seconds;
}

// Negative masses throw, while 0 and an empty text, which reads as 0, pass.
double BalancingProcedure::ParseTrialMass(const std::string& text) const {
  const double mass = numbers_.Parse(text);
  if (mass < 0) throw std::invalid_argument("a trial mass cannot be negative: \"" + text + "\"");
  return mass;
}

// Both texts are checked before either is stored, so a bad second mass leaves the first unchanged.
// The fixed texts are then rewritten so that row names and trial cells show the new masses.
void BalancingProcedure::SetTrialMasses(const std::string& mass1, const std::string& mass2) {
  ParseTrialMass(mass1);
  ParseTrialMass(mass2);
  state_.TrialMass1 = mass1;
  state_.TrialMass2 = mass2;
  if (state_.Step >= 0) WriteFixedTexts();
  Update();
}

bool BalancingProcedure::CanTypeRunValues() const {
  // Also needs a run row below the header to type into.
  return IsMeasurementPage() && Acquiring() && table_.Rows() >= 2;
}

std::vector<int> BalancingProcedure::EditableColumns() const {
  if (state_.DualPlane) return {1, 2, 3, 4, 5};
  return {1, 2, 3};
}

// The typed text is kept as the cell's text next to its parsed value, always in the last row.
void BalancingProcedure::TypeRunValue(int column, const std::string& text) {
  if (!CanTypeRunValues()) {
    throw std::logic_error("run values can be typed only on a measurement page while acquiring");
  }
  const std::vector<int> editable = EditableColumns();
  if (std::find(editable.begin(), editable.end(), column) == editable.end()) {
    throw std::invalid_argument("column " + std::to_string(column) + " cannot be typed into");
  }
  const double value = numbers_.Parse(text);
  table_.Set(table_.LastRow(), column, text, value);
  Update();
}

bool BalancingProcedure::IsInfluenceField(EntryField field) const {
  const int f = static_cast<int>(field);
  // Single plane uses fields 4 and 5; dual plane uses fields 6 to 13.
  return state_.DualPlane ? f >= 6 && f <= 13 : f == 4 || f == 5;
}

// Entries are typed only while acquiring. Trial masses go on their attach pages when a trial
// weight is used; characteristics or influence vectors go on step 1 when no trial weight is used.
bool BalancingProcedure::EntryAvailable(EntryField field) const {
  if (!Acquiring()) return false;
  if (field == EntryField::kTrialMass1) return state_.Step == 1 && state_.UseTrialWeight;
  if (field == EntryField::kTrialMass2) {
    return state_.DualPlane && state_.Step == 3 && state_.UseTrialWeight;
  }
  return IsInfluenceField(field) && state_.Step == 1 && !state_.UseTrialWeight;
}

// Parses before storing, so a bad text throws with nothing changed. A typed influence value is
// kept both as a number and as the unchanged text, and in dual mode all four complex coefficients
// are recomputed after each single field.
void BalancingProcedure::TypeEntry(EntryField field, const std::string& text) {
  if (!EntryAvailable(field)) {
    throw std::logic_error("field " + std::to_string(static_cast<int>(field)) +
                           " is not on this page");
  }
  const bool mass = field == EntryField::kTrialMass1 || field == EntryField::kTrialMass2;
  const double value = mass ? ParseTrialMass(text) : numbers_.Parse(text);
  if (field == EntryField::kTrialMass1) {
    state_.TrialMass1 = text;
  } else if (field == EntryField::kTrialMass2) {
    state_.TrialMass2 = text;
  } else {
    const int index = state_.DualPlane ? InfluenceIndex(field) : 0;
    (IsAngleField(field) ? state_.InfluenceAngle : state_.InfluenceMagnitude)[index] = value;
    MutableEntry(field) = text;
    if (state_.DualPlane) {
      const InfluenceCoefficients k = FromPolar(state_.InfluenceMagnitude, state_.InfluenceAngle);
      state_.Kaa = k.kaa;
      state_.Kab = k.kab;
      state_.Kba = k.kba;
      state_.Kbb = k.kbb;
    }
  }
  WriteFixedTexts();
  Update();
}

// Trial masses live in the state; every other field indexes entries_ by its enum value, up to 13.
const std::string& BalancingProcedure::EntryText(EntryField field) const {
  if (field == EntryField::kTrialMass1) return state_.TrialMass1;
  if (field == EntryField::kTrialMass2) return state_.TrialMass2;
  return entries_[static_cast<std::size_t>(field)];
}

std::string& BalancingProcedure::MutableEntry(EntryField field) {
  return entries_[static_cast<std::size_t>(field)];
}

// Replaces the entry texts with fixed notation of the stored numbers, 4 decimals for magnitudes
// and 2 for angles; e.g. a magnitude of 0.5 becomes "0.5000" with the configured separator.
void BalancingProcedure::RefreshInfluenceEntries() {
  if (state_.DualPlane) {
    for (int i = 0; i < 4; ++i) {
      entries_[6 + i] = numbers_.Fixed(state_.InfluenceMagnitude[i], 4);
      entries_[10 + i] = numbers_.Fixed(state_.InfluenceAngle[i], 2);
    }
  } else {
    entries_[4] = numbers_.Fixed(state_.InfluenceMagnitude[0], 4);
    entries_[5] = numbers_.Fixed(state_.InfluenceAngle[0], 2);
  }
}

}  // namespace gyrobal
