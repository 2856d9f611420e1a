// The setup stream: its exact layout, the round trip, and streams that are refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "outvane_rig.hpp"

namespace outvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the four bytes of v in memory order, so the expected layout follows the machine's byte
// order. PutSingle does the same for a float's bits.
void Put32(Bytes& b, std::int32_t v) {
  std::uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}
// Text is written as its int32 byte count followed by the raw characters, with no terminator.
void PutText(Bytes& b, const std::string& s) {
  Put32(b, static_cast<std::int32_t>(s.size()));
  b.insert(b.end(), s.begin(), s.end());
}
void PutSingle(Bytes& b, float v) {
  std::uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}

// The stream as it must be written, field by field.
struct StreamEntry {
  std::int32_t module = 10;
  std::string name = "TESSEL-AO1 Adr 10", channel = "Src", source = "Direct";
  std::int32_t range = '1';
  float lo = 0, hi = 100;
  std::string unit = "bar";
  float predefined = 6;
  std::int64_t color = -2;
};
// The header is the watchdog text, one byte for the watchdog flag, one byte for the
// show-as-channels flag, and the entry count. Each entry then follows, with its fields in the
// order written below.
Bytes Stream(const std::string& hex, std::uint8_t watchdog, std::uint8_t show,
             const std::vector<StreamEntry>& entries) {
  Bytes b;
  PutText(b, hex);
  b.push_back(watchdog);
  b.push_back(show);
  Put32(b, static_cast<std::int32_t>(entries.size()));
  for (const StreamEntry& e : entries) {
    Put32(b, e.module);
    PutText(b, e.name);
    PutText(b, e.channel);
    PutText(b, e.source);
    Put32(b, e.range);
    PutSingle(b, e.lo);
    PutSingle(b, e.hi);
    PutText(b, e.unit);
    PutSingle(b, e.predefined);
    // The colour takes eight bytes, unlike the other numeric fields.
    std::uint8_t raw[8];
    std::memcpy(raw, &e.color, 8);
    b.insert(b.end(), raw, raw + 8);
  }
  return b;
}

// Read's exceptions propagate from here, which is what the refusal test relies on.
void Load(TOutvane& engine, const Bytes& bytes) {
  common::MemoryStream stream(bytes);
  engine.Read(stream);
}
Bytes Save(const TOutvane& engine) {
  common::MemoryStream stream;
  engine.Write(stream);
  return stream.Data();
}

TEST(SetupStream, ExactLayoutAndRoundTrip) {
  const Bytes bytes = Stream("1E", 1, 1,
                             {StreamEntry{}, StreamEntry{0, "TESSEL-AO1 Adr 0", " ", "Constant",
                                                         '2', 0, 10, "-", 2.5f, 255}});
  TOutvane engine;
  Load(engine, bytes);
  EXPECT_EQ(Save(engine), bytes);
  ASSERT_EQ(engine.Entries().size(), 2u);
  const TAOut& e = engine.Entries()[0];
  EXPECT_EQ(e.ModuleNumber, 10);
  EXPECT_EQ(e.ChannelUnit, "bar");
  EXPECT_EQ(e.MaxRange, 100.0f);
  EXPECT_EQ(e.ChannelColor, -2);
  // LastSent is not part of the stream and comes out of a load as −1.
  EXPECT_EQ(e.LastSent, -1.0f);
  EXPECT_TRUE(engine.Settings().WatchdogEnabled);
  EXPECT_TRUE(engine.Settings().ShowAsChannels);
  EXPECT_EQ(engine.Settings().WatchdogTimeHex, "1E");
  // "1E" is 30 tenths, so 3 s, and the heartbeat is a quarter of that: 0.75.
  EXPECT_DOUBLE_EQ(engine.Settings().HeartbeatInterval, 0.75);  // follows the stored 3 s
  // A new setup: one placeholder, "64", both options off.
  engine.NewSetup();
  // After NewSetup, saving gives one all-empty entry and the time "64", which is 10 s and a
  // heartbeat of 2.5.
  EXPECT_EQ(Save(engine), Stream("64", 0, 0, {StreamEntry{0, "", "", "", 0, 0, 0, "", 0, 0}}));
  EXPECT_DOUBLE_EQ(engine.Settings().HeartbeatInterval, 2.5);
}

