// Texts on the rig's wire: 8-bit Latin-1, one byte per character, so padding, cuts and
// checksums count characters. Host texts (channel names, units, the version text) are UTF-8 and
// are converted on the way out; names the rig sends are converted to UTF-8 for file paths.
//
// Also the two value forms the rig reads: IndiMaster result lines and AK values.
#pragma once

#include <string>
#include <string_view>

namespace benchor {

// UTF-8 to Latin-1; a character beyond Latin-1 or a malformed sequence becomes '?'.
std::string ToLatin1(std::string_view utf8);
// Latin-1 to UTF-8 (every byte is a character).
std::string FromLatin1(std::string_view latin1);

// The value the AK dialects write for a missing value.
inline constexpr double kMissingValue = 1E10;

// General format with 6 significant digits, ',' written as '.' ("1E10" for kMissingValue).
std::string AkValue(double value);

// Sum of the bytes modulo 256 as two upper-case hexadecimal digits.
std::string LineChecksum(std::string_view text);

// "N01," name field ", " value field "," checksum. The name field is `latin1Name` plus
// `endChar` (none when it is '\0'), padded with blanks to 8 and cut to its last 9 characters; the
// value field is the general format with 15 significant digits, padded to 8 and cut to its first 9
// characters.
std::string ResultLine(std::string_view latin1Name, char endChar, double value);

}  // namespace benchor
