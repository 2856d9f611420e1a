// Class and interface identifiers in the usual brace form
// "{1A219CA0-9403-4CCF-953E-73EE14F226F0}".
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace host {

struct Guid {
  std::uint32_t data1 = 0;
  std::uint16_t data2 = 0;
  std::uint16_t data3 = 0;
  std::array<std::uint8_t, 8> data4{};

  // Upper-case brace form.
  std::string ToString() const;
  // Accepts the brace form in either case; raises HostError otherwise.
  static Guid Parse(const std::string& text);

  friend bool operator==(const Guid&, const Guid&) = default;
};

}  // namespace host
