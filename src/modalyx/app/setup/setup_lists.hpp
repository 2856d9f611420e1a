// The fixed item lists of the setup controls, in the order the user sees them. Where an
// index is stored (average mode, window type, estimator) the index into the list is the value.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "common/text.hpp"

namespace appsetup {

inline constexpr std::array<std::string_view, 9> kSpanItems = {
    "100", "200", "500", "1000", "2000", "5000", "10000", "20000", "50000"};
inline constexpr std::array<std::string_view, 7> kLinesItems = {"100",  "200",  "400", "800",
                                                                "1600", "3200", "6400"};
inline constexpr std::array<std::string_view, 3> kMethodItems = {"H1", "H2", "Hv"};
inline constexpr std::array<std::string_view, 3> kAverageModeItems = {"Linear", "Peak hold", "Exp"};
inline constexpr std::array<std::string_view, 6> kExpSlopeItems = {"10", "20", "25",
                                                                   "50", "75", "100"};
inline constexpr std::array<std::string_view, 7> kWindowItems = {
    "Rectangular", "Hanning", "Hamming", "Flat top", "Triangle", "Blackman", "Exponent down"};
inline constexpr std::array<std::string_view, 5> kOverlapItems = {"0", "25", "50", "66", "75"};
inline constexpr std::array<std::string_view, 8> kEWindowItems = {" 1",  " 2",  " 3",  " 5",
                                                                  " 10", " 20", " 50", " 100"};
inline constexpr std::array<std::string_view, 5> kDecayItems = {"5", "10", "20", "50", "100"};
inline constexpr std::array<std::string_view, 5> kPretriggerItems = {"1", "2", "5", "10", "20"};

// Index of the item equal to `text`, ignoring blanks around either; empty when none is.
template <std::size_t N>
std::optional<int> ItemIndex(const std::array<std::string_view, N>& items, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (common::Trim(items[i]) == common::Trim(text)) return static_cast<int>(i);
  }
  return std::nullopt;
}

}  // namespace appsetup
