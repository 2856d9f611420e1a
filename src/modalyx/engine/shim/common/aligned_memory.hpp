/*
 * Provides aligned allocation on top of malloc. GetMemAlign over-allocates by the alignment,
 * rounds the address up and records the aligned-to-raw pair in a process-wide map under a mutex.
 * FreeMemAlignRaw looks up the aligned pointer, frees the raw block and drops the record.
 */
#pragma once
// Temporary stand-in until the foundation library is merged.
#include <cstddef>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

namespace common {
namespace shim_detail {
inline std::mutex& Lock() { static std::mutex m; return m; }
inline std::map<void*, void*>& Records() { static std::map<void*, void*> r; return r; }
}  // namespace shim_detail

inline void FreeMemAlignRaw(void* p) {
  // Null is a no-op; any pointer without a record throws logic_error.
  if (!p) return;
  std::lock_guard<std::mutex> guard(shim_detail::Lock());
  auto it = shim_detail::Records().find(p);
  if (it == shim_detail::Records().end()) throw std::logic_error("Assertion failure");
  std::free(it->second);
  shim_detail::Records().erase(it);
}
template <typename T>
void FreeMemAlign(T* p) { FreeMemAlignRaw(static_cast<void*>(p)); }
template <typename T>
void FreeAndNilAlign(T*& p) { if (p) { FreeMemAlign(p); p = nullptr; } }
template <typename T>
void GetMemAlign(T*& p, long count, std::size_t elementSize = sizeof(T), std::size_t alignment = 16) {
  // The old block is freed first, so a count of zero or less leaves p null.
  FreeAndNilAlign(p);
  if (count <= 0) return;
  void* raw = std::malloc(alignment + count * elementSize);
  if (!raw) throw std::bad_alloc();
  auto addr = reinterpret_cast<std::uintptr_t>(raw);
  // Example: raw address 1004 with alignment 16 gives (1019 / 16) × 16 = 1008, which lies inside
  // the extra bytes.
  addr = (addr + alignment - 1) / alignment * alignment;
  std::lock_guard<std::mutex> guard(shim_detail::Lock());
  shim_detail::Records()[reinterpret_cast<void*>(addr)] = raw;
  p = reinterpret_cast<T*>(addr);
}
}  // namespace common
