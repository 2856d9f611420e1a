/*
 * Converts UTF-8 to Latin-1 by decoding each sequence to a code point and keeping it only if it
 * fits one byte, and converts back by splitting each high byte into two. The rig's value texts are
 * built on common::FormatGeneral with any ',' swapped for '.'. ResultLine pads and cuts both
 * fields, then appends the checksum of the finished line.
 */
#include "engine/wire_text.hpp"

#include <algorithm>
#include <cstdio>

#include "common/number_format.hpp"

namespace benchor {

namespace {

// Length of the UTF-8 sequence a lead byte starts (0: not a lead byte).
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string WithPoint(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return text;
}

}  // namespace

std::string ToLatin1(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = SequenceLength(lead);
    // A stray continuation byte or a sequence cut off at the end costs one '?' and advances a
    // single byte, so the bytes after it are tried again.
    if (length == 0 || i + static_cast<std::size_t>(length) > utf8.size()) {
      out.push_back('?');
      ++i;
      continue;
    }
    // 0x7F >> length keeps the lead's payload bits. For example, C3 A4 gives (0xC3 & 0x1F) << 6 |
    // 0x24 = 0xE4.
    unsigned code = length == 1 ? lead : lead & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      out.push_back('?');
      ++i;
      continue;
    }
    out.push_back(code < 0x100 ? static_cast<char>(code) : '?');
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::string FromLatin1(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      // For example, 0xE9 becomes 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

std::string AkValue(double value) { return WithPoint(common::FormatGeneral(value, 6)); }

std::string LineChecksum(std::string_view text) {
  unsigned sum = 0;
  for (char c : text) sum += static_cast<unsigned char>(c);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", sum % 256);
  return hex;
}

std::string ResultLine(std::string_view latin1Name, char endChar, double value) {
  std::string name(latin1Name);
  if (endChar != '\0') name.push_back(endChar);  // an empty ini entry gives no end character
  name = PadRight(std::move(name), 8);
  // Cuts from the front so the end character survives. For example, "Temperature" plus 'a' is 12
  // characters and keeps "peraturea".
  if (name.size() > 9) name = name.substr(name.size() - 9);
  std::string number = PadRight(WithPoint(common::FormatGeneral(value, common::kFullPrecision)), 8);
  // Cuts from the back. For example, 123456789.5 keeps "123456789".
  if (number.size() > 9) number.resize(9);
  const std::string line = "N01," + name + ", " + number + ",";
  // The checksum covers everything up to and including the last comma.
  return line + LineChecksum(line);
}

}  // namespace benchor
