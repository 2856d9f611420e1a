// The outputs' part of the setup stream, built byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "anvolt_engine.hpp"
#include "fake_daqmx.hpp"

namespace anvolt {
namespace {

using testing::FakeDaqmx;

// Little-endian bytes, written by hand.
struct Bytes {
  // Bytes accumulate in call order; every builder appends and returns *this, so one record can be
  // written as a chain.
  std::vector<std::uint8_t> b;
  // Writes the least significant byte first. Casting to uint32 before shifting keeps negatives
  // well defined: -1 becomes FF FF FF FF.
  Bytes& I32(std::int32_t v) {
    for (int i = 0; i < 4; ++i)
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Bytes& F64(double v) {
    std::uint64_t u;
    // Copies the double's bit pattern into an integer so it can be shifted out byte by byte, least
    // significant first.
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
    return *this;
  }
  Bytes& U8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // A 22-byte key whose first two bytes hold `first` little-endian. The test below reads this back
  // as SourceKey().Word(0); the remaining bytes are their own indices 2..21.
  Bytes& Key(std::int16_t first) {
    b.push_back(static_cast<std::uint8_t>(first));
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(first) >> 8));
    for (int i = 2; i < 22; ++i) b.push_back(static_cast<std::uint8_t>(i));
    return *this;
  }
  // One slot record.
  Bytes& Slot(std::int16_t key, std::int32_t kind, double predefined, double x1, double y1,
              double x2, double y2, std::int32_t reserved, std::uint8_t used) {
    // One record is 75 bytes: a leading int32 0, a 22-byte key, the kind, the predefined value,
    // four point doubles (x1 y1 x2 y2), the reserved int32 and the used byte.
    return I32(0)
        .Key(key)
        .I32(kind)
        .F64(predefined)
        .F64(x1)
        .F64(y1)
        .F64(x2)
        .F64(y2)
        .I32(reserved)
        .U8(used);
  }
  // The fields before the slot records.
  static Bytes Header(std::int32_t count) { return Bytes().I32(0).I32(0).I32(0).I32(count); }
};

// Rewinds after writing so that Read starts at the first byte.
common::MemoryStream StreamOf(const Bytes& bytes) {
  common::MemoryStream s;
  s.Write(bytes.b.data(), bytes.b.size());
  s.Seek(0);
  return s;
}

std::vector<std::uint8_t> Contents(common::MemoryStream& s) {
  // Sizes from Size() and rewinds, so the whole stream is returned whatever its current position.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(s.Size()));
  s.Seek(0);
  s.Read(out.data(), out.size());
  return out;
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resetting the fake first keeps each test independent of card lists set by earlier tests.
    FakeDaqmx::Reset();
    FakeDaqmx::Get().cards = {{"Dev1", "PCI-6221"}};  // two outputs
  }
  // The ini path does not exist, so the device starts from its built-in settings; SelectCard sizes
  // the slot list from the chosen card's outputs.
  std::unique_ptr<TAnvolt> Make(std::int32_t card = 0) {
    auto e = std::make_unique<TAnvolt>(
        std::make_unique<TNIDevice>(FakeDaqmx::Api(), "/nonexistent/Anvolt.ini"));
    e->SelectCard(card);
    return e;
  }
};

// The bytes show kReducedMax stored as 4 and kConstant as 5. Reserved is always written as 1. Slot
// 1 keeps its default points (0,0) and (10,10).
TEST_F(StreamTest, WritesTheLayoutAndReadsItBack) {
  auto engine = Make();
  TAOSlot& a = engine->Slots()[0];
  a.SetKind(kReducedMax);
  a.SetPredefinedValue(-2.5);
  a.SetPoints(1, 2, 3, 5);
  a.SetUsed(false);
  host::ChannelKey key;
  key.SetWord(0, 7);
  engine->Slots()[1].SetKind(kConstant);

  common::MemoryStream out;
  engine->Write(out);
  Bytes expected = Bytes::Header(2);
  expected.I32(0);
  // The key bytes are copied verbatim from the slot rather than rebuilt, so the expectation
  // follows whatever key the slot holds.
  expected.b.insert(expected.b.end(), a.SourceKey().bytes.begin(), a.SourceKey().bytes.end());
  expected.I32(4).F64(-2.5).F64(1).F64(2).F64(3).F64(5).I32(1).U8(0);
  expected.I32(0);
  const auto unassigned = host::ChannelKey::Unassigned();
  expected.b.insert(expected.b.end(), unassigned.bytes.begin(), unassigned.bytes.end());
  expected.I32(5).F64(0).F64(0).F64(0).F64(10).F64(10).I32(1).U8(1);
  EXPECT_EQ(Contents(out), expected.b);

  auto copy = Make();
  // Round trip: the written bytes become the input of a fresh engine on the same card.
  common::MemoryStream in = StreamOf(Bytes{Contents(out)});
  copy->Read(in);
  const TAOSlot& b = copy->Slots()[0];
  EXPECT_EQ(b.Kind(), kReducedMax);
  EXPECT_EQ(b.PredefinedValue(), -2.5);
  // Scale and offset come from the two points: k = (5-2)/(3-1) = 1.5, and n = 2 - 1.5*1 = 0.5.
  EXPECT_EQ(b.ScaleK(), 1.5);
  EXPECT_EQ(b.OffsetN(), 0.5);
  EXPECT_FALSE(b.Used());
  EXPECT_EQ(copy->Slots()[1].Kind(), kConstant);
}

