/*
 * Runs a balancing procedure over a run table. ReadChannels, called repeatedly, copies channel
 * values into state_, starts a requested measurement and, when something changed, calls Update.
 * Update recomputes the characteristic or coefficients, the corrections and the plot vectors,
 * notifies the listener and, while measuring, folds the live reading into a running average
 * written to the last row. PressMeasure only sets a request; the measurement begins at the next
 * ReadChannels and ends on another press or after AutoStopSeconds of sample time.
 */
#include "balancing_procedure.hpp"

#include <stdexcept>
#include <string>

#include "balance_math.hpp"
#include "position_split.hpp"

namespace gyrobal {
namespace {

// Run-table columns of the measured values and corrections.
constexpr int kSingleVib = 1;
// Each amplitude column is followed by its angle column; kDualVibA equals kSingleVib, so code
// using it also fits single-plane tables.
constexpr int kSingleSpeed = 3;
constexpr int kSingleCorrMass = 4;
constexpr int kDualVibA = 1;
constexpr int kDualVibB = 3;
constexpr int kDualSpeed = 5;
constexpr int kDualCorrMass1 = 6;
constexpr int kDualCorrMass2 = 8;

// Channels 1 and 3 hold the phases of sensors A and B; the last channel read is the speed.
bool IsPhaseChannel(int index) { return index == 1 || index == 3; }

}  // namespace

BalancingProcedure::BalancingProcedure(char decimal_separator)
    : table_(kSingleColumns), numbers_(decimal_separator) {
  ChangeStep(0);
  // Step is set to -1 after ChangeStep(0), so no step test below matches until a step is chosen.
  state_.Step = -1;
}

// The source is only stored, not owned; null makes ReadChannels do nothing.
void BalancingProcedure::SetChannelSource(const ChannelSource* source) { source_ = source; }

void BalancingProcedure::SetUpdateListener(std::function<void()> listener) {
  update_listener_ = std::move(listener);
}

bool BalancingProcedure::Acquiring() const { return source_ != nullptr && source_->Acquiring(); }

void BalancingProcedure::ReadChannels() {
  // Needs at least two table rows (runs start at row 1) and every channel this mode reads.
  if (source_ == nullptr || table_.Rows() < 2 || source_->Count() < ChannelsNeeded()) return;
  // Measuring stops by itself once the newest sample is AutoStopSeconds past the start time.
  if (state_.Measuring &&
      source_->NewestSampleTime() >= state_.MeasureStartTime + state_.AutoStopSeconds) {
    state_.Measuring = false;
  }
  const bool changed = ReadValues();
  // A requested measurement starts from the values just read and calls Update itself, so Update
  // may run twice in one call.
  if (state_.MeasureRequested) StartRequestedMeasurement();
  if (changed) Update();
}

// Phases are compared after they are brought into [0, 360) and amplitudes after zero speed has
// cleared them, so a host that reports -90 for 270 or vibration while standing still does not
// count as a new reading at every paint.
bool BalancingProcedure::ReadValues() {
  const int count = ChannelsNeeded();
  std::array<double, kDualChannels> values{};
  for (int i = 0; i < count; ++i) {
    values[i] = source_->Value(i);
    if (IsPhaseChannel(i)) values[i] = ReduceAngle(values[i]);
  }
  // At zero speed every other value is cleared.
  if (values[count - 1] == 0.0) {
    for (int i = 0; i < count - 1; ++i) values[i] = 0.0;
  }
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    if (values[i] == state_.CurrentValues[i]) continue;
    state_.CurrentValues[i] = values[i];
    changed = true;
  }
  return changed;
}

void BalancingProcedure::StartRequestedMeasurement() {
  state_.MeasureRequested = false;
  state_.MeasureStartTime = source_->NewestSampleTime();
  // With no sample yet the request is dropped, so the user must press again.
  if (state_.MeasureStartTime == 0.0) return;
  state_.Measuring = true;
  const Complex a = CurrentVector(0);
  if (state_.DualPlane) {
    const Complex b = CurrentVector(1);
    // AverageCount 0 makes the first FoldAverage replace this seed with the reading.
    state_.Average = {a.real(), a.imag(), b.real(), b.imag(), state_.CurrentValues[4]};
  } else {
    state_.Average = {a.real(), a.imag(), state_.CurrentValues[2], 0.0, 0.0};
  }
  state_.AverageCount = 0;
  Update();
}

