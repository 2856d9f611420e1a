/*
 * Packs and unpacks the shared record's fields at fixed byte offsets with memcpy, so unaligned
 * multi-byte fields can still be read. BytesOf maps each field to its offset and size, and the
 * flag helpers use only that offset. The typed readers return nullopt for any value outside what
 * the writers produce. WriteDefaults sets each field and the attach counter through the same
 * writers.
 */
#include "shared_record.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "procedure_state.hpp"

namespace gyrobal::vc {
namespace {

// Multi-byte fields are copied byte for byte, so the record's layout equals the native one only on
// a little-endian machine.
static_assert(std::endian::native == std::endian::little, "the record is little-endian");

// Mass 1 is a length byte and 20 text bytes at 11–31, and mass 2 follows at 32–52. Seconds take
// 53–60, the step 69–72, and the attach counter 73–76 of the 78 bytes.
constexpr std::size_t kMass1Offset = 11;
constexpr std::size_t kMass2Offset = 32;
constexpr std::size_t kSecondsOffset = 53;
constexpr std::size_t kStepOffset = 69;

// memcpy instead of a pointer cast, since offsets such as 69 are not 4-byte aligned.
std::int32_t ReadInt(const SharedBytes& record, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, record.data() + offset, sizeof v);
  return v;
}
void WriteInt(SharedBytes& record, std::size_t offset, std::int32_t v) {
  std::memcpy(record.data() + offset, &v, sizeof v);
}

}  // namespace

FieldBytes BytesOf(SharedField field) {
  switch (field) {
    case SharedField::kMeasureToggle: return {0, 1};
    case SharedField::kResetToggle: return {1, 1};
    case SharedField::kPlaneMode: return {2, 1};
    case SharedField::kShowNames: return {3, 1};
    case SharedField::kTraceCurrent: return {4, 1};
    case SharedField::kUseTrialWeight: return {5, 1};
    case SharedField::kLeaveTrialWeight: return {6, 1};
    case SharedField::kLinkInstances: return {9, 1};
    case SharedField::kLinkTrialWeights: return {10, 1};
    case SharedField::kTrialMasses: return {kMass1Offset, 42};
    case SharedField::kAutoStopSeconds: return {kSecondsOffset, 8};
    case SharedField::kStep: return {kStepOffset, 4};
  }
  // Reached only for a value outside the enum, which yields offset 0 and size 0.
  return {0, 0};
}

bool ReadFlag(const SharedBytes& record, SharedField field) {
  return record[BytesOf(field).offset] != 0;
}
void WriteFlag(SharedBytes& record, SharedField field, bool value) {
  record[BytesOf(field).offset] = value ? 1 : 0;
}
// A toggle's meaning lies in its change, not its value. XOR with 1 swaps 0 and 1, and it also
// changes any other byte value.
void FlipToggle(SharedBytes& record, SharedField toggle) { record[BytesOf(toggle).offset] ^= 1; }

std::optional<std::string> ReadMass(const SharedBytes& record, int which) {
  const std::size_t at = which == 1 ? kMass1Offset : kMass2Offset;
  // The first byte is the length. A length over 20 would read beyond the 20-byte slot, so it reads
  // as absent.
  const std::size_t length = record[at];
  if (length > kMaxSharedMassLength) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(record.data() + at + 1), length);
}
void WriteMass(SharedBytes& record, int which, const std::string& text) {
  const std::size_t at = which == 1 ? kMass1Offset : kMass2Offset;
  // Example: a 25-character text stores length 20 and its first 20 characters. The slot is zeroed
  // first, so no tail of a longer earlier text remains.
  const std::size_t length = std::min(text.size(), kMaxSharedMassLength);
  record[at] = static_cast<std::uint8_t>(length);
  std::fill(record.begin() + at + 1, record.begin() + at + 1 + kMaxSharedMassLength, 0);
  std::memcpy(record.data() + at + 1, text.data(), length);
}

std::optional<std::int32_t> ReadStep(const SharedBytes& record) {
  const std::int32_t step = ReadInt(record, kStepOffset);
  // −1 is in range; it is the step WriteDefaults writes.
  if (step < -1 || step > kMaxStep) return std::nullopt;
  return step;
}
void WriteStep(SharedBytes& record, std::int32_t step) { WriteInt(record, kStepOffset, step); }

std::optional<double> ReadSeconds(const SharedBytes& record) {
  double seconds;
  std::memcpy(&seconds, record.data() + kSecondsOffset, sizeof seconds);
  // Rejects NaN, infinities and negative values, which raw bytes from another process may hold.
  if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
  return seconds;
}
void WriteSeconds(SharedBytes& record, double seconds) {
  std::memcpy(record.data() + kSecondsOffset, &seconds, sizeof seconds);
}

std::int32_t ReadAttachCounter(const SharedBytes& record) {
  return ReadInt(record, kAttachCounterOffset);
}
void WriteAttachCounter(SharedBytes& record, std::int32_t count) {
  WriteInt(record, kAttachCounterOffset, count);
}

// Every value written here passes its checked reader: both masses have length 0, the step is −1,
// and the seconds are 5.
void WriteDefaults(SharedBytes& record) {
  for (SharedField flag : {SharedField::kMeasureToggle, SharedField::kResetToggle,
                           SharedField::kShowNames, SharedField::kTraceCurrent,
                           SharedField::kLeaveTrialWeight}) {
    WriteFlag(record, flag, false);
  }
  WriteMass(record, 1, "");
  WriteMass(record, 2, "");
  WriteAttachCounter(record, 0);
  WriteStep(record, -1);
  WriteFlag(record, SharedField::kPlaneMode, true);
  WriteSeconds(record, 5.0);
  WriteFlag(record, SharedField::kUseTrialWeight, true);
  WriteFlag(record, SharedField::kLinkInstances, true);
  WriteFlag(record, SharedField::kLinkTrialWeights, true);
}

}  // namespace gyrobal::vc