TEST(SetupStream, PredefinedIsClampedOnLoadAndNoEntriesLeaveAPlaceholder) {
  TOutvane engine;
  StreamEntry high;
  high.predefined = 25;
  StreamEntry low;
  low.predefined = 1;
  Load(engine, Stream("", 0, 0, {high, low}));
  // The default entries use range '1' (4 … 20 mA), so 25 is clamped to 20 and 1 is clamped to 4.
  EXPECT_EQ(engine.Entries()[0].Predefined, 20.0f);
  EXPECT_EQ(engine.Entries()[1].Predefined, 4.0f);
  // An empty watchdog text is accepted on load and kept as it is.
  EXPECT_EQ(engine.Settings().WatchdogTimeHex, "");
  Load(engine, Stream("0a", 0, 0, {}));
  ASSERT_EQ(engine.Entries().size(), 1u);
  EXPECT_EQ(engine.Entries()[0].ModuleName, "");
}

TEST(SetupStream, RefusedWholeAndNothingChanges) {
  testing::Rig rig;
  const Bytes good = Stream("14", 1, 0, {StreamEntry{}, StreamEntry{}});
  Bytes negative = good;
  std::int32_t minus = -5;
  // The offset 4 + 2 + 2 + 4 + 4 steps over the text length, the two characters of "14", the two
  // flag bytes, the entry count and the first module number. The count itself sits at offset 8,
  // which is what the next two copies overwrite.
  std::memcpy(negative.data() + 4 + 2 + 2 + 4 + 4, &minus, 4);  // length of the first name
  Bytes huge = good;
  std::int32_t big = 0x7FFFFFF0;
  std::memcpy(huge.data() + 4 + 2 + 2 + 4 + 4, &big, 4);
  Bytes count = good;
  std::memcpy(count.data() + 4 + 2 + 2, &big, 4);
  Bytes countNegative = good;
  std::memcpy(countNegative.data() + 4 + 2 + 2, &minus, 4);
  StreamEntry far;
  far.module = 300;
  StreamEntry below;
  below.module = -1;
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"truncated", Bytes(good.begin(), good.end() - 1)},
      {"only a header", Bytes(good.begin(), good.begin() + 6)},
      {"negative length", negative},
      {"huge length", huge},
      {"huge count", count},
      {"negative count", countNegative},
      {"module 300", Stream("14", 1, 0, {far})},
      {"module -1", Stream("14", 1, 0, {below})},
      {"watchdog text with a CR", Stream("1\r", 1, 0, {StreamEntry{}})},
      {"watchdog text of three", Stream("14A", 1, 0, {StreamEntry{}})},
      {"watchdog text not hex", Stream("G1", 1, 0, {StreamEntry{}})},
  };
  // This is the known-good state. Its "0A" is 10 tenths, so 1 s, which gives the 0.25 heartbeat
  // checked after every refused stream.
  Load(rig.engine,
       Stream("0A", 0, 1, {StreamEntry{2, "keep", "Src", "Direct", '2', 0, 10, "V", 1, 7}}));
  const auto entries = rig.engine.Entries();
  const Bytes saved = Save(rig.engine);
  rig.Bus().ClearLog();
  for (const auto& [what, bytes] : bad) {
    // Each bad stream must throw and leave the entries, the saved bytes and the heartbeat exactly
    // as they were. The check after the loop confirms that no command reached the modules.
    EXPECT_THROW(Load(rig.engine, bytes), std::exception) << what;
    EXPECT_EQ(rig.engine.Entries(), entries) << what;
    EXPECT_EQ(Save(rig.engine), saved) << what;
    EXPECT_DOUBLE_EQ(rig.engine.Settings().HeartbeatInterval, 0.25) << what;
  }
  EXPECT_TRUE(rig.Bus().Log().empty());
}

}  // namespace
}  // namespace outvane
