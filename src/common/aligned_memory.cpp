/*
 * GetMemAlign takes alignment extra bytes from malloc, rounds the address up to a multiple of
 * alignment and records the aligned pointer with its raw block in one map under a mutex.
 * FreeMemAlign and FreeAndNilAlign look the raw block up there and free it.
 */
#include "common/aligned_memory.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_map>

namespace common {

namespace {

struct AlignedRecords {
  std::mutex lock;
  std::unordered_map<void*, void*> raw_by_aligned;
};

// Never destroyed, so buffers released from static destructors still find their records.
AlignedRecords& Records() {
  static auto* records = new AlignedRecords;
  return *records;
}

void FreeLocked(AlignedRecords& records, void* p) {
  const auto it = records.raw_by_aligned.find(p);
  // A pointer not in the map, never handed out or already freed, raises before anything is freed.
  if (it == records.raw_by_aligned.end()) throw AssertionFailure();
  std::free(it->second);
  records.raw_by_aligned.erase(it);
}

}  // namespace

void GetMemAlign(void*& p, std::ptrdiff_t count, std::size_t elementSize, std::size_t alignment) {
  if (alignment == 0) throw std::invalid_argument("GetMemAlign: alignment must not be 0");
  AlignedRecords& records = Records();
  std::lock_guard guard(records.lock);
  // The old block is released before the count check, so count <= 0 still frees it and leaves p
  // null.
  if (p != nullptr) {
    FreeLocked(records, p);
    p = nullptr;
  }
  if (count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  constexpr auto kMax = std::numeric_limits<std::size_t>::max();
  // Rejects sizes where n * elementSize + alignment would overflow size_t.
  if (elementSize != 0 && n > (kMax - alignment) / elementSize) throw std::bad_alloc();
  void* raw = std::malloc(alignment + n * elementSize);
  if (raw == nullptr) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(raw);
  // Example: raw 0x1003, alignment 16 gives (0x1003 + 15) / 16 * 16 = 0x1010. That is 13 bytes in,
  // so the block still fits in the extra space.
  void* aligned = reinterpret_cast<void*>((address + alignment - 1) / alignment * alignment);
  try {
    records.raw_by_aligned.emplace(aligned, raw);
  } catch (...) {
    std::free(raw);
    throw;
  }
  p = aligned;
}

void FreeMemAlign(void* p) {
  if (p == nullptr) return;
  AlignedRecords& records = Records();
  std::lock_guard guard(records.lock);
  FreeLocked(records, p);
}

void FreeAndNilAlign(void*& p) {
  if (p == nullptr) return;
  FreeMemAlign(p);
  p = nullptr;
}

std::size_t AlignedBlockCount() {
  AlignedRecords& records = Records();
  std::lock_guard guard(records.lock);
  return records.raw_by_aligned.size();
}

}  // namespace common
