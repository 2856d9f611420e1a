// Aligned buffers: every spectral array of the engine is taken from GetMemAlign and returned
// through FreeMemAlign / FreeAndNilAlign. A process-wide record list under one lock keeps the
// raw block behind each aligned pointer, so the functions are safe from any thread.
#pragma once

#include <cstddef>
#include <stdexcept>

namespace common {

inline constexpr std::size_t kDefaultAlignment = 16;

// Raised when a pointer that GetMemAlign never handed out is released.
class AssertionFailure : public std::logic_error {
 public:
  AssertionFailure() : std::logic_error("Assertion failure") {}
};

// Releases p first when set; leaves p null when count <= 0; otherwise p := a block of
// count * elementSize bytes whose address is a multiple of alignment.
void GetMemAlign(void*& p, std::ptrdiff_t count, std::size_t elementSize,
                 std::size_t alignment = kDefaultAlignment);
// Null does nothing; an unknown pointer raises AssertionFailure.
void FreeMemAlign(void* p);
// When p is set: FreeMemAlign(p), p := null.
void FreeAndNilAlign(void*& p);
// Number of live blocks handed out and not yet released.
std::size_t AlignedBlockCount();

template <typename T>
void GetMemAlign(T*& p, std::ptrdiff_t count, std::size_t alignment = kDefaultAlignment) {
  void* raw = p;
  try {
    GetMemAlign(raw, count, sizeof(T), alignment);
  } catch (...) {
    p = static_cast<T*>(raw);
    throw;
  }
  p = static_cast<T*>(raw);
}

template <typename T>
void FreeAndNilAlign(T*& p) {
  void* raw = p;
  FreeAndNilAlign(raw);
  p = nullptr;
}

}  // namespace common
