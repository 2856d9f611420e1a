// The setup page, the grid, the channel setup dialog and the hardware tree over an in-memory
// module system: texts, the grid's geometry and clicks, what the dialog loads and what its
// "Ok" stores, in which order.
#include <gtest/gtest.h>

#include <map>

#include "model_control.hpp"
#include "plugins/zentap/pages/channel_setup_logic.hpp"
#include "plugins/zentap/pages/hardware_page_logic.hpp"
#include "plugins/zentap/pages/page_texts.hpp"
#include "plugins/zentap/pages/setup_page_logic.hpp"

namespace zentap::pages::testing {
namespace {

const std::string kDegree = "\xB0";

// Also records every color offered to the dialog, so tests can check which color the page passed
// in.
class AnsweringDialogs : public PageDialogs {
 public:
  std::optional<std::int32_t> ChooseColor(std::int32_t color) override {
    offered.push_back(color);
    return answer;
  }
  void ChannelSetup(TES4xxChannel& channel) override { setups.push_back(&channel); }
  std::optional<std::int32_t> answer;
  std::vector<std::int32_t> offered;
  std::vector<TES4xxChannel*> setups;
};

// Two chains: an ES411 and an ES420 on the first, an ES411 on the second.
class ZentapPageLogic : public ::testing::Test {
 protected:
  // Channels 0 to 3 and 4 to 11 are chain 0's two modules, and channels 12 to 15 are chain 1's
  // module.
  void SetUp() override {
    TES4xxChain& a = model_.AddChain("192.168.40.10");
    TES4xxChain& b = model_.AddChain("192.168.40.20");
    model_.AddModule(a, kTypeES411, 411001);
    model_.AddModule(a, kTypeES420, 420001);
    model_.AddModule(b, kTypeES411, 411002);
  }
  ModelControl model_;
  AnsweringDialogs dialogs_;
  // page_ is declared after model_ and dialogs_, so both exist before the references to them are
  // bound.
  SetupPageLogic page_{model_, dialogs_};
};

TEST_F(ZentapPageLogic, RateCombosListTheSelectablePeriodsAndSelectTheCurrentOnes) {
  // The texts follow the period list in order, from 1000000 as "10" to 10000 as "1000". Selections
  // 3 and 2 are the positions of the default periods 100000 and 200000.
  EXPECT_EQ(page_.FastRateTexts(),
            (std::vector<std::string>{"10", "20", "50", "100", "200", "1000"}));
  EXPECT_EQ(page_.SlowRateTexts(), (std::vector<std::string>{"1", "10", "50"}));
  EXPECT_EQ(page_.FastSelection(), 3);
  EXPECT_EQ(page_.SlowSelection(), 2);
  EXPECT_TRUE(page_.FastRateEnabled());
  model_.supplying = true;
  EXPECT_FALSE(page_.FastRateEnabled());
  // A stored period the modules do not offer leaves the combo without a selection.
  model_.fastPeriod = 12345;
  EXPECT_EQ(page_.FastSelection(), -1);
}

TEST_F(ZentapPageLogic, ChoosingAFastRateSetsThePeriodThenChecksTheLowPass) {
  // Entry 1 is 500000. Indices 6 and -1 lie outside the six entries, so they change neither the
  // period nor the log.
  page_.FastRateSelected(1);
  EXPECT_EQ(model_.fastPeriod, 500000u);
  EXPECT_EQ(model_.log, (std::vector<std::string>{"CheckLowPass"}));
  page_.FastRateSelected(6);
  page_.FastRateSelected(-1);
  EXPECT_EQ(model_.fastPeriod, 500000u);
  EXPECT_EQ(model_.log.size(), 1u);
}

TEST_F(ZentapPageLogic, HideFrameTakesTheSelectedEntriesOnlyWithHardware) {
  page_.TakeSelectedRates(0, -1);  // no slow selection: the slow period stays
  EXPECT_EQ(model_.fastPeriod, 1000000u);
  EXPECT_EQ(model_.slowPeriod, 200000u);
  // Fast entry 5 is 10000 and slow entry 0 is 10000000.
  page_.TakeSelectedRates(5, 0);
  EXPECT_EQ(model_.fastPeriod, 10000u);
  EXPECT_EQ(model_.slowPeriod, 10000000u);

  // A model with no chains or modules: TakeSelectedRates leaves both default periods, and the grid
  // has nothing but its header.
  ModelControl empty;
  SetupPageLogic bare(empty, dialogs_);
  bare.TakeSelectedRates(0, 0);
  EXPECT_EQ(empty.fastPeriod, 100000u);
  EXPECT_EQ(empty.slowPeriod, 200000u);
  EXPECT_EQ(bare.RowCount(), 1);  // only the header
  EXPECT_TRUE(bare.ChainTabs().empty());
}

TEST_F(ZentapPageLogic, TabsNameTheChainsAndTheGridShowsTheSelectedChain) {
  EXPECT_EQ(page_.ChainTabs(),
            (std::vector<std::string>{"Chain 0 (IP:192.168.40.10)", "Chain 1 (IP:192.168.40.20)"}));
  // The header, the 4 channels of the ES411 and the 8 channels of the ES420, all on chain 0. Row
  // 13 is one past the last, so it gives null.
  EXPECT_EQ(page_.RowCount(), 1 + 4 + 8);
  EXPECT_EQ(page_.ChannelOfRow(1), &model_.Channel(0));
  EXPECT_EQ(page_.ChannelOfRow(0), nullptr);
  EXPECT_EQ(page_.ChannelOfRow(13), nullptr);
  page_.SelectChain(1);
  EXPECT_EQ(page_.RowCount(), 1 + 4);
  // Row 1 of chain 1 is Channel(12), the first channel of that chain's only module.
  EXPECT_EQ(page_.ChannelOfRow(1), &model_.Channel(12));
}

TEST(ZentapGrid, ColumnWidthsFollowTheWeights) {
  // (440 − 20) / 21 = 20 px per weight; 441 truncates each width on its own.
  const std::vector<int> at440{40, 40, 20, 80, 100, 100, 40};
  const std::vector<int> at441{40, 40, 20, 80, 100, 100, 40};
  // (862 − 20) / 21 is 40.09, which truncates to 40 px per weight. At 10 the base is negative and
  // clamps to 0.
  const std::vector<int> at862{80, 80, 40, 160, 200, 200, 80};
  for (int c = 0; c < kGridColumns; ++c) {
    EXPECT_EQ(ColumnWidth(c, 440), at440[static_cast<std::size_t>(c)]);
    EXPECT_EQ(ColumnWidth(c, 441), at441[static_cast<std::size_t>(c)]);
    EXPECT_EQ(ColumnWidth(c, 862), at862[static_cast<std::size_t>(c)]);
    EXPECT_EQ(ColumnWidth(c, 10), 0);
  }
  // At 440 the widths before NAME are 40 + 40 + 20 = 100. The seven widths add up to 420, so x =
  // 420 lies right of the last column.
  EXPECT_EQ(ColumnLeft(kNameColumn, 440), 100);
  EXPECT_EQ(ColumnAt(99, 440), kColorColumn);
  EXPECT_EQ(ColumnAt(100, 440), kNameColumn);
  EXPECT_EQ(ColumnAt(420, 440), -1);
  // The header takes y 0 to 19, and each 30 px row follows, so y 20 to 49 is row 1.
  EXPECT_EQ(RowAt(19), 0);
  EXPECT_EQ(RowAt(20), 1);
  EXPECT_EQ(RowAt(49), 1);
  EXPECT_EQ(RowAt(50), 2);
}

TEST(ZentapGrid, PreviewBars) {
  struct Case {
    const char* what;
    double lo, hi, min, max;
    int left, right;
    bool red;
  };
  // Cell 105 px wide: s = range / 100.
  const Case cases[] = {
      {"full range", -10, 10, -10, 10, 1, 103, false},
      {"a point in the middle", 0, 0, -10, 10, 51, 53, false},
      {"a band", -5, 2.5, -10, 10, 26, 66, false},
      {"lo below the range", -10.5, 0, -10, 10, 1, 103, true},
      {"hi above the range", 0, 10.01, -10, 10, 1, 103, true},
      {"both beyond", 20, 30, -10, 10, 1, 103, true},
      {"empty range", 3, 3, 3, 3, 1, 103, true},
      {"inverted range", 0, 0, 10, -10, 1, 103, true},
  };
  for (const Case& c : cases) {
    const Bar bar = PreviewBar(105, 30, c.lo, c.hi, c.min, c.max);
    EXPECT_EQ(bar.left, c.left) << c.what;
    EXPECT_EQ(bar.right, c.right) << c.what;
    EXPECT_EQ(bar.red, c.red) << c.what;
    // For a cell 30 px high the bar always spans rows 16 to 27, whatever the values.
    EXPECT_EQ(bar.top, 16) << c.what;
    EXPECT_EQ(bar.bottom, 28) << c.what;
  }
}

TEST(ZentapGrid, ValueTextsRoundTheMeanAndUseFourDigits) {
  // (1 + 2.5) / 2 = 1.75. In the next cases a mean of 0.002 rounds to "0" and 0.126 rounds to
  // "0.13".
  const ValueTexts t = PreviewTexts(1, 2.5, -10, 10, "V");
  EXPECT_EQ(t.mean, "1.75 V");
  EXPECT_EQ(t.minimum, "-10");
  EXPECT_EQ(t.maximum, "10");
  EXPECT_EQ(PreviewTexts(0.001, 0.003, -200, 1372, "x").mean, "0 x");
  EXPECT_EQ(PreviewTexts(0.126, 0.126, 0, 1, "V").mean, "0.13 V");
  // The mean 12346 and the minimum -0.12345 both keep four significant digits.
  EXPECT_EQ(PreviewTexts(12345, 12347, -0.12345, 123456, "V").mean, "1.235E4 V");
  EXPECT_EQ(PreviewTexts(0, 0, -0.12345, 123456, "V").minimum, "-0.1235");
}

TEST_F(ZentapPageLogic, ValueCellsUseTheModuleRangeRawAndTheShownLimitsScaled) {
  TES411Channel& v = model_.Channel<TES411Channel>(0);
  v.previewMinimum = -1;
  v.previewMaximum = 1;
  v.k = 2;
  v.n = 1;
  v.unit = "bar";
  // The raw cell takes the preview extremes as they are, the module's range of -10..10, and the
  // unit "V".
  const ValueCell raw = RawCell(v);
  EXPECT_EQ(std::vector<double>({raw.lo, raw.hi, raw.minimum, raw.maximum}),
            std::vector<double>({-1, 1, -10, 10}));
  EXPECT_EQ(raw.unit, "V");
  // The physical cell maps x to k·x + n: -1 → -1, 1 → 3, -10 → -19, 10 → 21.
  const ValueCell physical = PhysicalCell(v);
  EXPECT_EQ(std::vector<double>({physical.lo, physical.hi, physical.minimum, physical.maximum}),
            std::vector<double>({-1, 3, -19, 21}));
  EXPECT_EQ(physical.unit, "bar");
  v.k = -2;
  // With k = -2 the scaled extremes come out as 3 and -1, and they are ordered so that lo stays
  // the smaller one.
  const ValueCell turned = PhysicalCell(v);
  EXPECT_EQ(turned.lo, -1);
  EXPECT_EQ(turned.hi, 3);
  EXPECT_EQ(RawCell(model_.Channel(4)).unit, kDegree + "C");
}

TEST_F(ZentapPageLogic, DeviceCellsNameTheModuleOnItsFirstTwoRowsOnly) {
  std::vector<std::string> texts;
  std::vector<bool> last;
  for (int row = 1; row < page_.RowCount(); ++row) {
    texts.push_back(DeviceCellText(*page_.ChannelOfRow(row)));
    last.push_back(LastOfModule(*page_.ChannelOfRow(row)));
  }
  // Only the first two rows of each module carry text. The last-of-module flags fall on entry 3,
  // the 4th channel, and entry 11, the 12th.
  EXPECT_EQ(texts, (std::vector<std::string>{"ZENTAP-V4", "SN:411001", "", "", "ZENTAP-TH8",
                                             "SN:420001", "", "", "", "", "", ""}));
  EXPECT_EQ(last, (std::vector<bool>{false, false, false, true, false, false, false, false, false,
                                     false, false, true}));
}

TEST_F(ZentapPageLogic, OnOffTogglesAndTwiceRestores) {
  // Channel(2) is in row 3. Row 0 is the header and row 99 lies past the end, so both return
  // false.
  TES4xxChannel& c = model_.Channel(2);
  ASSERT_TRUE(c.used);
  EXPECT_TRUE(page_.ToggleUsed(3));
  EXPECT_FALSE(c.used);
  EXPECT_STREQ(OnOffText(c.used), "Unused");
  EXPECT_TRUE(page_.ToggleUsed(3));
  EXPECT_TRUE(c.used);
  EXPECT_STREQ(OnOffText(c.used), "Used");
  EXPECT_FALSE(page_.ToggleUsed(0));
  EXPECT_FALSE(page_.ToggleUsed(99));
}

TEST_F(ZentapPageLogic, NameColourAndSetupClicks) {
  TES4xxChannel& c = model_.Channel(1);
  EXPECT_TRUE(page_.NameEdited(2, "Pressure"));
  EXPECT_EQ(c.name, "Pressure");
  model_.refused.insert("Name");
  // With the name setter refused, NameEdited returns false and the earlier name stays.
  EXPECT_FALSE(page_.NameEdited(2, "Refused"));
  EXPECT_EQ(c.name, "Pressure");

  c.color = 0x123456;
  EXPECT_FALSE(page_.ColorClicked(2));  // cancelled
  EXPECT_EQ(c.color, 0x123456);
  dialogs_.answer = 0x00FF00;
  EXPECT_TRUE(page_.ColorClicked(2));
  EXPECT_EQ(c.color, 0x00FF00);
  // Both clicks offer the color stored at the time. The second click is offered 0x123456 because
  // the color changes only after the dialog answers.
  EXPECT_EQ(dialogs_.offered, (std::vector<std::int32_t>{0x123456, 0x123456}));

  // Row 5 holds Channel(4), the first channel of the ES420; row 0 is the header and reaches no
  // dialog.
  EXPECT_TRUE(page_.SetupClicked(5));
  EXPECT_FALSE(page_.SetupClicked(0));
  EXPECT_EQ(dialogs_.setups, (std::vector<TES4xxChannel*>{&model_.Channel(4)}));
}

TEST(ZentapPageTexts, TreeAndRateTexts) {
  ModelControl model;
  TES4xxChain& chain = model.AddChain("10.0.0.7");
  model.AddModule(chain, kTypeES411, 411005);
  model.AddModule(chain, kTypeES420, 420009);
  // Range 100 mV shows as ±0.1 V and 60000 mV as ±60 V; unset channels keep ±10 V. The type 'T'
  // changes only the limits of channel 1 of the ES420.
  model.Channel<TES411Channel>(1).rangeMv = 100;
  model.Channel<TES411Channel>(2).rangeMv = 60000;
  model.Channel<TES420Channel>(5).thermocoupleType = 'T';
  const auto tree = HardwareTree(model.channels);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].text, "IP: 10.0.0.7");
  ASSERT_EQ(tree[0].children.size(), 2u);
  EXPECT_EQ(tree[0].children[0].text, "ZENTAP-V4 (SN:411005)");
  EXPECT_EQ(tree[0].children[1].text, "ZENTAP-TH8 (SN:420009)");
  const auto& v = tree[0].children[0].children;
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].text, "Channel 0  (-10V ... 10V)");
  EXPECT_EQ(v[1].text, "Channel 1  (-0.1V ... 0.1V)");
  EXPECT_EQ(v[2].text, "Channel 2  (-60V ... 60V)");
  const auto& t = tree[0].children[1].children;
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].text, "Channel 0  (-200" + kDegree + "C ... 1372" + kDegree + "C)");
  EXPECT_EQ(t[1].text, "Channel 1  (-200" + kDegree + "C ... 400" + kDegree + "C)");
  // A module without a name still gets its kind's name in the tree.
  model.devices[0]->name = "renamed";
  EXPECT_EQ(HardwareTree(model.channels)[0].children[0].text, "ZENTAP-V4 (SN:411005)");

  // A period of 30000 gives a text with fifteen significant digits.
  EXPECT_EQ(RateText(100000), "100");
  EXPECT_EQ(RateText(30000), "333.333333333333");
  EXPECT_EQ(RateText(10000000), "1");
}

