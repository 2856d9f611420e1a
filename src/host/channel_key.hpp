// The 22-byte identity record of a host channel (IChannel::Key). Clients store it to find
// a channel again; two keys are equal when all eleven 16-bit words are equal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

struct ChannelKey {
  static constexpr std::size_t kSize = 22;
  static constexpr std::size_t kWords = kSize / 2;

  std::array<std::uint8_t, kSize> bytes{};

  // Word i in little-endian order, as stored.
  std::int16_t Word(std::size_t i) const;
  void SetWord(std::size_t i, std::int16_t value);

  // Clients mark "no channel chosen" with a negative first word.
  bool IsAssigned() const { return Word(0) >= 0; }
  static ChannelKey Unassigned();

  std::string ToHex() const;
  // Raises HostError for text that is not 44 hex digits.
  static ChannelKey FromHex(const std::string& text);
};

bool operator==(const ChannelKey& a, const ChannelKey& b);
inline bool operator!=(const ChannelKey& a, const ChannelKey& b) { return !(a == b); }

}  // namespace host
