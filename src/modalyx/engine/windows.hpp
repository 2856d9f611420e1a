#pragma once
// Time windows applied to a block before its transform.

#include <array>
#include <cstdint>
#include <string_view>

namespace engine {

enum WindowType : std::uint8_t {
  kRectangular = 0,
  kHanning = 1,
  kHamming = 2,
  kFlatTop = 3,
  kTriangle = 4,
  kBlackman = 5,
  kExponentDown = 6,
};

inline constexpr int kWindowTypeCount = 7;
inline constexpr std::array<std::string_view, kWindowTypeCount> kWindowNames = {
    "Rectangular", "Hanning", "Hamming", "Flat top", "Triangle", "Blackman", "Exponent down"};

// Fills w[0 .. n-1] with window `type` over n samples and parameter p (see ApplyWindow).
void FillWindow(float* w, std::int32_t n, int type, std::int32_t p);

// Multiplies the n singles of buffer by the cached window table of (type, n, p).
// Type 0 with p = 0 leaves the buffer alone. Unknown types and a decay window without a
// positive end value are refused with std::invalid_argument.
void ApplyWindow(float* buffer, std::int32_t n, int type, std::int32_t p);

}  // namespace engine
