// The setup page's rules without widgets.
#include "page_logic.hpp"

#include <gtest/gtest.h>

#include "outvane_rig.hpp"

namespace outvane::pages {
namespace {

class PageLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    // A Constant entry at position 2 sits between the entries at 0 and 10. The last entry, a
    // default TAOut, has no module name.
    TAOut constant = rig_.Entry(2, '2');
    constant.SourceBuffer = "Constant";
    constant.ChannelName = kConstantChannel;
    rig_.engine.MutableEntries() = {rig_.Entry(0, '0'), constant, rig_.Entry(10, '1'), TAOut{}};
  }
  testing::Rig rig_;
  // Declared after rig_, so the engine it refers to is built first.
  SetupPageLogic logic_{rig_.engine};
};

TEST_F(PageLogic, CellsAndWhatMayBeEdited) {
  EXPECT_EQ(logic_.RowCount(), 4);
  // Row 2 is the entry at position 10.
  EXPECT_EQ(logic_.CellText(2, kColSlot), "10");
  EXPECT_EQ(logic_.CellText(2, kColModuleName), "TESSEL-AO1 Adr 10");
  EXPECT_EQ(logic_.CellText(2, kColRange), "4..20 mA");
  EXPECT_EQ(logic_.CellText(1, kColRange), "0..10 V");
  EXPECT_EQ(logic_.CellText(2, kColFirstPoint), "4");
  EXPECT_EQ(logic_.CellText(2, kColPredefined), "4");
  EXPECT_EQ(FormatNumber(12.34567), "12.346");
  EXPECT_EQ(FormatNumber(0.5), "0.5");
  EXPECT_TRUE(logic_.Editable(0, kColChannel));
  EXPECT_FALSE(logic_.Editable(1, kColChannel));  // Constant
  EXPECT_TRUE(logic_.Editable(1, kColSource));
  // The default entry carries no module name, so none of its columns may be edited.
  for (int c = 0; c < kColumnCount; ++c) EXPECT_FALSE(logic_.Editable(3, c)) << c;  // no module
  for (int c : {kColSlot, kColModuleName, kColRange, kColUnit}) EXPECT_FALSE(logic_.Editable(0, c));
  EXPECT_EQ(TableHeight(1), 48);
  // 23 * 20 + 25 = 485, capped at 368.
  EXPECT_EQ(TableHeight(20), 368);
}

TEST_F(PageLogic, ChoicesSetChannelUnitAndConstant) {
  const auto choices = logic_.ChannelChoices();
  ASSERT_GE(choices.size(), 2u);
  EXPECT_EQ(choices[0], " ");
  EXPECT_NE(std::find(choices.begin(), choices.end(), "Src"), choices.end());
  // " " is the empty channel, so its unit shows "-".
  logic_.ChooseChannel(0, " ");
  EXPECT_EQ(logic_.CellText(0, kColUnit), "-");
  logic_.ChooseChannel(0, "Src");
  EXPECT_EQ(logic_.CellText(0, kColUnit), "bar");
  logic_.ChooseSource(0, "Constant");
  EXPECT_EQ(logic_.CellText(0, kColChannel), kConstantChannel);
  // Leaving Constant resets the channel to " ".
  logic_.ChooseSource(0, "Reduced RMS");
  EXPECT_EQ(logic_.CellText(0, kColChannel), " ");
  logic_.ChooseSource(2, "Reduced MIN");  // not from Constant: the channel stays
  EXPECT_EQ(logic_.CellText(2, kColChannel), "Src");
  EXPECT_EQ(logic_.SourceChoices().size(), 6u);
}

TEST_F(PageLogic, NumberFieldRules) {
  struct Case {
    int column;
    const char* text;
    FieldResult result;
    const char* shown;
  };
  // Row 2: 4..20 mA, points 4 and 20.
  const Case cases[] = {
      {kColFirstPoint, "25", FieldResult::kRefused, "4"},   // not below the second point
      {kColFirstPoint, "abc", FieldResult::kRefused, "4"},  //
      {kColFirstPoint, "2,5", FieldResult::kTaken, "2.5"},  //
      {kColSecondPoint, "2", FieldResult::kRefused, "20"},  // not above the first point
      {kColSecondPoint, "50.5", FieldResult::kTaken, "50.5"},
      {kColPredefined, "12", FieldResult::kTaken, "12"},
      {kColPredefined, "30", FieldResult::kClamped, "20"},
      {kColPredefined, "1", FieldResult::kClamped, "4"},
      {kColPredefined, "x", FieldResult::kRefused, "4"},
  };
  // The cases run in order on the same row, so each one sees what the ones before stored. After
  // "2,5" the first point is 2.5, which is why "2" for the second point is refused. The predefined
  // value is still clamped to 4..20 mA by the range, although the second point is then 50.5.
  for (const Case& c : cases) {
    FieldResult r = FieldResult::kRefused;
    if (c.column == kColFirstPoint) r = logic_.SetFirstPoint(2, c.text);
    if (c.column == kColSecondPoint) r = logic_.SetSecondPoint(2, c.text);
    if (c.column == kColPredefined) r = logic_.SetPredefined(2, c.text);
    EXPECT_EQ(r, c.result) << c.text;
    EXPECT_EQ(logic_.CellText(2, c.column), c.shown) << c.text;
  }
  // Row 3 has no module, so even a valid number is refused.
  EXPECT_EQ(logic_.SetPredefined(3, "1"), FieldResult::kRefused);  // no module
  EXPECT_EQ(WithDecimalSeparator("1,5.2", ','), "1,5,2");
}

TEST_F(PageLogic, WatchdogFieldAndBoxes) {
  EXPECT_EQ(logic_.WatchdogText(), "10");
  // 30 lies outside what the engine allows and is clamped; the stored hex time is checked as well.
  EXPECT_EQ(logic_.SetWatchdogText("30"), FieldResult::kClamped);
  EXPECT_EQ(rig_.engine.Settings().WatchdogTimeHex, "FA");
  EXPECT_EQ(logic_.SetWatchdogText("zz"), FieldResult::kRefused);
  EXPECT_EQ(logic_.SetWatchdogText("4"), FieldResult::kTaken);
  // A taken value reads back as it was typed.
  EXPECT_EQ(logic_.WatchdogText(), "4");
  logic_.SetWatchdogEnabled(true);
  logic_.SetShowAsChannels(true);
  EXPECT_TRUE(rig_.engine.Settings().WatchdogEnabled);
  EXPECT_TRUE(rig_.engine.Settings().ShowAsChannels);
}

}  // namespace
}  // namespace outvane::pages
