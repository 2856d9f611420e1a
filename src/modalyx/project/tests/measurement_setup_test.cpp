/*
 * Tests the pure helpers behind the measurement setup: span and lines turned into sample rate and
 * block time, the pretrigger window, text parsing with clamping and fallbacks, the FRF estimator
 * check, channel assignment and the level bar.
 */
#include "modalyx/project/measurement_setup.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/testing/fake_channel.hpp"

namespace project {
namespace {

using host::testing::FakeChannel;
using host::testing::FakeChannelList;

TEST(MeasurementSetup, SpanAndLinesGiveRateAndBlock) {
  // Span 2000 gives 5120 Hz (×2.56) and 800 lines give 1024 (×1.28); the expected 400 ms equals
  // 2·1024 samples at 5120 Hz.
  EXPECT_EQ(SampleRateForSpan(2000), 5120);
  EXPECT_EQ(LineCountForLines(800), 1024);
  EXPECT_NEAR(BlockTimeMs(1024, 5120), 400.0, 1e-5);
  EXPECT_EQ(SampleRateForSpan(50000), 128000);
  EXPECT_EQ(LineCountForLines(6400), 8192);
}

TEST(MeasurementSetup, PretriggerTwentyPercentOfOneSecond) {
  const auto pre = ParsePretrigger("20");
  ASSERT_TRUE(pre.value);
  // The window covers one second, split 20 to 80: 200 ms before the trigger and 800 ms after.
  const auto window = TriggerWindowFor(2048, 1024, *pre.value);
  EXPECT_NEAR(window.preMs, -200.0, 1e-3);
  EXPECT_NEAR(window.postMs, 800.0, 1e-3);
  // A pretrigger over 100 clamps to 0.99, and unreadable text gives no value.
  EXPECT_FLOAT_EQ(*ParsePretrigger("150").value, 0.99f);
  EXPECT_FALSE(ParsePretrigger("x").value);
}

// value is empty where no number is produced; readable tells whether the text parsed at all.
struct IntTextCase {
  const char* text;
  ParsedText<std::int32_t> (*parse)(std::string_view);
  std::optional<std::int32_t> value;
  bool readable;
};

TEST(MeasurementSetup, IntegerTextsClampAndFallBack) {
  // Some parsers give a fallback on unreadable text (overlap 0, response decay 1) while the others
  // give none. Overlap clamps to 0 to 99, a leading space is accepted, and "5.5" is refused as a
  // count.
  const IntTextCase cases[] = {
      {"150", ParseOverlap, 99, true},
      {"abc", ParseOverlap, 0, false},
      {"-5", ParseOverlap, 0, true},
      {"50", ParseOverlap, 50, true},
      {"abc", ParseResponseDecay, 1, false},
      {"20", ParseResponseDecay, 20, true},
      {" 10", ParseExcitationWindow, 10, true},
      {"1x", ParseExcitationWindow, {}, false},
      {"2000", ParseSpan, 2000, true},
      {"", ParseSpan, {}, false},
      {"5", ParseStopCount, 5, true},
      {"5.5", ParseStopCount, {}, false},
  };
  for (const auto& c : cases) {
    const auto parsed = c.parse(c.text);
    EXPECT_EQ(parsed.value, c.value) << c.text;
    EXPECT_EQ(parsed.readable, c.readable) << c.text;
  }
}

TEST(MeasurementSetup, TriggerLevelTakesEitherSeparator) {
  EXPECT_FLOAT_EQ(*ParseTriggerLevel("1,5").value, 1.5f);
  EXPECT_FLOAT_EQ(*ParseTriggerLevel("1.5").value, 1.5f);
  const auto bad = ParseTriggerLevel("level");
  EXPECT_FALSE(bad.value);
  EXPECT_FALSE(bad.readable);
}

TEST(MeasurementSetup, EstimatorCheck) {
  // H2 with counts 2 and 1 falls back to H1 with kH2Warning; with 2 and 2 it is kept without
  // warning, and Hv and H1 with 1 and 3 are kept.
  EXPECT_EQ(CheckEstimator("H2", 2, 1).method, engine::kH1);
  EXPECT_EQ(CheckEstimator("H2", 2, 1).warning, kH2Warning);
  EXPECT_EQ(CheckEstimator("H2", 2, 2).method, engine::kH2);
  EXPECT_TRUE(CheckEstimator("H2", 2, 2).warning.empty());
  EXPECT_EQ(CheckEstimator("Hv", 1, 3).method, engine::kHv);
  EXPECT_EQ(CheckEstimator("H1", 1, 3).method, engine::kH1);
}

class ChannelLists : public ::testing::Test {
 protected:
  std::shared_ptr<FakeChannel> Add(const char* name, bool used) {
    // Channels are numbered from 1 in the order they are added.
    auto c = std::make_shared<FakeChannel>(name, static_cast<std::int16_t>(list.Count() + 1));
    c->used_ = used;
    list.channels.push_back(c);
    return c;
  }
  FakeChannelList list;
};

TEST_F(ChannelLists, InitialAssignmentTakesFirstUsedAsExcitation) {
  Add("a", false);
  auto force = Add("force", true);
  Add("b", false);
  auto acc1 = Add("acc1", true);
  auto acc2 = Add("acc2", true);
  const auto assignment = InitialAssignment(list);
  ASSERT_TRUE(assignment.Valid());
  // The first used channel is the only excitation and the other used channels are responses in
  // list order; unused channels are skipped.
  EXPECT_THAT(assignment.excitations, ::testing::ElementsAre(force));
  EXPECT_THAT(assignment.responses, ::testing::ElementsAre(acc1, acc2));
}

TEST_F(ChannelLists, InitialAssignmentNeedsTwoUsedChannels) {
  Add("force", true);
  Add("acc", false);
  EXPECT_FALSE(InitialAssignment(list).Valid());
}

TEST_F(ChannelLists, AddTakesTheNextUsedChannelOrTheLastAgain) {
  auto c1 = Add("c1", true);
  Add("c2", false);
  auto c3 = Add("c3", true);
  auto c4 = Add("c4", true);
  auto c5 = Add("c5", true);
  // The next used channel after the given one by list position is returned, so c2 is skipped;
  // after the last used channel, or with nullptr, the last used one is returned.
  EXPECT_EQ(ChannelToAdd(list, c1), c3);
  EXPECT_EQ(ChannelToAdd(list, c3), c4);
  EXPECT_EQ(ChannelToAdd(list, c5), c5) << "the last used channel is appended again";
  EXPECT_EQ(ChannelToAdd(list, nullptr), c5);
  // The last entry's channel no longer used: its position still counts (A B C D E with C
  // unused gives D, not E).
  c3->SetUsed(false);
  EXPECT_EQ(ChannelToAdd(list, c3), c4);
  FakeChannelList none;
  // An empty list gives nullptr.
  EXPECT_EQ(ChannelToAdd(none, c1), nullptr);
  // At most eight excitations; removing needs at least two entries.
  EXPECT_TRUE(CanAddExcitation(7));
  EXPECT_FALSE(CanAddExcitation(8));
  EXPECT_FALSE(CanRemove(1));
  EXPECT_TRUE(CanRemove(2));
}

TEST(MeasurementSetup, UserRangeLimits) {
  UserRange entry{3, true};
  // A range of 5 inside -10..10 is accepted, and the user level bar then reads 5/10 = 50%.
  EXPECT_TRUE(CheckAndSetLimits(-10, 10, 5, entry));
  EXPECT_TRUE(entry.set);
  EXPECT_FLOAT_EQ(entry.range, 5);
  const auto bar = CalcOVL(-10, 10, 0, 0, entry, false, 0);
  EXPECT_NEAR(bar.userLevel, 50.0, 1e-9);

  EXPECT_FALSE(CheckAndSetLimits(0, 10, 5, entry));
  EXPECT_FALSE(entry.set);
  EXPECT_EQ(entry.range, 0) << "a refused range clears the old one";
}

TEST(MeasurementSetup, LevelBarOverloadAndHold) {
  const UserRange none;
  // 9.95 of a 10 limit gives 99.5%, which counts as overload.
  auto bar = CalcOVL(-10, 10, -1, 9.95, none, false, 0);
  EXPECT_NEAR(bar.level, 99.5, 1e-9);
  EXPECT_TRUE(bar.overload);
  // Free run keeps the hold from block to block, triggered starts it afresh.
  bar = CalcOVL(-10, 10, -1, 5, none, false, 99.5);
  EXPECT_NEAR(bar.levelHold, 99.5, 1e-9);
  EXPECT_TRUE(bar.overload);
  bar = CalcOVL(-10, 10, -1, 5, none, true, 99.5);
  EXPECT_NEAR(bar.levelHold, 50, 1e-9);
  EXPECT_FALSE(bar.overload);
  // A negative excursion counts as well.
  EXPECT_NEAR(CalcOVL(-10, 10, -8, 1, none, true, 0).level, 80, 1e-9);
  // User range exceeded.
  EXPECT_TRUE(CalcOVL(-10, 10, 0, 6, UserRange{5, true}, true, 0).userRangeExceeded);
  // A one-sided range with zero span cannot be computed.
  EXPECT_FALSE(CalcOVL(0, 10, 0, 5, none, true, 0).computed);
}

}  // namespace
}  // namespace project
