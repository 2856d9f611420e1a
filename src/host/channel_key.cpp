/*
 * Converts the 22-byte channel key between its view as eleven little-endian 16-bit words, hex text
 * and the unassigned marker. FromHex accepts either letter case but ToHex writes lowercase, so a
 * round trip lowercases the text. Equality compares word by word, which covers all 22 bytes.
 */
#include "host/channel_key.hpp"

#include "host/host_error.hpp"

namespace host {

std::int16_t ChannelKey::Word(std::size_t i) const {
  // Byte 2i is the low half and byte 2i+1 the high half; bytes 0xFF, 0xFF give 0xFFFF, which the
  // cast turns into -1. An index of 11 or more makes at() throw std::out_of_range.
  return static_cast<std::int16_t>(bytes.at(2 * i) | (bytes.at(2 * i + 1) << 8));
}

void ChannelKey::SetWord(std::size_t i, std::int16_t value) {
  const auto u = static_cast<std::uint16_t>(value);
  bytes.at(2 * i) = static_cast<std::uint8_t>(u & 0xFF);
  bytes.at(2 * i + 1) = static_cast<std::uint8_t>(u >> 8);
}

ChannelKey ChannelKey::Unassigned() {
  ChannelKey key;
  // Writing -1 puts 0xFF into bytes 0 and 1, so IsAssigned sees a negative first word; the other
  // twenty bytes stay zero.
  key.SetWord(0, -1);
  return key;
}

std::string ChannelKey::ToHex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * kSize);
  for (std::uint8_t b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

ChannelKey ChannelKey::FromHex(const std::string& text) {
  // The length is checked before any indexing, so text[2 * i + 1] stays in range below.
  if (text.size() != 2 * kSize)
    throw HostError("Channel key must be 44 hex digits: '" + text + "'");
  ChannelKey key;
  for (std::size_t i = 0; i < kSize; ++i) {
    const int hi = HexValue(text[2 * i]);
    const int lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) throw HostError("Channel key is not hexadecimal: '" + text + "'");
    // For the digits "a3" this gives 10 * 16 + 3 = 163.
    key.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return key;
}

bool operator==(const ChannelKey& a, const ChannelKey& b) {
  for (std::size_t i = 0; i < ChannelKey::kWords; ++i) {
    if (a.Word(i) != b.Word(i)) return false;
  }
  return true;
}

}  // namespace host
