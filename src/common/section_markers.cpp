/*
 * Writes and reads fixed-width strings and int32-length-prefixed strings, and finds section
 * markers by scanning forward byte by byte. A marker is a lead byte followed by a six-byte tag.
 * Both GenCheck functions leave the stream just behind the marker they find. The end-marker search
 * answers false at the end of the stream, while the begin-marker search raises.
 */
#include "common/section_markers.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace common {

namespace {

using TagBytes = std::array<std::uint8_t, kSectionTagLength>;

// Tags are compared as written: cut to six bytes and padded with zero bytes.
TagBytes NormalizeTag(std::string_view tag) {
  // "GRAPH" gives G R A P H 0, and a longer tag such as "SETTINGSX" is cut to SETTIN.
  TagBytes bytes{};
  const std::size_t n = std::min<std::size_t>(tag.size(), bytes.size());
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(tag[i]);
  return bytes;
}

// Scans for lead byte + tag. After a lead byte whose tag does not match, the scan resumes
// directly behind the lead byte, so a marker overlapping the bytes just compared is not missed.
bool SeekMarker(Stream& stream, std::uint8_t lead, std::string_view tag) {
  const TagBytes wanted = NormalizeTag(tag);
  std::uint8_t byte = 0;
  while (stream.Read(&byte, 1) == 1) {
    if (byte != lead) continue;
    // This is the position just behind the lead byte, where the search resumes if this tag does
    // not match.
    const std::int64_t resume = stream.Position();
    TagBytes found{};
    std::size_t got = 0;
    while (got < found.size()) {
      const std::size_t n = stream.Read(found.data() + got, found.size() - got);
      // Near the end a short read leaves got below six, which counts as a mismatch. The stream
      // then seeks back and the outer loop reads out the remaining bytes until the end.
      if (n == 0) break;
      got += n;
    }
    // On success the stream stands right after the tag.
    if (got == found.size() && found == wanted) return true;
    stream.Seek(resume);
  }
  return false;
}

void WriteMarker(Stream& stream, std::uint8_t lead, std::string_view tag) {
  std::string marker(1, static_cast<char>(lead));
  marker.append(tag.substr(0, kSectionTagLength));
  // Width 7 pads a short tag with zero bytes, the same padding NormalizeTag applies on the reading
  // side.
  WriteStringToStream(stream, marker, 1 + kSectionTagLength);
}

}  // namespace

void WriteStringToStream(Stream& stream, std::string_view text, int n) {
  if (n <= 0) return;
  // The zero-filled buffer of width n both cuts long text and pads short text: "AB" with n = 4
  // writes A B 0 0.
  std::vector<char> bytes(static_cast<std::size_t>(n), '\0');
  std::copy_n(text.begin(), std::min(text.size(), bytes.size()), bytes.begin());
  stream.Write(bytes.data(), bytes.size());
}

void WriteStringToStreamD(Stream& stream, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) {
    throw StreamError("String of " + std::to_string(text.size()) + " bytes is too long to store");
  }
  WriteInt32(stream, static_cast<std::int32_t>(text.size()));
  stream.Write(text.data(), text.size());
}

std::string ReadStringFromStreamD(Stream& stream) {
  const std::int32_t length = ReadInt32(stream);
  // Both length checks run before allocating, so a corrupt length cannot request a huge string.
  if (length < 0) {
    throw StreamError("Invalid string length " + std::to_string(length) + " in stream");
  }
  if (length > stream.Remaining()) {
    throw StreamError("String length " + std::to_string(length) + " exceeds the " +
                      std::to_string(stream.Remaining()) + " bytes left in the stream");
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  stream.ReadExact(text.data(), text.size(), "string");
  return text;
}

std::string ReadStringFromStream(Stream& stream, int n) {
  if (n < 0) throw StreamError("Invalid string length " + std::to_string(n));
  if (n > stream.Remaining()) {
    throw StreamError("Unexpected end of stream while reading a string of " + std::to_string(n) +
                      " bytes (" + std::to_string(stream.Remaining()) + " available)");
  }
  std::string text(static_cast<std::size_t>(n), '\0');
  stream.ReadExact(text.data(), text.size(), "string");
  // This removes interior zero bytes as well as the padding.
  std::erase(text, '\0');
  return text;
}

void GenCheckFore(Stream& stream, std::string_view tag) {
  if (!SeekMarker(stream, kSectionBeginByte, tag)) throw StreamError("EOF detected");
}

bool GenCheckBack(Stream& stream, std::string_view tag) {
  return SeekMarker(stream, kSectionEndByte, tag);
}

void WriteSectionBegin(Stream& stream, std::string_view tag) {
  WriteMarker(stream, kSectionBeginByte, tag);
}

void WriteSectionEnd(Stream& stream, std::string_view tag) {
  WriteMarker(stream, kSectionEndByte, tag);
}

}  // namespace common
