/*
 * Checks that FrameBuffer hands out at most one frame per Take, in arrival order, with the end
 * text stripped and any start text kept. Chunks go in with Append and are polled with Take using
 * the same end text. The parameterised cases script chunk and poll sequences, including a lone ETX
 * under CR LF framing. Two standalone tests cover the two size limits: kMaxPending for an
 * unterminated tail and kMaxBuffered for everything held.
 */
#include "link/frame_buffer.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace benchor {
namespace {

// The end texts of the two framings. kEtx is also the frame that a lone ETX yields under CR LF
// framing.
const std::string kCrLf = "\r\n";
const std::string kEtx = "\x03";

// A read chunk arrives, then the link asks for one frame, as a poll does.
struct Step {
  std::string chunk;
  std::optional<std::string> frame;  // what that poll delivers, nullopt = nothing complete
};

// name becomes the gtest case name through the lambda that closes INSTANTIATE_TEST_SUITE_P.
struct ChunkCase {
  const char* name;
  std::string endText;
  std::vector<Step> steps;
  std::vector<std::string> remaining;  // frames still delivered by further polls afterwards
};

class FrameSequence : public ::testing::TestWithParam<ChunkCase> {};

// Exactly one Take follows each Append. ASSERT_EQ ends the case at the first mismatch, so later
// steps never run against a buffer that is out of step with the script.
TEST_P(FrameSequence, DeliversOneFramePerPollInOrder) {
  const ChunkCase& c = GetParam();
  FrameBuffer buffer;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    buffer.Append(c.steps[i].chunk, c.endText);
    std::string frame;
    const bool got = buffer.Take(c.endText, frame);
    ASSERT_EQ(got, c.steps[i].frame.has_value()) << "step " << i;
    if (got) {
      EXPECT_EQ(frame, *c.steps[i].frame) << "step " << i;
    }
  }
  std::vector<std::string> rest;
  // Polls until Take reports false. The frame string is reused, so only frames that were actually
  // taken get pushed.
  for (std::string frame; buffer.Take(c.endText, frame);) rest.push_back(frame);
  EXPECT_EQ(rest, c.remaining);
}

// Take from the lone-ETX case: "ID" is pending, then "N\x03X\r\n" arrives. The poll yields kEtx
// alone, "IDN" and "X" never appear, and the next chunk "REM\r\n" starts clean. With an empty end
// text nothing ever completes.
INSTANTIATE_TEST_SUITE_P(
    Chunks, FrameSequence,
    ::testing::Values(
        ChunkCase{"PartialWaitsForItsEnd", kCrLf, {{"ID", {}}, {"N", {}}, {"\r\n", "IDN"}}, {}},
        ChunkCase{"CrAndLfInSeparateChunks", kCrLf, {{"REM\r", {}}, {"\nLOC\r\n", "REM"}},
                  {"LOC"}},
        ChunkCase{"CrWithoutLfIsFrameContent", kCrLf, {{"A\r", {}}, {"B\r\n", "A\rB"}}, {}},
        ChunkCase{"TwoFramesInOneChunkKeepStartText", kEtx,
                  {{"\x02" "AIDN\x03\x02" "SREM\x03", "\x02" "AIDN"}}, {"\x02" "SREM"}},
        ChunkCase{"EtxEndsTheFrameInTheAkDialect", kEtx, {{"\x02SR", {}}, {"ES\x03", "\x02SRES"}},
                  {}},
        ChunkCase{"EmptyFrame", kCrLf, {{"\r\nEVA\r\n", ""}}, {"EVA"}},
        ChunkCase{"LoneEtxDiscardsTheRestOfItsChunkAndTheBuffer", kCrLf,
                  {{"LOC\r\nID", "LOC"}, {"N\x03X\r\n", kEtx}, {"REM\r\n", "REM"}}, {}},
        ChunkCase{"LoneEtxDropsFramesStillBuffered", kCrLf, {{"A\r\nB\r\n", "A"}, {"\x03", kEtx}},
                  {}},
        ChunkCase{"EmptyEndTextNeverCompletes", "", {{"abc\r\n", {}}}, {}}),
    [](const ::testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// Exactly kMaxPending unterminated bytes are still kept, and one byte more overflows and empties
// the buffer (Size 0). In the second Append the complete "IDN" frame ahead of the over-long tail
// survives, while the tail is dropped.
TEST(FrameBufferLimit, UnterminatedTailBeyondTheLimitIsDroppedButFramesBeforeItStay) {
  FrameBuffer buffer;
  EXPECT_EQ(buffer.Append(std::string(FrameBuffer::kMaxPending, 'x'), kCrLf),
            FrameBuffer::AppendResult::kKept);
  EXPECT_EQ(buffer.Append("y", kCrLf), FrameBuffer::AppendResult::kOverflow);
  EXPECT_EQ(buffer.Size(), 0u);

  EXPECT_EQ(buffer.Append("IDN\r\n" + std::string(FrameBuffer::kMaxPending + 1, 'x'), kCrLf),
            FrameBuffer::AppendResult::kOverflow);
  std::string frame;
  ASSERT_TRUE(buffer.Take(kCrLf, frame));
  EXPECT_EQ(frame, "IDN");
  EXPECT_FALSE(buffer.Take(kCrLf, frame));

  // After the drop the stream starts afresh.
  buffer.Append("EVA\r\n", kCrLf);
  ASSERT_TRUE(buffer.Take(kCrLf, frame));
  EXPECT_EQ(frame, "EVA");
}

// Repeats the 6-byte frame STX A I D N ETX until the total passes kMaxBuffered. Even though every
// frame is complete, the overflow leaves nothing for Take.
TEST(FrameBufferLimit, ManyCompleteFramesBeyondTheTotalLimitAreDropped) {
  FrameBuffer buffer;
  std::string flood;
  while (flood.size() <= FrameBuffer::kMaxBuffered) flood += "\x02" "AIDN\x03";
  EXPECT_EQ(buffer.Append(flood, kEtx), FrameBuffer::AppendResult::kOverflow);
  std::string frame;
  EXPECT_FALSE(buffer.Take(kEtx, frame));
}

}  // namespace
}  // namespace benchor
