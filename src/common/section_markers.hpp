// Strings and section markers inside stored streams: fixed-width and length-prefixed 8-bit
// strings, and the 7-byte begin (0x86 + tag) and end (0x87 + tag) markers that frame the
// sections of the project file and the graph settings. Used by the project and graph code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/stream.hpp"

namespace common {

inline constexpr std::uint8_t kSectionBeginByte = 0x86;
inline constexpr std::uint8_t kSectionEndByte = 0x87;
inline constexpr int kSectionTagLength = 6;

// Writes exactly n bytes: the text cut to n, padded with zero bytes.
void WriteStringToStream(Stream& stream, std::string_view text, int n);
// Writes an int32 length followed by the bytes.
void WriteStringToStreamD(Stream& stream, std::string_view text);
// Reads what WriteStringToStreamD wrote; a negative length or one beyond the end of the
// stream raises StreamError before anything is allocated.
std::string ReadStringFromStreamD(Stream& stream);
// Reads n bytes and drops every zero byte.
std::string ReadStringFromStream(Stream& stream, int n);

// Advances to just behind the begin marker of `tag`; raises StreamError("EOF detected") when
// the stream ends first.
void GenCheckFore(Stream& stream, std::string_view tag);
// Advances to just behind the end marker of `tag`; false when the stream ends first.
bool GenCheckBack(Stream& stream, std::string_view tag);

void WriteSectionBegin(Stream& stream, std::string_view tag);
void WriteSectionEnd(Stream& stream, std::string_view tag);

}  // namespace common
