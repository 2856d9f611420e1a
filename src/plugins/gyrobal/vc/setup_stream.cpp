/*
 * Writes and reads the stored setup one field at a time, in the same fixed order in both
 * directions. A field added on one side must be added at the same place on the other. Reading
 * rejects newer versions and checks the run table's size against the bytes left and against the
 * plane mode before it allocates anything. It accepts older streams that end before the two link
 * flags. The public wrapper turns short reads into std::invalid_argument.
 */
#include "setup_stream.hpp"

#include <stdexcept>
#include <string>

#include "common/section_markers.hpp"
#include "common/stream.hpp"

namespace gyrobal::vc {

std::vector<std::uint8_t> WriteSetupStream(const ControlSetup& setup) {
  const StoredProcedure& p = setup.procedure;
  common::MemoryStream w;
  common::WriteInt32(w, kSetupVersion);
  common::WriteBool(w, p.DualPlane);
  common::WriteBool(w, setup.showNames);
  common::WriteBool(w, setup.traceCurrent);
  common::WriteDouble(w, p.AutoStopSeconds);
  common::WriteBool(w, p.UseTrialWeight);
  common::WriteStringToStreamD(w, p.TrialMass1);
  common::WriteStringToStreamD(w, p.TrialMass2);
  for (int i = 0; i < 4; ++i) {
    common::WriteDouble(w, p.InfluenceMagnitude[i]);
    common::WriteDouble(w, p.InfluenceAngle[i]);
  }
  common::WriteInt32(w, p.Step);
  for (int plane = 0; plane < 2; ++plane) {
    common::WriteInt32(w, p.DivideCount[plane]);
    common::WriteBool(w, p.DivideEnabled[plane]);
  }
  common::WriteBool(w, p.CharacteristicsValid);
  const int rows = p.Table.Rows();
  // An empty table writes its column count as 0, so the stream holds −1 and −1 and no cells, and
  // the reader turns that back into 0 × 0.
  const int columns = rows > 0 ? p.Table.Columns() : 0;
  common::WriteInt32(w, rows - 1);
  common::WriteInt32(w, columns - 1);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) common::WriteDouble(w, p.Table.Value(r, c));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) common::WriteStringToStreamD(w, p.Table.Text(r, c));
  // An unset link is written with its default (trial weights off, instances on), so a written
  // stream always carries both bytes.
  common::WriteBool(w, setup.linkTrialWeights.value_or(false));
  common::WriteBool(w, setup.linkInstances.value_or(true));
  return w.Data();
}

namespace {

ControlSetup ReadSetup(const std::vector<std::uint8_t>& bytes) {
  common::MemoryStream r(bytes);
  const std::int32_t version = common::ReadInt32(r);
  // This check comes before the exact match, so a newer stream raises its own exception type,
  // which callers can tell apart from damage.
  if (version >= 2) throw NewerSetupVersion();
  if (version != kSetupVersion) {
    throw std::invalid_argument("unknown setup version " + std::to_string(version));
  }
  ControlSetup setup;
  StoredProcedure& p = setup.procedure;
  p.DualPlane = common::ReadBool(r);
  setup.showNames = common::ReadBool(r);
  setup.traceCurrent = common::ReadBool(r);
  p.AutoStopSeconds = common::ReadDouble(r);
  p.UseTrialWeight = common::ReadBool(r);
  p.TrialMass1 = common::ReadStringFromStreamD(r);
  p.TrialMass2 = common::ReadStringFromStreamD(r);
  for (int i = 0; i < 4; ++i) {
    p.InfluenceMagnitude[i] = common::ReadDouble(r);
    p.InfluenceAngle[i] = common::ReadDouble(r);
  }
  p.Step = common::ReadInt32(r);
  for (int plane = 0; plane < 2; ++plane) {
    p.DivideCount[plane] = common::ReadInt32(r);
    p.DivideEnabled[plane] = common::ReadBool(r);
  }
  p.CharacteristicsValid = common::ReadBool(r);
  // The value is widened to 64 bits before adding 1, so a stored INT32_MAX cannot overflow and a
  // stored −1 gives 0 rows.
  const std::int64_t rows = std::int64_t{common::ReadInt32(r)} + 1;
  const std::int64_t columns = std::int64_t{common::ReadInt32(r)} + 1;
  // Zero rows pass with any column count; a table with rows needs at least one column.
  if (rows < 0 || columns < 0 || (rows > 0 && columns == 0)) {
    throw std::invalid_argument("run table of " + std::to_string(rows) + " × " +
                                std::to_string(columns) + " cells");
  }
  // Every cell needs 8 bytes of value and 4 of text length: bound the counts by what is left
  // before anything is allocated.
  if (rows > 0 && (columns > 64 || rows * columns * 12 > r.Remaining())) {
    throw std::invalid_argument("run table of " + std::to_string(rows) + " × " +
                                std::to_string(columns) + " cells does not fit the stream");
  }
  // The column count must match the plane mode read earlier in the stream.
  const int expected = p.DualPlane ? kDualColumns : kSingleColumns;
  if (rows > 0 && columns != expected) {
    throw std::invalid_argument("run table has " + std::to_string(columns) + " columns instead of " +
                                std::to_string(expected));
  }
  // With no rows, the stored column count is not used and the table takes the mode's count, so an
  // empty table still has the right shape.
  RunTable table(rows > 0 ? static_cast<int>(columns) : expected);
  table.SetRows(static_cast<int>(rows));
  // All values come first, then all texts. Each text Set passes back the value already stored, so
  // the value is kept.
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < columns; ++c) table.Set(row, c, {}, common::ReadDouble(r));
  for (int row = 0; row < rows; ++row)
    for (int c = 0; c < columns; ++c)
      table.Set(row, c, common::ReadStringFromStreamD(r), table.Value(row, c));
  p.Table = std::move(table);
  // Older streams end after the table. The optionals then stay empty, whereas the writer always
  // fills in defaults.
  if (r.Remaining() >= 1) setup.linkTrialWeights = common::ReadBool(r);
  if (r.Remaining() >= 1) setup.linkInstances = common::ReadBool(r);
  return setup;
}

}  // namespace

// A stream too short for what it claims raises std::invalid_argument, like every other damage.
ControlSetup ReadSetupStream(const std::vector<std::uint8_t>& bytes) {
  try {
    return ReadSetup(bytes);
  } catch (const common::StreamError& e) {
    // The StreamError of a short read becomes std::invalid_argument with the same message.
    throw std::invalid_argument(e.what());
  }
}

}  // namespace gyrobal::vc