TEST(ZentapPageTexts, ReconnectRunsDiscoveryAndTheTreeFollowsTheChannels) {
  ModelControl model;
  HardwarePageLogic hw(model);
  // Each Tree call builds the tree from the channels as they are at that moment, so modules added
  // after Reconnect still appear.
  EXPECT_TRUE(hw.Tree().empty());
  hw.Reconnect();
  EXPECT_EQ(model.log, (std::vector<std::string>{"Discover"}));
  model.AddModule(model.AddChain("1.1.1.1"), kTypeES411, 1);
  model.AddModule(model.AddChain("1.1.1.2"), kTypeES411, 2);
  const auto tree = hw.Tree();
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[1].text, "IP: 1.1.1.2");
  EXPECT_EQ(tree[1].children.at(0).children.size(), 4u);
}

// --- Channel setup dialog -------------------------------------------------------------------

TEST_F(ZentapPageLogic, TheES411DialogLoadsTheChannelAndTheLowPassChoicesOfTheFastRate) {
  TES411Channel& v = model_.Channel<TES411Channel>(1);
  v.name = "Force";
  // 1000 mV is entry 2 of RangeItems. 12500 mV shows as "12.5", and 20000 mHz is entry 2 of
  // lowPassValues.
  v.rangeMv = 1000;
  v.sensorMv = 12500;
  v.lowPassMHz = 20000;
  v.firFilter = true;
  v.aaFilter = false;
  v.minimumAutomatic = false;
  v.manualMinimum = -1.234567;
  v.k = 2.5;
  ChannelSetupLogic dialog(model_, v);
  EXPECT_EQ(dialog.Caption(), "Channel setup for Force");
  ChannelSetupFields f = dialog.Load();
  EXPECT_EQ(f.rangeIndex, 2);
  EXPECT_EQ(f.supplyVoltage, "12.5");
  EXPECT_TRUE(f.firFilter);
  EXPECT_FALSE(f.aaFilter);
  // 100 Hz: the choices between 1.538 Hz and 50 Hz, after the default entry.
  EXPECT_EQ(f.lowPassItems, (std::vector<std::string>{"Default (40)", "40", "20", "8", "4", "2"}));
  EXPECT_EQ(f.lowPassValues, (std::vector<std::uint32_t>{0, 40000, 20000, 8000, 4000, 2000}));
  EXPECT_EQ(f.lowPassIndex, 2);
  // The manual minimum is rounded to four decimals, and an automatic limit shows the word
  // "Automatic".
  EXPECT_EQ(f.minimum, "-1.2346");
  EXPECT_EQ(f.maximum, "Automatic");
  EXPECT_EQ(f.k, "2.5");
  EXPECT_EQ(f.n, "0");

  v.lowPassMHz = 0;
  // A low pass of 0 selects entry 0, the default entry.
  EXPECT_EQ(dialog.Load().lowPassIndex, 0);
  // At 1 Hz nothing in the list is allowed: no entries at all.
  model_.fastPeriod = 10000000;
  EXPECT_TRUE(dialog.Load().lowPassItems.empty());
  EXPECT_EQ(dialog.Load().lowPassIndex, -1);
  EXPECT_EQ(RangeItems(), (std::vector<std::string>{"-60  to  60 V", "-10  to  10 V",
                                                    "  -1  to    1 V", "-0,1 to 0,1 V"}));
}

