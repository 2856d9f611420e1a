// The page behaviour without widgets: number fields, grid texts, choice lists, the per-output
// dialog's editing rules and the card page's choices.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake_daqmx.hpp"
#include "host/testing/fake_app.hpp"
#include "host/testing/fake_channel.hpp"
#include "page_logic.hpp"

namespace anvolt::pages {
namespace {

using host::testing::FakeChannel;
using testing::FakeDaqmx;

// ParseNumber takes either '.' or ',' as the decimal mark, plus surrounding spaces, a sign and an
// exponent. Empty text, trailing text, a lone sign, two decimal marks, nan and inf all give no
// value.
TEST(Numbers, ParseAcceptsBothSeparatorsAndRejectsNonNumbers) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  for (const Case& c : {Case{"3.5", 3.5}, Case{"3,5", 3.5}, Case{"-2", -2.0}, Case{" 7 ", 7.0},
                        Case{"+4", 4.0}, Case{"1e2", 100.0}, Case{"", std::nullopt},
                        Case{"abc", std::nullopt}, Case{"1.2.3", std::nullopt},
                        Case{"2x", std::nullopt}, Case{"nan", std::nullopt},
                        Case{"inf", std::nullopt}, Case{"-", std::nullopt}}) {
    EXPECT_EQ(ParseNumber(c.text), c.expected) << "'" << c.text << "'";
  }
}

// FormatValue rounds to two decimals and to at most six significant digits. For example,
// 123456.789 becomes 123457 and 0.125 becomes 0.13. -0.001 rounds to zero and prints without a
// sign.
TEST(Numbers, FormatKeepsSixDigitsAndTwoDecimals) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c : {Case{3, "3"}, Case{1.5, "1.5"}, Case{2.346, "2.35"}, Case{-0.001, "0"},
                        Case{-9.999, "-10"}, Case{123456.789, "123457"}, Case{0.125, "0.13"}}) {
    EXPECT_EQ(FormatValue(c.value), c.text) << c.value;
  }
}

// One row is kept even with no slots. Only the channel and source cells can be edited, and only on
// a row below the slot count. Row 2 of 2, row -1 and any row with zero slots are rejected.
TEST(Grid, RowsEditableCellsAndTexts) {
  EXPECT_EQ(GridLogic::RowCount(0), 1);
  EXPECT_EQ(GridLogic::RowCount(4), 4);
  struct Case {
    int column, row;
    std::size_t slotCount;
    bool editable;
  };
  for (const Case& c : {Case{kColChannel, 0, 2, true}, Case{kColSource, 1, 2, true},
                        Case{kColChannel, 0, 0, false}, Case{kColSource, 2, 2, false},
                        Case{kColOnOff, 0, 2, false}, Case{kColValue, 0, 2, false},
                        Case{kColSetup, 0, 2, false}, Case{kColSlot, 0, 2, false},
                        Case{kColChannel, -1, 2, false}}) {
    EXPECT_EQ(GridLogic::Editable(c.column, c.row, c.slotCount), c.editable)
        << c.column << "," << c.row << "/" << c.slotCount;
  }

  // A fresh slot has no channel, follows it directly, and is used.
  TAOSlot slot;
  EXPECT_EQ(GridLogic::ChannelText(slot), "None");
  EXPECT_EQ(GridLogic::SourceText(slot), "Direct");
  EXPECT_EQ(GridLogic::OnOffText(slot), "Used");
  slot.SetUsed(false);
  slot.SetKind(kReducedMin);
  slot.ChooseSource(std::make_shared<FakeChannel>("Force", 2));
  EXPECT_EQ(GridLogic::OnOffText(slot), "Unused");
  EXPECT_EQ(GridLogic::ChannelText(slot), "Force");
  EXPECT_EQ(GridLogic::SourceText(slot), "Reduced MIN");
}

// The bar fill is (volts + 10) / 20, clamped to 0..1, so 5 V gives 15 / 20 = 0.75. NaN gives an
// empty bar, as do values below -10.
TEST(Grid, BarFillsFromMinusTenToTheValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double volts, fraction;
  };
  for (const Case& c : {Case{-10, 0}, Case{-12, 0}, Case{nan, 0}, Case{0, 0.5}, Case{5, 0.75},
                        Case{10, 1}, Case{30, 1}}) {
    EXPECT_DOUBLE_EQ(GridLogic::BarFraction(c.volts), c.fraction) << c.volts;
  }
}

