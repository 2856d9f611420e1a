/*
 * Formats and parses identifiers in the 38-character brace form. ToString prints data1 as 8 hex
 * digits, data2 and data3 as 4 each, then data4 as 2 bytes and 6 bytes, all in upper case. Parse
 * first checks the length, the braces and the four dashes. It then reads each field from its fixed
 * offset with ReadHex, which raises HostError on any character that is not a hex digit.
 */
#include "host/guid.hpp"

#include <cstdio>

#include "host/host_error.hpp"

namespace host {

std::string Guid::ToString() const {
  // 38 characters plus the terminator fit in 40.
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6],
                data4[7]);
  return text;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits are read most significant first: "1A" gives 1 * 16 + 10 = 26. Callers read at most 8
// digits, so the value always fits the field it is cast to.
std::uint64_t ReadHex(const std::string& text, std::size_t pos, std::size_t digits) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int d = HexDigit(text[pos + i]);
    if (d < 0) throw HostError("Not a GUID: '" + text + "'");
    value = value * 16 + static_cast<std::uint64_t>(d);
  }
  return value;
}
}  // namespace

Guid Guid::Parse(const std::string& text) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-') {
    throw HostError("Not a GUID: '" + text + "'");
  }
  Guid g;
  // The offsets follow the brace form: data1 at 1–8, data2 at 10–13, data3 at 15–18, data4[0..1]
  // at 20–23, and the last six bytes at 25–36, with dashes at 9, 14, 19 and 24.
  g.data1 = static_cast<std::uint32_t>(ReadHex(text, 1, 8));
  g.data2 = static_cast<std::uint16_t>(ReadHex(text, 10, 4));
  g.data3 = static_cast<std::uint16_t>(ReadHex(text, 15, 4));
  g.data4[0] = static_cast<std::uint8_t>(ReadHex(text, 20, 2));
  g.data4[1] = static_cast<std::uint8_t>(ReadHex(text, 22, 2));
  // The last pass (i = 5) reads characters 35 and 36, just before the closing brace at 37.
  for (std::size_t i = 0; i < 6; ++i) {
    g.data4[2 + i] = static_cast<std::uint8_t>(ReadHex(text, 25 + 2 * i, 2));
  }
  return g;
}

}  // namespace host