TEST_F(ZentapPageLogic, TheES420DialogLoadsTypeAndLowPass) {
  TES420Channel& t = model_.Channel<TES420Channel>(4);
  ChannelSetupLogic dialog(model_, t);
  // An unset type selects entry 3, and a low pass of 0 shows as "Default". After the change, 500
  // shows as a number and type 'B' selects entry 0.
  EXPECT_EQ(dialog.Load().thermocoupleIndex, 3);
  EXPECT_EQ(dialog.Load().lowPassMilliHertz, "Default");
  t.lowPassMHz = 500;
  t.thermocoupleType = 'B';
  EXPECT_EQ(dialog.Load().lowPassMilliHertz, "500");
  EXPECT_EQ(dialog.Load().thermocoupleIndex, 0);
  const auto items = ThermocoupleItems();
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0], "B type - NOT supported");
  EXPECT_EQ(items[3], "K type (-200" + kDegree + "C ... +1372" + kDegree + "C)");
  EXPECT_EQ(items[7], "T type - NOT supported");
}

TEST(ZentapChannelInput, RedRules) {
  struct Case {
    const char* text;
    bool minMax, factor, supply, es420LowPass;
  };
  // Each row gives the text and whether it is valid as a limit, a factor, a supply voltage and an
  // ES420 low pass. The supply takes 3.5 to 15 or 0; the ES420 low pass takes 0 or 50 to 5000;
  // "Automatic" and "Default" are valid only in their own fields.
  const Case cases[] = {
      {"Automatic", true, false, false, false}, {"Default", false, false, false, true},
      {"12,5", true, true, true, false},        {"12.5", true, true, true, false},
      {"2", true, true, false, false},          {"0", true, true, true, true},
      {"3.5", true, true, true, false},         {"15", true, true, true, false},
      {"15.01", true, true, false, false},      {"50", true, true, false, true},
      {"5000", true, true, false, true},        {"5001", true, true, false, false},
      {"-1e3", true, true, false, false},       {"", false, false, false, false},
      {"abc", false, false, false, false},      {"1,2,3", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MinMaxValid(c.text), c.minMax) << c.text;
    EXPECT_EQ(FactorValid(c.text), c.factor) << c.text;
    EXPECT_EQ(SupplyVoltageValid(c.text), c.supply) << c.text;
    EXPECT_EQ(ES420LowPassValid(c.text), c.es420LowPass) << c.text;
  }
}