bool BalancingProcedure::CanMeasure() const {
  return IsMeasurementPage() && Acquiring() && table_.Rows() >= 2;
}

bool BalancingProcedure::PressMeasure() {
  // Stopping is always allowed; starting needs CanMeasure.
  if (!state_.Measuring && !CanMeasure()) return false;
  ToggleMeasure();
  return true;
}

void BalancingProcedure::ToggleMeasure() {
  if (state_.Measuring) {
    state_.Measuring = false;
  } else if (CanMeasure()) {
    state_.MeasureRequested = true;
  }
}

void BalancingProcedure::Update() {
  ComputeCharacteristic();
  ComputeCorrection();
  RebuildPlotVectors();
  // The listener runs before the fold, so it sees results of the previous average.
  if (update_listener_) update_listener_();
  if (!state_.Measuring) return;
  FoldAverage();
  // The results follow the averaged run at once, not only at the next update: a single-plane
  // characteristic is computed only on the trial measurement page, so a lagging one would
  // otherwise carry into every correction.
  ComputeCharacteristic();
  ComputeCorrection();
  RebuildPlotVectors();
}

Complex BalancingProcedure::CurrentVector(int sensor) const {
  const int base = sensor == 0 ? 0 : 2;
  return FromPolar(state_.CurrentValues[base], state_.CurrentValues[base + 1]);
}

Complex BalancingProcedure::RowVector(int row, int amplitude_column) const {
  return FromPolar(table_.Value(row, amplitude_column), table_.Value(row, amplitude_column + 1));
}

void BalancingProcedure::ComputeCharacteristic() {
  if (!state_.UseTrialWeight) return;
  // Single plane: step 2, initial run in row 1, trial run in row 2. Dual plane: steps 4 and 5,
  // rows 1 to 3 for the initial and both trial runs.
  if (!state_.DualPlane && state_.Step == 2 && table_.Rows() >= 3) {
    ComputeSinglePlaneCharacteristic();
  } else if (state_.DualPlane && (state_.Step == 4 || state_.Step == 5) && table_.Rows() >= 4) {
    ComputeDualPlaneCoefficients();
  }
}

// A run whose vibration or angle cell is still empty has not been measured; a characteristic
// from it would be taken from zeros.
bool BalancingProcedure::RunVectorFilled(int row, int amplitude_column) const {
  return table_.Cell(row, amplitude_column).Filled() &&
         table_.Cell(row, amplitude_column + 1).Filled();
}

void BalancingProcedure::ComputeSinglePlaneCharacteristic() {
  if (!RunVectorFilled(1, kSingleVib) || !RunVectorFilled(2, kSingleVib)) {
    state_.CharacteristicsValid = false;
    return;
  }
  const auto characteristic = SinglePlaneCharacteristic(
      RowVector(1, kSingleVib), RowVector(2, kSingleVib), numbers_.Parse(state_.TrialMass1));
  if (!characteristic) {
    state_.CharacteristicsValid = false;
    return;
  }
  state_.InfluenceMagnitude[0] = characteristic->magnitude;
  state_.InfluenceAngle[0] = characteristic->angle;
  state_.CharacteristicsValid = true;
  RefreshInfluenceEntries();
}