// The choice list is "None" followed by the channels in order, so choice n picks channel n - 1. A
// null list offers only "None".
TEST(Choices, ChannelListChoosesByPositionAndRejectsOthers) {
  host::testing::FakeChannelList used;
  auto a = std::make_shared<FakeChannel>("A", 1);
  auto b = std::make_shared<FakeChannel>("B", 2);
  used.channels = {a, b};
  EXPECT_EQ(ChannelChoices(&used), (std::vector<std::string>{"None", "A", "B"}));
  EXPECT_EQ(ChannelChoices(nullptr), std::vector<std::string>{"None"});
  EXPECT_EQ(SourceTexts(), (std::vector<std::string>{"Direct", "Reduced RMS", "Reduced AVE",
                                                      "Reduced MIN", "Reduced MAX", "Constant"}));

  TAOSlot slot;
  ChooseChannel(slot, &used, 2);
  EXPECT_EQ(slot.SourceChannel(), b);
  EXPECT_EQ(slot.SourceKey(), b->Key());
  EXPECT_EQ(ChannelChoiceOf(slot, &used), 2);

  // A choice past the end or below zero throws std::out_of_range and leaves the current source
  // unchanged.
  for (int bad : {3, -1}) {
    EXPECT_THROW(ChooseChannel(slot, &used, bad), std::out_of_range);
    EXPECT_EQ(slot.SourceChannel(), b) << "a bad choice keeps the source";
  }
  // Choice 0 clears both the channel and its stored key.
  ChooseChannel(slot, &used, 0);
  EXPECT_EQ(slot.SourceChannel(), nullptr);
  EXPECT_FALSE(slot.SourceKey().IsAssigned());
  EXPECT_EQ(ChannelChoiceOf(slot, &used), 0);
}

// An engine on the in-process card: Dev1 has 4 outputs, Dev2 has 2.
class EngineFixture : public ::testing::Test {
 protected:
  // Each test gets a fresh fake library with two cards, and the engine starts on card 0 (Dev1,
  // four outputs).
  void SetUp() override {
    FakeDaqmx::Reset();
    FakeDaqmx::Get().cards = {{"Dev1", "PCI-6229"}, {"Dev2", "PCI-6221"}};
    app_ = std::make_shared<host::testing::FakeApp>();
    engine_ = std::make_unique<TAnvolt>(
        std::make_unique<TNIDevice>(FakeDaqmx::Api(), "/nonexistent/Anvolt.ini"));
    engine_->Initiate(app_);
    engine_->SelectCard(0);
  }
  std::shared_ptr<host::testing::FakeApp> app_;
  std::unique_ptr<TAnvolt> engine_;
};

using DialogLogic = EngineFixture;

// The four point fields are x1, y1, x2, y2. Starting from (0,0)–(10,10), setting y2 to 20 gives k
// = 2. Setting y1 to 1.5 then gives k = (20 - 1.5) / 10 = 1.85 and n = 1.5.
TEST_F(DialogLogic, PointFieldsRecomputeTheLineAndBadTextChangesNothing) {
  ChannelDialogLogic logic(*engine_, 1);
  EXPECT_TRUE(logic.SetPointField(3, "20"));  // (0,0)–(10,20)
  EXPECT_DOUBLE_EQ(logic.Slot().ScaleK(), 2);
  EXPECT_TRUE(logic.SetPointField(1, "1,5"));  // (0,1.5)–(10,20)
  EXPECT_DOUBLE_EQ(logic.Slot().ScaleK(), 1.85);
  EXPECT_DOUBLE_EQ(logic.Slot().OffsetN(), 1.5);

  // Every setter returns false on text that is not a number, and the slot keeps its values.
  for (const char* bad : {"", "x", "1..2"}) {
    for (int field = 0; field < 4; ++field) EXPECT_FALSE(logic.SetPointField(field, bad));
    EXPECT_FALSE(logic.SetK(bad));
    EXPECT_FALSE(logic.SetN(bad));
    EXPECT_FALSE(logic.SetPredefined(bad));
  }
  EXPECT_DOUBLE_EQ(logic.Slot().ScaleK(), 1.85);
  EXPECT_DOUBLE_EQ(logic.Slot().Y2(), 20);
  EXPECT_EQ(logic.Slot().PredefinedValue(), 0);

  // Same input on both points: a flat line at Y1.
  EXPECT_TRUE(logic.SetPointField(2, "0.000000001"));
  EXPECT_EQ(logic.Slot().ScaleK(), 0);
  EXPECT_DOUBLE_EQ(logic.Slot().OffsetN(), 1.5);
  EXPECT_EQ(logic.InputForText(10), "0 -");
}

TEST_F(DialogLogic, KAndNRewriteThePointsAndFieldsFollow) {
  // Setting k and n keeps x1 = 0 and x2 = 10 and recomputes the outputs: y1 = n = -1 and y2 = 0.5
  // × 10 - 1 = 4.
  ChannelDialogLogic logic(*engine_, 0);
  EXPECT_TRUE(logic.SetK("0.5"));
  EXPECT_TRUE(logic.SetN("-1"));
  const DialogFields f = logic.Fields();
  EXPECT_EQ(f.x1, "0");
  EXPECT_EQ(f.y1, "-1");
  EXPECT_EQ(f.x2, "10");
  EXPECT_EQ(f.y2, "4");
  EXPECT_EQ(f.k, "0.5");
  EXPECT_EQ(f.n, "-1");
  // Inputs for the ends of the scale: (±10 + 1) / 0.5.
  EXPECT_EQ(logic.InputForText(10), "22 -");
  EXPECT_EQ(logic.InputForText(-10), "-18 -");

  // With a source, its unit replaces "-". The k unit is volts per source unit.
  auto source = std::make_shared<FakeChannel>("Speed", 3);
  source->unit_ = "rpm";
  logic.Slot().ChooseSource(source);
  EXPECT_EQ(logic.InputForText(10), "22 rpm");
  EXPECT_EQ(logic.KUnit(), "V / rpm");
  // For a Constant slot the shown input is the voltage itself, with no scaling applied.
  logic.Slot().SetKind(kConstant);
  EXPECT_EQ(logic.InputForText(-10), "-10 rpm");
}

