// Range mapping, the value field of "#", bus addresses and the watchdog time field.
#include <gtest/gtest.h>

#include <cmath>

#include "ao_entry.hpp"
#include "outvane_engine.hpp"

namespace outvane {
namespace {

// Builds an entry on module 1 with the given range code, so the cases below differ only in the
// code and in the interval that is mapped onto that range.
TAOut Entry(std::int32_t code, float lo, float hi) {
  TAOut e = NewEntry(1, code, 0);
  e.MinRange = lo;
  e.MaxRange = hi;
  return e;
}

TEST(RangeMapping, Table) {
  struct Case {
    std::int32_t code;
    float lo, hi, x, y;
  };
  // The expectations map lo onto the bottom of the range and hi onto its top, linearly, and clamp
  // outside it. For example, '0' with −5 … 5 takes 0 to 10 and 99 to 20. '1' with 0 … 100 takes 50
  // to 4 + 16·0.5 = 12. '2' with 0 … 1000 takes 1001 to 10.
  const Case cases[] = {
      {'0', 0, 20, 0, 0},      {'0', 0, 20, 7.25f, 7.25f}, {'0', -5, 5, 0, 10},
      {'0', -5, 5, 99, 20},    {'0', -5, 5, -99, 0},       {'1', 0, 100, 0, 4},
      {'1', 0, 100, 50, 12},   {'1', 0, 100, 150, 20},     {'1', 10, 20, 5, 4},
      {'1', 0, 0, 10, 12},  // MaxRange 0 is the range top, 20
      {'2', 0, 1000, 500, 5},  {'2', 0, 1000, 1001, 10},   {'2', 100, 200, 100, 0},
      {'2', 200, 100, 150, 5},  // a falling interval maps downwards
  };
  for (const Case& c : cases) {
    const auto y = MapToRange(Entry(c.code, c.lo, c.hi), c.x);
    // ASSERT_TRUE ends the test at the first case that maps to nothing, so the dereference on the
    // next line never reads an empty result.
    ASSERT_TRUE(y) << c.code << " " << c.x;
    EXPECT_NEAR(*y, c.y, 1e-5) << static_cast<char>(c.code) << " x=" << c.x;
  }
  // Nothing to send: unknown range, empty interval, a source that is no number.
  EXPECT_FALSE(MapToRange(Entry('7', 0, 10), 1));
  EXPECT_FALSE(MapToRange(Entry('0', 5, 5), 5));
  EXPECT_FALSE(MapToRange(Entry('1', 20, 0), 5));  // 0 becomes 20: empty again
  EXPECT_FALSE(MapToRange(Entry('0', 0, 20), NAN));
}

TEST(Commands, AddressesAndValueFields) {
  // Address 0 and address 255 both give "FF". Other addresses are two uppercase hex digits, so 171
  // gives "AB".
  EXPECT_EQ(ModuleAddress(0), "FF");
  EXPECT_EQ(ModuleAddress(10), "0A");
  EXPECT_EQ(ModuleAddress(255), "FF");
  EXPECT_EQ(ModuleAddress(171), "AB");
  // The value field is two integer digits and three decimals, truncated rather than rounded:
  // 12.3456 becomes "12.345" and 9.9999 becomes "09.999".
  const std::pair<float, const char*> values[] = {{4.5f, "04.500"}, {12.3456f, "12.345"},
                                                  {20, "20.000"},   {0.5f, "00.500"},
                                                  {0, "00.000"},    {9.9999f, "09.999"}};
  for (const auto& [v, text] : values) EXPECT_EQ(FormatValue(v), text) << v;
  EXPECT_EQ(SetValueCommand(10, 4.5f), "#0A04.500\r");
  EXPECT_EQ(StatusCommand(0), "~FF0\r");
  EXPECT_EQ(ResetStatusCommand(3), "~031\r");
  EXPECT_EQ(TakeSafeValueCommand(3), "~035\r");
  // After the address come the command digit '3', the enable flag as '1' or '0', and the time as
  // hex tenths.
  EXPECT_EQ(WatchdogCommand(3, true, "0A"), "~03310A\r");
  EXPECT_EQ(WatchdogCommand(3, false, "FA"), "~0330FA\r");
  // Only the last two digits of the reply decide the result: "04" counts as tripped and "00" does
  // not.
  EXPECT_TRUE(ReportsTripped("!0A04\r"));
  EXPECT_FALSE(ReportsTripped("!0A00\r"));
  EXPECT_FALSE(ReportsTripped("!0A0"));  // too short to tell: not tripped
  EXPECT_FALSE(ReportsTripped(""));
}

// The hex field is the seconds in tenths: 10 s is 100, which is "64". The heartbeat is a quarter
// of the seconds: 10 gives 2.5. Values outside 1 … 25 are clamped and report kClamped, so 30 is
// stored as 25, which is "FA".
TEST(WatchdogField, WholeSecondsClampedIntoOneToTwentyFive) {
  struct Case {
    const char* text;
    WatchdogField result;
    const char* hex;
    double heartbeat;
  };
  const Case cases[] = {
      {"10", WatchdogField::kTaken, "64", 2.5},   {"1", WatchdogField::kTaken, "0A", 0.25},
      {"25", WatchdogField::kTaken, "FA", 6.25},  {"30", WatchdogField::kClamped, "FA", 6.25},
      {"0", WatchdogField::kClamped, "0A", 0.25}, {"-4", WatchdogField::kClamped, "0A", 0.25},
      {"7", WatchdogField::kTaken, "46", 1.75},
  };
  for (const Case& c : cases) {
    TOutvane engine;
    EXPECT_EQ(engine.SetWatchdogSeconds(c.text), c.result) << c.text;
    EXPECT_EQ(engine.Settings().WatchdogTimeHex, c.hex) << c.text;
    EXPECT_DOUBLE_EQ(engine.Settings().HeartbeatInterval, c.heartbeat) << c.text;
  }
  // "3" is set first, which is 30 tenths or "1E". Each refused text must then leave that value in
  // place.
  for (const char* text : {"", "1.5", "abc", "5x", " 5"}) {
    TOutvane engine;
    engine.SetWatchdogSeconds("3");
    EXPECT_EQ(engine.SetWatchdogSeconds(text), WatchdogField::kNotWholeNumber) << text;
    EXPECT_EQ(engine.Settings().WatchdogTimeHex, "1E") << text;  // unchanged
    EXPECT_EQ(engine.WatchdogSeconds(), 3);
  }
}

}  // namespace
}  // namespace outvane