void BalancingProcedure::ComputeDualPlaneCoefficients() {
  // Cleared first so every early return leaves the coefficients invalid.
  state_.CharacteristicsValid = false;
  for (int row = 1; row <= 3; ++row) {
    if (!RunVectorFilled(row, kDualVibA) || !RunVectorFilled(row, kDualVibB)) return;
  }
  // Seeded from state_ so a coefficient whose trial mass is 0 keeps its previous value.
  InfluenceCoefficients k{state_.Kaa, state_.Kab, state_.Kba, state_.Kbb};
  const bool all_divided = DualPlaneCoefficients(
      k, RowVector(1, kDualVibA), RowVector(1, kDualVibB), RowVector(2, kDualVibA),
      RowVector(2, kDualVibB), RowVector(3, kDualVibA), RowVector(3, kDualVibB),
      numbers_.Parse(state_.TrialMass1), numbers_.Parse(state_.TrialMass2));
  state_.Kaa = k.kaa;
  state_.Kab = k.kab;
  state_.Kba = k.kba;
  state_.Kbb = k.kbb;
  const PolarCoefficients polar = ToPolar(k);
  // Only derived entries are replaced; the rest keep their previous polar values.
  for (int i = 0; i < polar.derived; ++i) {
    state_.InfluenceMagnitude[i] = polar.magnitude[i];
    state_.InfluenceAngle[i] = polar.angle[i];
  }
  // A coefficient left over from an earlier procedure (trial mass 0) is not a result.
  state_.CharacteristicsValid = all_divided && polar.derived == 4;
  if (state_.CharacteristicsValid) RefreshInfluenceEntries();
}

void BalancingProcedure::ComputeCorrection() {
  if (!state_.DualPlane && state_.Step > 2 && table_.Rows() >= 2) {
    ComputeSinglePlaneCorrection();
  } else if (state_.DualPlane && state_.Step > 3 && table_.Rows() >= 2) {
    ComputeDualPlaneCorrection();
  }
}

void BalancingProcedure::ComputeSinglePlaneCorrection() {
  int reference = table_.LastRow();
  // On step 3 with a trial weight the correction refers to the trial run (row 2) if the weight
  // stays on, else to the initial run (row 1); otherwise to the last row.
  if (state_.Step == 3 && state_.UseTrialWeight) reference = state_.LeaveTrialWeight ? 2 : 1;
  if (reference >= table_.Rows()) return;
  const Correction correction = SinglePlaneCorrection(
      {state_.InfluenceMagnitude[0], state_.InfluenceAngle[0]}, table_.Value(reference, kSingleVib),
      table_.Value(reference, kSingleVib + 1));
  state_.CorrMass[0] = correction.mass;
  state_.CorrAngle[0] = correction.angle;
  SplitAndWrite(0, kSingleCorrMass);
}

void BalancingProcedure::ComputeDualPlaneCorrection() {
  const bool from_initial_run = state_.UseTrialWeight && (state_.Step == 4 || state_.Step == 5);
  const int reference = from_initial_run ? 1 : table_.LastRow();
  const auto corrections =
      DualPlaneCorrection({state_.Kaa, state_.Kab, state_.Kba, state_.Kbb},
                          RowVector(reference, kDualVibA), RowVector(reference, kDualVibB));
  // Without a solution the previous weights are kept and written again.
  if (corrections) {
    for (int plane = 0; plane < 2; ++plane) {
      state_.CorrMass[plane] = (*corrections)[plane].mass;
      state_.CorrAngle[plane] = (*corrections)[plane].angle;
    }
  }
  SplitAndWrite(0, kDualCorrMass1);
  SplitAndWrite(1, kDualCorrMass2);
}

void BalancingProcedure::SplitAndWrite(int plane, int mass_column) {
  const double mass = state_.CorrMass[plane];
  const double angle = state_.CorrAngle[plane];
  const PositionSplit split = SplitOntoPositions(mass, angle, state_.DivideCount[plane]);
  state_.SplitAngle[plane] = split.angle;
  state_.SplitMass[plane] = split.mass;
  std::string mass_text = numbers_.Fixed(mass, 1);
  std::string angle_text = numbers_.Fixed(angle, 1);
  // With splitting on and '.' as separator, 12.3 split into 7.0 and 5.3 reads "12.3 [7.0 / 5.3]".
  if (state_.DivideEnabled[plane]) {
    mass_text +=
        " [" + numbers_.Fixed(split.mass[0], 1) + " / " + numbers_.Fixed(split.mass[1], 1) + "]";
    angle_text +=
        " [" + numbers_.Fixed(split.angle[0], 1) + " / " + numbers_.Fixed(split.angle[1], 1) + "]";
  }
  const int row = table_.LastRow();
  table_.Set(row, mass_column, std::move(mass_text), mass);
  table_.Set(row, mass_column + 1, std::move(angle_text), angle);
}

