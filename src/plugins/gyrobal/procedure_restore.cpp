// Taking a stored setup into the procedure and handing the procedure's part of it out.
#include <cmath>
#include <stdexcept>
#include <string>

#include "balance_math.hpp"
#include "balancing_procedure.hpp"

namespace gyrobal {
namespace {

void RequireFinite(double value, const char* what) {
  if (!std::isfinite(value))
    throw std::invalid_argument(std::string("stored ") + what + " is no number");
}

}  // namespace

// Copies only the persistent options, characteristics, step and table; the measuring flags,
// averages, correction results and LeaveTrialWeight are not part of it.
StoredProcedure BalancingProcedure::Stored() const {
  StoredProcedure stored;
  stored.DualPlane = state_.DualPlane;
  stored.AutoStopSeconds = state_.AutoStopSeconds;
  stored.UseTrialWeight = state_.UseTrialWeight;
  stored.TrialMass1 = state_.TrialMass1;
  stored.TrialMass2 = state_.TrialMass2;
  stored.InfluenceMagnitude = state_.InfluenceMagnitude;
  stored.InfluenceAngle = state_.InfluenceAngle;
  stored.Step = state_.Step;
  stored.DivideCount = state_.DivideCount;
  stored.DivideEnabled = state_.DivideEnabled;
  stored.CharacteristicsValid = state_.CharacteristicsValid;
  stored.Table = table_;
  return stored;
}

// Checks everything Restore takes before any member changes, so a throw leaves the procedure as it
// was. Trial masses must parse as non-negative numbers, and every influence value and table value
// must be finite.
void BalancingProcedure::Validate(const StoredProcedure& stored) const {
  if (!std::isfinite(stored.AutoStopSeconds) || stored.AutoStopSeconds < 0) {
    throw std::invalid_argument("stored measuring time is out of range");
  }
  ParseTrialMass(stored.TrialMass1);
  ParseTrialMass(stored.TrialMass2);
  for (int i = 0; i < 4; ++i) {
    RequireFinite(stored.InfluenceMagnitude[i], "influence magnitude");
    RequireFinite(stored.InfluenceAngle[i], "influence angle");
  }
  RequireStep(stored.Step);
  for (int count : stored.DivideCount) {
    if (count < 3) throw std::invalid_argument("stored number of positions is below 3");
  }
  const RunTable& table = stored.Table;
  const int columns = stored.DualPlane ? kDualColumns : kSingleColumns;
  // An empty stored table skips the column check, and Restore then keeps the table left by Reset.
  if (table.Rows() > 0 && table.Columns() != columns) {
    throw std::invalid_argument("stored run table has " + std::to_string(table.Columns()) +
                                " columns instead of " + std::to_string(columns));
  }
  for (int row = 0; row < table.Rows(); ++row) {
    for (int column = 0; column < table.Columns(); ++column) {
      RequireFinite(table.Value(row, column), "run table value");
    }
  }
}

// The plane mode is set before Reset so that the table is reset to the stored column count. Reset
// may clear UseTrialWeight, but the stored value overwrites it right after.
void BalancingProcedure::Restore(const StoredProcedure& stored) {
  Validate(stored);
  state_.DualPlane = stored.DualPlane;
  Reset();
  state_.AutoStopSeconds = stored.AutoStopSeconds;
  state_.UseTrialWeight = stored.UseTrialWeight;
  state_.TrialMass1 = stored.TrialMass1;
  state_.TrialMass2 = stored.TrialMass2;
  state_.InfluenceMagnitude = stored.InfluenceMagnitude;
  state_.InfluenceAngle = stored.InfluenceAngle;
  state_.DivideCount = stored.DivideCount;
  state_.DivideEnabled = stored.DivideEnabled;
  state_.CharacteristicsValid = stored.CharacteristicsValid;
  state_.Step = stored.Step;
  // The complex dual plane coefficients are rebuilt from the stored polar values, because only the
  // polar form is stored.
  if (state_.DualPlane) {
    const InfluenceCoefficients k = FromPolar(state_.InfluenceMagnitude, state_.InfluenceAngle);
    state_.Kaa = k.kaa;
    state_.Kab = k.kab;
    state_.Kba = k.kba;
    state_.Kbb = k.kbb;
  }
  // Entry texts are rewritten from the restored numbers in fixed notation.
  RefreshInfluenceEntries();
  if (stored.Table.Rows() > 0) table_ = stored.Table;
  // Trims or grows the stored table to the row count of the stored step and rewrites its header,
  // row names and trial cells.
  RebuildTable();
  Update();
}

}  // namespace gyrobal
