// The record that linked Gyrobal instances share: 78 packed little-endian bytes, the offsets of
// each field, and taking a field out of the raw bytes with its value checked (the record may
// have been written by a crashed or foreign process).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace gyrobal::vc {

inline constexpr std::size_t kSharedRecordSize = 78;
inline constexpr std::size_t kMaxSharedMassLength = 20;

// The shared fields in the order the link thread compares them.
enum class SharedField {
  kMeasureToggle,
  kResetToggle,
  kPlaneMode,
  kShowNames,
  kTraceCurrent,
  kUseTrialWeight,
  kLeaveTrialWeight,
  kLinkInstances,
  kLinkTrialWeights,
  kTrialMasses,
  kAutoStopSeconds,
  kStep,
};
inline constexpr int kSharedFieldCount = 12;

struct FieldBytes {
  std::size_t offset;
  std::size_t size;
};
// Where a field sits in the record (trial masses: both texts, offsets 11 to 52).
FieldBytes BytesOf(SharedField field);

inline constexpr std::size_t kAttachCounterOffset = 73;

using SharedBytes = std::array<std::uint8_t, kSharedRecordSize>;

// Raw accessors. Booleans are one byte, 0 or 1 when written; any other byte reads as true.
bool ReadFlag(const SharedBytes& record, SharedField field);
void WriteFlag(SharedBytes& record, SharedField field, bool value);
void FlipToggle(SharedBytes& record, SharedField toggle);

// Checked accessors: nullopt for a value no instance writes (a mass text longer than 20
// characters, a step outside −1 .. 9999, seconds that are negative or no number).
std::optional<std::string> ReadMass(const SharedBytes& record, int which);  // 1 or 2
void WriteMass(SharedBytes& record, int which, const std::string& text);    // cut to 20 chars
std::optional<std::int32_t> ReadStep(const SharedBytes& record);
void WriteStep(SharedBytes& record, std::int32_t step);
std::optional<double> ReadSeconds(const SharedBytes& record);
void WriteSeconds(SharedBytes& record, double seconds);
std::int32_t ReadAttachCounter(const SharedBytes& record);
void WriteAttachCounter(SharedBytes& record, std::int32_t count);

// Plane mode byte: 1 single plane, 0 dual plane.
inline bool ReadDualPlane(const SharedBytes& record) {
  return !ReadFlag(record, SharedField::kPlaneMode);
}

// What the first live instance writes into the record: step −1, single plane, 5 seconds, trial
// weights used, both links on, the other fields 0 or empty. Reserved bytes are left as they are.
void WriteDefaults(SharedBytes& record);

}  // namespace gyrobal::vc