TEST(ZentapChannelInput, StoredSupplyVoltageAndES420LowPass) {
  // Voltages are rounded to mV before the range check, so "3,4994" gives 3499, below 3500, and is
  // stored as 0, while "3,4996" rounds to 3500. Any rejected text gives 0.
  const std::map<std::string, std::uint32_t> supply{
      {"12,5", 12500}, {"2", 0},         {"3.5", 3500}, {"15", 15000}, {"15.1", 0},
      {"3,4994", 0},   {"3,4996", 3500}, {"x", 0},      {"0", 0},      {"-5", 0}};
  for (const auto& [text, mV] : supply) EXPECT_EQ(SupplyVoltageMv(text), mV) << text;
  const std::map<std::string, std::uint32_t> lowPass{
      {"Default", 0}, {"20", 0}, {"50", 50}, {"5000", 5000}, {"120,6", 121}, {"5001", 0}, {"", 0}};
  for (const auto& [text, mHz] : lowPass) EXPECT_EQ(ES420LowPassMHz(text), mHz) << text;
}

TEST_F(ZentapPageLogic, OkOnAnES411ChannelRunsItsStepsInOrder) {
  TES411Channel& v = model_.Channel<TES411Channel>(1);
  ChannelSetupLogic dialog(model_, v);
  ChannelSetupFields f = dialog.Load();
  f.supplyVoltage = "12,5";
  f.rangeIndex = 0;
  f.lowPassIndex = 3;  // 8 Hz
  f.aaFilter = false;
  f.firFilter = true;
  f.name = "Strain";
  f.unit = "mm";
  f.description = "left arm";
  f.color = 0x0000FF;
  f.k = "2,5";
  f.n = "nonsense";
  dialog.Accept(f);
  // The low pass and FIR go first to the edited channel and then to the other channels of its
  // module; the AA filter goes only to the edited channel. Unit, description, color, k and n are
  // written without a driver call, so they are not logged.
  EXPECT_EQ(model_.log,
            (std::vector<std::string>{"Stop", "Sensor:1", "Range:1", "LowPass:1", "LowPass:0",
                                      "LowPass:2", "LowPass:3", "AA:1", "FIR:1", "FIR:0", "FIR:2",
                                      "FIR:3", "Name:1", "ApplyChainConfigs", "StartPreview"}));
  EXPECT_EQ(v.sensorMv, 12500u);
  // Range entry 0 is 60000 mV, and low-pass entry 3 is 8000 mHz.
  EXPECT_EQ(v.rangeMv, 60000u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(model_.Channel<TES411Channel>(i).lowPassMHz, 8000u);
    EXPECT_TRUE(model_.Channel<TES411Channel>(i).firFilter);
  }
  EXPECT_FALSE(v.aaFilter);
  EXPECT_TRUE(model_.Channel<TES411Channel>(0).aaFilter == false);
  EXPECT_EQ(model_.Channel<TES411Channel>(12).lowPassMHz, 0u);  // other module untouched
  EXPECT_EQ(v.name, "Strain");
  EXPECT_EQ(v.unit, "mm");
  EXPECT_EQ(v.description, "left arm");
  EXPECT_EQ(v.color, 0x0000FF);
  EXPECT_EQ(v.k, 2.5);
  // "nonsense" is no number, so n becomes 0.
  EXPECT_EQ(v.n, 0.0);
}