TEST_F(DialogLogic, PredefinedIsClampedAndSlotsStepWithinTheList) {
  ChannelDialogLogic logic(*engine_, 0);
  struct Case {
    const char* text;
    double stored;
  };
  // Predefined values are clamped to ±10 V: 15 is stored as 10, and -12.5 as -10.
  for (const Case& c : {Case{"15", 10}, Case{"-12,5", -10}, Case{"2.5", 2.5}}) {
    EXPECT_TRUE(logic.SetPredefined(c.text));
    EXPECT_DOUBLE_EQ(logic.Slot().PredefinedValue(), c.stored) << c.text;
  }
  EXPECT_FALSE(logic.CanGoPrevious());
  EXPECT_TRUE(logic.CanGoNext());
  // Next stops at the last slot, so five steps from slot 0 end on slot 3. A start index equal to
  // the slot count throws.
  for (int i = 0; i < 5; ++i) logic.Next();
  EXPECT_EQ(logic.SlotIndex(), 3u);
  EXPECT_FALSE(logic.CanGoNext());
  EXPECT_TRUE(logic.CanGoPrevious());
  logic.Previous();
  EXPECT_EQ(logic.SlotIndex(), 2u);
  EXPECT_THROW(ChannelDialogLogic(*engine_, 4), std::out_of_range);

  // Timer choice 0 is the fast 100 ms tick and choice 1 the slow 1000 ms one. The bar offset is 5
  // per volt, clamped to ±50, so -25 V gives -50 rather than -125.
  EXPECT_EQ(ChannelDialogLogic::TimerInterval(0), 100);
  EXPECT_EQ(ChannelDialogLogic::TimerInterval(1), 1000);
  EXPECT_EQ(ChannelDialogLogic::BarOffset(10), 50);
  EXPECT_EQ(ChannelDialogLogic::BarOffset(-25), -50);
}

using CardLogic = EngineFixture;

TEST_F(CardLogic, ChoosingACardFitsTheSlots) {
  // The entries are "None" followed by the cards. The selected card's entry is its index + 1, so
  // card 0 is entry 1.
  EXPECT_EQ(CardPageLogic::Entries(engine_->Device()),
            (std::vector<std::string>{"None", "Dev1", "Dev2"}));
  EXPECT_EQ(CardPageLogic::EntryOfSelected(engine_->Device()), 1);
  EXPECT_TRUE(CardPageLogic::CountVisible(engine_->Device()));
  EXPECT_EQ(CardPageLogic::CountText(engine_->Device()), "4");

  engine_->Slots()[0].SetPredefinedValue(3);
  engine_->Slots()[3].SetPredefinedValue(4);
  // Dev2 has fewer outputs, so slots are removed from the end. Slot 0 keeps its predefined 3.
  CardPageLogic::Choose(*engine_, 2);  // Dev2: fewer outputs, surplus deleted from the end
  ASSERT_EQ(engine_->Slots().size(), 2u);
  EXPECT_EQ(engine_->Slots()[0].PredefinedValue(), 3);
  EXPECT_EQ(CardPageLogic::CountText(engine_->Device()), "2");

  // Entries out of range throw, and the selection stays on card 1.
  EXPECT_THROW(CardPageLogic::Choose(*engine_, 3), std::out_of_range);
  EXPECT_THROW(CardPageLogic::Choose(*engine_, -1), std::out_of_range);
  EXPECT_EQ(engine_->Device().GetSelectedCard(), 1);

  // Choosing "None" leaves no slots, hides the count, and leaves no task open on the fake library.
  CardPageLogic::Choose(*engine_, 0);  // None
  EXPECT_TRUE(engine_->Slots().empty());
  EXPECT_FALSE(CardPageLogic::CountVisible(engine_->Device()));
  EXPECT_TRUE(FakeDaqmx::Get().tasks.empty());
}

// Without a library binding, only "None" is offered, and it is the selected entry.
TEST(CardLogicNoLibrary, OffersOnlyNone) {
  TNIDevice device(nullptr, "/nonexistent/Anvolt.ini");
  EXPECT_EQ(CardPageLogic::Entries(device), std::vector<std::string>{"None"});
  EXPECT_EQ(CardPageLogic::EntryOfSelected(device), 0);
}

}  // namespace
}  // namespace anvolt::pages