void BalancingProcedure::RebuildPlotVectors() {
  const int sensors = state_.DualPlane ? 2 : 1;
  // Both lists are cleared each time, so sensor 1's stays empty in single-plane mode.
  for (int sensor = 0; sensor < 2; ++sensor) {
    std::vector<Complex>& vectors = plot_vectors_[sensor];
    vectors.clear();
    if (sensor >= sensors) continue;
    vectors.push_back(CurrentVector(sensor));
    const int column = sensor == 0 ? kDualVibA : kDualVibB;
    // The live vector comes first, then one per run row from row 1.
    for (int row = 1; row < table_.Rows(); ++row) vectors.push_back(RowVector(row, column));
  }
}

const std::vector<Complex>& BalancingProcedure::PlotVectors(int sensor) const {
  if (sensor < 0 || sensor > 1) throw std::out_of_range("no sensor " + std::to_string(sensor));
  return plot_vectors_[sensor];
}

void BalancingProcedure::FoldAverage() {
  const int n = ++state_.AverageCount;
  const Complex a = CurrentVector(0);
  std::array<double, kDualChannels> reading{a.real(), a.imag(), state_.CurrentValues[2], 0.0, 0.0};
  if (state_.DualPlane) {
    const Complex b = CurrentVector(1);
    reading = {a.real(), a.imag(), b.real(), b.imag(), state_.CurrentValues[4]};
  }
  const int quantities = state_.DualPlane ? kDualChannels : kSingleChannels;
  for (int i = 0; i < quantities; ++i) {
    // Running mean: average 2 and reading 4 at n = 2 give 1 + 2 = 3. Averaging x and y rather than
    // angles makes 350 and 10 degrees average to 0, not 180.
    state_.Average[i] = (n - 1) * state_.Average[i] / n + reading[i] / n;
  }
  const int row = table_.LastRow();
  // Converted back with AveragedAngle, which accepts a real part of 0.
  WriteRunVector(row, kDualVibA, {state_.Average[0], state_.Average[1]});
  if (state_.DualPlane) {
    WriteRunVector(row, kDualVibB, {state_.Average[2], state_.Average[3]});
    table_.Set(row, kDualSpeed, numbers_.Fixed(state_.Average[4], 1), state_.Average[4]);
  } else {
    table_.Set(row, kSingleSpeed, numbers_.Fixed(state_.Average[2], 1), state_.Average[2]);
  }
}

void BalancingProcedure::WriteRunVector(int row, int column, Complex v) {
  const double amplitude = std::abs(v);
  const double angle = AveragedAngle(v);
  table_.Set(row, column, numbers_.Fixed(amplitude, 1), amplitude);
  table_.Set(row, column + 1, numbers_.Fixed(angle, 1), angle);
}

int BalancingProcedure::SplitPositionNumber(int plane, int index) const {
  if (plane < 0 || plane > 1 || index < 0 || index > 1) {
    throw std::out_of_range("no split position " + std::to_string(plane) + "/" +
                            std::to_string(index));
  }
  return PositionNumber(state_.SplitAngle[plane][index], state_.DivideCount[plane]);
}

bool BalancingProcedure::TrialWeightTooSmall() const {
  // Checked only on steps 2 and 3 with a trial weight and a trial run in row 2.
  if (!state_.UseTrialWeight || (state_.Step != 2 && state_.Step != 3) || table_.Rows() < 3) {
    return false;
  }
  const int sensors = state_.DualPlane ? 2 : 1;
  for (int sensor = 0; sensor < sensors; ++sensor) {
    const int column = sensor == 0 ? kDualVibA : kDualVibB;
    const Complex initial = RowVector(1, column);
    // True when the trial moved a sensor's vector by less than 0.33 of the initial amplitude:
    // initial 3 needs a change of at least 0.99.
    if (std::abs(RowVector(2, column) - initial) < 0.33 * std::abs(initial)) return true;
  }
  return false;
}

}  // namespace gyrobal