TEST_F(ZentapPageLogic, OkKeepsWhatTheDriverRefuses) {
  TES411Channel& v = model_.Channel<TES411Channel>(0);
  v.sensorMv = 5000;
  // The refused setters leave sensor, range and name as they were, yet Ok still ends by restarting
  // the preview.
  model_.refused = {"Range", "Sensor", "Name"};
  ChannelSetupLogic dialog(model_, v);
  ChannelSetupFields f = dialog.Load();
  f.supplyVoltage = "2";
  f.rangeIndex = 3;
  f.name = "New";
  dialog.Accept(f);
  EXPECT_EQ(v.sensorMv, 5000u);
  EXPECT_EQ(v.rangeMv, 10000u);
  EXPECT_EQ(v.name, "Channel10");
  EXPECT_EQ(model_.log.back(), "StartPreview");
}

TEST_F(ZentapPageLogic, OkWithoutALowPassEntryLeavesTheLowPass) {
  TES411Channel& v = model_.Channel<TES411Channel>(0);
  v.lowPassMHz = 40000;
  // At this fast period the low-pass list is empty, so the loaded entry is -1 and Ok sends no low
  // pass.
  model_.fastPeriod = 10000000;
  ChannelSetupLogic dialog(model_, v);
  dialog.Accept(dialog.Load());
  EXPECT_EQ(v.lowPassMHz, 40000u);
  EXPECT_EQ(std::count(model_.log.begin(), model_.log.end(), "LowPass:0"), 0);
}

