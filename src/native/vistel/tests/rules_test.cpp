/*
 * Unit tests for the driver's pure rules: the mode table and sensor windows, packet size, frame
 * rate and shutter arithmetic, bus cycle time decoding and the seconds wrap, feature display text,
 * and the video settings block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "camera_timing.hpp"
#include "display_text.hpp"
#include "mode_table.hpp"
#include "video_settings.hpp"

namespace vistel {
namespace {

// Packs seconds from bit 25, the cycle count from bit 12 and a 12-bit offset; a cycle is 0.125 ms
// split into 3072 offset ticks, so (3, 8, 1536) is 3000 + 1 + 0.0625 ms.
std::uint32_t CycleTime(std::uint32_t seconds, std::uint32_t cycles, std::uint32_t offset) {
  return seconds << 25 | cycles << 12 | offset;
}

TEST(ModeTableTest, FiftyNineModesInSizeThenRateOrder) {
  const auto& modes = ModeTable();
  struct Spot {
    std::size_t index;
    std::int32_t width;
    std::int32_t height;
    float rate;
  } spots[] = {{0, 640, 480, 10},  {6, 640, 480, 70},  {7, 640, 240, 10},  {19, 640, 240, 130},
               {20, 640, 120, 10}, {33, 320, 240, 10}, {46, 160, 120, 10}, {58, 160, 120, 130}};
  for (const Spot& s : spots) {
    EXPECT_EQ(modes[s.index].width, s.width) << s.index;
    EXPECT_EQ(modes[s.index].height, s.height) << s.index;
    EXPECT_EQ(modes[s.index].frame_rate, s.rate) << s.index;
  }
  for (const VtVideoMode& m : modes) EXPECT_EQ(m.format, 1);
}

TEST(ModeTableTest, CentredWindowsAndUnknownSizes) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
    std::uint32_t x;
    std::uint32_t y;
  } cases[] = {{640, 480, 0, 0},
               {640, 240, 0, 120},
               {320, 240, 160, 120},
               {640, 120, 0, 180},
               {160, 120, 240, 180}};
  for (const Case& c : cases) {
    const auto w = WindowFor(c.width, c.height);
    ASSERT_TRUE(w) << c.width << "x" << c.height;
    EXPECT_EQ(w->x, c.x);
    EXPECT_EQ(w->y, c.y);
    EXPECT_EQ(w->width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(w->height, static_cast<std::uint32_t>(c.height));
  }
  EXPECT_FALSE(WindowFor(320, 120));
  EXPECT_FALSE(WindowFor(0, 0));
  EXPECT_FALSE(WindowFor(-640, 480));
}

TEST(CameraTimingTest, PacketSizeRateAndShutterRules) {
  // The packets are bytes per 0.125 ms cycle: 640 x 480 x 30 / 8000 = 1152, and AchievedRate
  // inverts it, 1152 x 8000 / 307200 = 30.
  EXPECT_EQ(PacketSize(30, 640, 480, false), 1152u);
  EXPECT_EQ(PacketSize(30, 640, 480, true), 1268u);  // 1267.2 rounded up
  EXPECT_EQ(PacketSize(130, 160, 120, false), 312u);
  EXPECT_DOUBLE_EQ(AchievedRate(1152, 640, 480), 30.0);
  EXPECT_DOUBLE_EQ(AchievedRate(1268, 640, 480), 1268 * 8000.0 / 307200);
  // The shutter rules use 20 us per step plus 24 us, so 100 steps are 2024 us.
  EXPECT_NEAR(LongestShutter(30), (1000000.0 / 30 - 24) / 20, 1e-9);
  EXPECT_DOUBLE_EQ(ShutterMicroseconds(100), 2024.0);
}

TEST(CameraTimingTest, CycleTimeFieldsAndSwap) {
  EXPECT_DOUBLE_EQ(CycleTimeMs(CycleTime(3, 8, 1536)), 3001.0 + 0.0625);
  EXPECT_DOUBLE_EQ(CycleTimeMs(CycleTime(127, 7999, 3071)), 127999.875 + 3071 * 0.125 / 3072);
  EXPECT_EQ(SwapBytes(0x11223344), 0x44332211u);
}

// A stamp ahead of the bus time is taken as coming from before a wrap of the 128-second field,
// giving a large negative offset rather than a positive one.
TEST(CameraTimingTest, FrameOffsetUnwrapsTheSecondsField) {
  struct Case {
    std::uint32_t frame;
    std::uint32_t now;
    double offset_ms;
  } cases[] = {
      {CycleTime(5, 0, 0), CycleTime(5, 800, 0), -100},
      {CycleTime(127, 7600, 0), CycleTime(0, 400, 0), -100},  // bus wrapped after the stamp
      {CycleTime(126, 0, 0), CycleTime(0, 0, 0), -2000},
      {CycleTime(0, 0, 0), CycleTime(127, 0, 0), -127000},  // stamp from the future: far away
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(FrameOffsetMs(c.frame, c.now), c.offset_ms) << std::hex << c.frame;
  }
}

// The shutter text shows 100 steps, 2024 us, as 2.02 ms and 0 steps as the 24 us offset;
// brightness has no automatic text, so -2 prints as a number.
TEST(DisplayTextTest, TextsPerFeature) {
  struct Case {
    std::int32_t feature;
    double value;
    const char* text;
  } cases[] = {
      {VT_SHUTTER, 100, "2.02 ms"},
      {VT_SHUTTER, -2, "Auto"},
      {VT_SHUTTER, 0, "0.02 ms"},
      {VT_BRIGHTNESS, 17, "17"},
      {VT_BRIGHTNESS, -2, "-2"},
      {VT_GAIN, -2, "Auto"},
      {VT_GAIN, 340, "340"},
      {VT_WHITE_BALANCE, -2, "Auto"},
      {VT_WHITE_BALANCE, -3, "Oneshot"},
      {VT_WHITE_BALANCE, 512, "512"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayText(c.feature, c.value), c.text) << c.feature << " " << c.value;
  }
  EXPECT_FALSE(DisplayText(4, 1));
  EXPECT_FALSE(DisplayText(-1, 1));
  // An extreme shutter value must still produce text shorter than the display buffer.
  const auto huge = DisplayText(VT_SHUTTER, 1e300);
  ASSERT_TRUE(huge);
  EXPECT_LT(huge->size(), static_cast<std::size_t>(VT_DISPLAY_TEXT_SIZE));
}

TEST(VideoSettingsTest, ColourAndMonochromeBlocks) {
  VtVideoSettings colour;
  FillVideoSettings(colour, true, 640, 480, 30.0f);
  EXPECT_EQ(colour.block_size, 48u);
  EXPECT_EQ(colour.frame_rate, 30.0f);
  EXPECT_EQ(colour.header.size, 40u);
  EXPECT_EQ(colour.header.width, 640);
  EXPECT_EQ(colour.header.height, -480);
  EXPECT_EQ(colour.header.bit_count, 24);
  // The compression word is compared both as a number and as its four bytes in memory.
  EXPECT_EQ(colour.header.compression, 1381581122u);
  EXPECT_EQ(std::memcmp(&colour.header.compression, "BAYR", 4), 0);
  EXPECT_EQ(colour.header.size_image, 640u * 480);
  EXPECT_EQ(colour.header.colours_used, 256u);

  VtVideoSettings mono;
  FillVideoSettings(mono, false, 160, 120, 130.0f);
  EXPECT_EQ(mono.block_size, 1072u);
  EXPECT_EQ(mono.header.bit_count, 8);
  EXPECT_EQ(mono.header.compression, 0u);
  EXPECT_EQ(mono.header.size_image, 160u * 120);
  EXPECT_EQ(mono.header.planes, 1);
  for (int i = 0; i < 256; ++i) {
    const VtPaletteEntry& e = mono.palette[i];
    ASSERT_TRUE(e.red == i && e.green == i && e.blue == i && e.reserved == 0) << i;
  }
}

}  // namespace
}  // namespace vistel