// The stream has four records but the card has two outputs. Only records 0 and 1 fill slots, and
// the rest are still consumed, so the position ends at Size().
TEST_F(StreamTest, SlotCountFollowsTheCardNotTheStream) {
  Bytes more = Bytes::Header(4);
  for (int i = 0; i < 4; ++i) more.Slot(static_cast<std::int16_t>(i), i, i, 0, 0, 1, 2, 9, 1);
  auto engine = Make();
  common::MemoryStream s = StreamOf(more);
  engine->Read(s);
  ASSERT_EQ(engine->Slots().size(), 2u);
  EXPECT_EQ(engine->Slots()[1].Kind(), 1);
  EXPECT_EQ(engine->Slots()[1].SourceKey().Word(0), 1);
  // Record 1 has points (0,0) and (1,2), so k = (2-0)/(1-0) = 2.
  EXPECT_EQ(engine->Slots()[1].ScaleK(), 2);
  // The stream says reserved 9, yet it reads back as 1.
  EXPECT_EQ(engine->Slots()[1].Reserved(), 1);
  EXPECT_EQ(s.Position(), s.Size());

  // With only one record, slot 1 returns to its defaults instead of keeping the 6 set just before.
  Bytes fewer = Bytes::Header(1).Slot(3, 2, 4, 0, 0, 1, 1, 1, 1);
  engine->Slots()[1].SetPredefinedValue(6);
  common::MemoryStream f = StreamOf(fewer);
  engine->Read(f);
  EXPECT_EQ(engine->Slots()[0].PredefinedValue(), 4);
  EXPECT_EQ(engine->Slots()[1].PredefinedValue(), 0);  // reset, not kept
}

// Stored values of 50 and -50 land at 10 and -10 for this card's outputs.
TEST_F(StreamTest, PredefinedValueIsClampedOnLoad) {
  auto engine = Make();
  common::MemoryStream s = StreamOf(
      Bytes::Header(2).Slot(1, 0, 50, 0, 0, 10, 10, 1, 1).Slot(1, 0, -50, 0, 0, 10, 10, 1, 1));
  engine->Read(s);
  EXPECT_EQ(engine->Slots()[0].PredefinedValue(), 10);
  EXPECT_EQ(engine->Slots()[1].PredefinedValue(), -10);
}

TEST_F(StreamTest, BadRecordsAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // Kind 6 and kind -1 fall outside the accepted kinds. The third record of the "bad skipped
  // record" case lies beyond the card's two slots and is validated anyway.
  const std::vector<Case> cases = {
      {"kind 6", Bytes::Header(1).Slot(1, 6, 0, 0, 0, 10, 10, 1, 1)},
      {"kind -1", Bytes::Header(1).Slot(1, -1, 0, 0, 0, 10, 10, 1, 1)},
      {"NaN predefined", Bytes::Header(1).Slot(1, 0, nan, 0, 0, 10, 10, 1, 1)},
      {"infinite point", Bytes::Header(1).Slot(1, 0, 0, 0, inf, 10, 10, 1, 1)},
      {"bad skipped record", Bytes::Header(3)
                                 .Slot(1, 0, 0, 0, 0, 1, 1, 1, 1)
                                 .Slot(1, 0, 0, 0, 0, 1, 1, 1, 1)
                                 .Slot(1, 9, 0, 0, 0, 1, 1, 1, 1)},
      {"negative count", Bytes::Header(-1)},
  };
  for (const Case& c : cases) {
    auto engine = Make();
    common::MemoryStream s = StreamOf(c.bytes);
    EXPECT_THROW(engine->Read(s), common::StreamError) << c.what;
  }
}

// The full stream is 16 + 2*75 = 166 bytes. Each prefix from 0 to 165 bytes must throw, so no
// partial stream is ever accepted.
TEST_F(StreamTest, TruncationAtEveryByteIsRefused) {
  Bytes full = Bytes::Header(2).Slot(1, 1, 1, 0, 0, 1, 1, 1, 1).Slot(2, 2, 2, 0, 0, 1, 1, 1, 0);
  for (std::size_t n = 0; n < full.b.size(); ++n) {
    auto engine = Make();
    common::MemoryStream s =
        StreamOf(Bytes{{full.b.begin(), full.b.begin() + static_cast<std::ptrdiff_t>(n)}});
    EXPECT_THROW(engine->Read(s), common::StreamError) << n << " bytes";
  }
  auto engine = Make();
  common::MemoryStream s = StreamOf(full);
  EXPECT_NO_THROW(engine->Read(s));
}

}  // namespace
}  // namespace anvolt