TEST_F(ZentapPageLogic, OkOnAnES420ChannelGivesTheLowPassToTheWholeModule) {
  // Every channel of the ES420 starts at 500 so that a change on channel 6 can be seen on all
  // eight.
  for (int i = 4; i < 12; ++i)
    model_.Channel<TES420Channel>(static_cast<std::size_t>(i)).lowPassMHz = 500;
  TES420Channel& t = model_.Channel<TES420Channel>(6);
  ChannelSetupLogic dialog(model_, t);
  for (const char* typed : {"20", "Default", "1000"}) {
    ChannelSetupFields f = dialog.Load();
    f.lowPassMilliHertz = typed;
    f.thermocoupleIndex = 3;
    model_.log.clear();
    dialog.Accept(f);
    // "20" is out of range and "Default" means 0, so both store 0 on the whole module; only "1000"
    // is kept as typed.
    const std::uint32_t expected = std::string(typed) == "1000" ? 1000u : 0u;
    for (int i = 4; i < 12; ++i) {
      EXPECT_EQ(model_.Channel<TES420Channel>(static_cast<std::size_t>(i)).lowPassMHz, expected)
          << typed << " channel " << i;
    }
    ASSERT_GE(model_.log.size(), 3u);
    EXPECT_EQ(model_.log[0], "Stop");
    // The log uses the channel's index within its module, so Channel(6) appears as 2.
    EXPECT_EQ(model_.log[1], "Type:2");
    EXPECT_EQ(model_.log[2], "LowPass:2");
  }
  EXPECT_EQ(t.thermocoupleType, static_cast<std::uint32_t>('K'));
}

