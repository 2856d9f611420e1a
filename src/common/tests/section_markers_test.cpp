/*
 * Checks the string and section-marker helpers against a MemoryStream: fixed-width strings,
 * zero-dropping reads, strings with an int32 length prefix and their error messages, seven-byte
 * begin and end markers, and the forward and backward marker searches. StreamOf and Contents
 * convert between std::string bytes and a stream, so expected bytes can be written as literals
 * with explicit lengths that keep embedded zeros.
 */
#include "common/section_markers.hpp"

#include <gtest/gtest.h>

namespace common {
namespace {

MemoryStream StreamOf(const std::string& bytes) {
  return MemoryStream(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string Contents(const MemoryStream& s) {
  return std::string(s.Data().begin(), s.Data().end());
}

TEST(StringInStreamTest, FixedWidthPadsAndCuts) {
  MemoryStream s;
  WriteStringToStream(s, "ab", 4);
  WriteStringToStream(s, "abcdef", 3);
  // "ab" is padded with two zero bytes to width 4, and "abcdef" is cut to its first 3 bytes,
  // giving 4 + 3 = 7 bytes.
  EXPECT_EQ(Contents(s), std::string("ab\0\0abc", 7));
}

TEST(StringInStreamTest, ReadStringFromStreamDropsZeroBytes) {
  auto s = StreamOf(std::string("a\0b\0\0cX", 7));
  // The 6 bytes "a\0b\0\0c" lose their three zeros and give "abc"; the trailing 'X' is not
  // consumed.
  EXPECT_EQ(ReadStringFromStream(s, 6), "abc");
  // The position counts the bytes read (6), not the characters returned (3).
  EXPECT_EQ(s.Position(), 6);
  // Only 'X' is left, so asking for 2 bytes throws.
  EXPECT_THROW(ReadStringFromStream(s, 2), StreamError);
}

TEST(StringInStreamTest, LengthPrefixedRoundTrip) {
  MemoryStream s;
  WriteStringToStreamD(s, std::string("x\0\xff", 3));
  WriteStringToStreamD(s, "");
  // Writing leaves the position at the end, so it must go back to 0 before reading.
  s.Seek(0);
  EXPECT_EQ(ReadStringFromStreamD(s), std::string("x\0\xff", 3));
  EXPECT_EQ(ReadStringFromStreamD(s), "");
}

TEST(StringInStreamTest, LengthPrefixedRejectsNegativeAndTruncatedLengths) {
  struct Case {
    std::string bytes;
    std::string message_part;
  };
  // Each case pairs raw bytes with part of the expected message: a length of -1, 5 with only "abc"
  // behind it, 0x7FFFFFFF with nothing behind it, and a prefix cut to 2 of its 4 bytes.
  const Case cases[] = {
      {std::string("\xff\xff\xff\xff", 4), "Invalid string length -1"},
      {std::string("\x05\0\0\0abc", 7), "exceeds the 3 bytes left"},
      {std::string("\xff\xff\xff\x7f", 4), "exceeds the 0 bytes left"},
      {std::string("\x05\0", 2), "int32"},
  };
  for (const auto& c : cases) {
    auto s = StreamOf(c.bytes);
    try {
      ReadStringFromStreamD(s);
      ADD_FAILURE() << "no exception for " << c.message_part;
    } catch (const StreamError& e) {
      // Only a substring is matched, so the rest of the message can change freely.
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

TEST(SectionMarkerTest, MarkersAreSevenBytes) {
  MemoryStream s;
  WriteSectionBegin(s, "SIMPVC");
  WriteSectionEnd(s, "SIMPVC");
  // A begin marker is the byte 0x86 followed by the six-character tag, and an end marker is 0x87
  // followed by the tag.
  EXPECT_EQ(Contents(s), "\x86SIMPVC\x87SIMPVC");
}

TEST(SectionMarkerTest, GenCheckForeSkipsOtherTagsAndStopsBehindTheMarker) {
  MemoryStream s;
  WriteInt32(s, 0x86868686);  // lead bytes inside data
  WriteSectionBegin(s, "GEOMTY");
  WriteSectionEnd(s, "GEOMTY");
  s.Write("\x86", 1);  // a lead byte directly followed by the wanted marker
  WriteSectionBegin(s, "FRFSet");
  WriteInt32(s, 77);
  s.Seek(0);
  // The search has to pass four 0x86 bytes from the int32, the GEOMTY pair and a lone 0x86. It
  // must stop right behind the FRFSet marker so that the next int32 is 77.
  GenCheckFore(s, "FRFSet");
  EXPECT_EQ(ReadInt32(s), 77);
}

TEST(SectionMarkerTest, GenCheckForeRaisesEofDetected) {
  MemoryStream s;
  WriteSectionBegin(s, "GEOMTY");
  // The literal is split so that 'F' is not taken into the \x86 hex escape, which would otherwise
  // swallow the following hex digits.
  s.Write(
      "\x86"
      "FRF",
      4);  // marker cut short by the end of the stream
  s.Seek(0);
  try {
    GenCheckFore(s, "FRFSet");
    FAIL() << "no exception";
  } catch (const StreamError& e) {
    // The message is compared exactly, not as a substring.
    EXPECT_STREQ(e.what(), "EOF detected");
  }
}

TEST(SectionMarkerTest, GenCheckBackFindsEndMarkerOrAnswersFalse) {
  MemoryStream s;
  WriteSectionBegin(s, "SIMPVC");
  WriteInt32(s, 1);
  // The end marker of another tag lies between the start and the wanted end marker and must be
  // skipped.
  WriteSectionEnd(s, "OTHERS");
  WriteSectionEnd(s, "SIMPVC");
  WriteInt32(s, 5);
  s.Seek(0);
  EXPECT_TRUE(GenCheckBack(s, "SIMPVC"));
  // A true result leaves the position directly behind the SIMPVC end marker.
  EXPECT_EQ(ReadInt32(s), 5);
  EXPECT_FALSE(GenCheckBack(s, "SIMPVC"));
  // Without a further marker the search answers false and leaves the stream at its end.
  EXPECT_EQ(s.Position(), s.Size());
}

}  // namespace
}  // namespace common