TEST_F(ZentapPageLogic, OkOrdersTheLimitsAndTakesOnlyNumbers) {
  struct Case {
    const char* minimum;
    const char* maximum;
    bool minAuto, maxAuto;
    double shownMin, shownMax;
  };
  // Reversed limits are swapped, and equal limits or non-numbers fall back to automatic. A manual
  // limit beyond the automatic one on the other side keeps both as manual, with that limit swapped
  // in, while one equal to it falls back to automatic.
  const Case cases[] = {
      {"5", "1", false, false, 1, 5},
      {"3", "3", true, true, -10, 10},
      {"-1", "2,5", false, false, -1, 2.5},
      {"Automatic", "x", true, true, -10, 10},
      {"20", "Automatic", false, false, 10, 20},  // above the automatic maximum
      {"Automatic", "7", true, false, -10, 7},
      {"10", "Automatic", true, true, -10, 10},  // equal to the automatic maximum
  };
  TES411Channel& v = model_.Channel<TES411Channel>(0);
  ChannelSetupLogic dialog(model_, v);
  for (const Case& c : cases) {
    // Both limits are reset to automatic before Load, so each case starts from the same state and
    // none carries over from the previous one.
    v.minimumAutomatic = v.maximumAutomatic = true;
    ChannelSetupFields f = dialog.Load();
    f.minimum = c.minimum;
    f.maximum = c.maximum;
    dialog.Accept(f);
    EXPECT_EQ(v.minimumAutomatic, c.minAuto) << c.minimum << " " << c.maximum;
    EXPECT_EQ(v.maximumAutomatic, c.maxAuto) << c.minimum << " " << c.maximum;
    EXPECT_EQ(v.ShownMinimum(), c.shownMin) << c.minimum << " " << c.maximum;
    EXPECT_EQ(v.ShownMaximum(), c.shownMax) << c.minimum << " " << c.maximum;
  }
}

}  // namespace
}  // namespace zentap::pages::testing
