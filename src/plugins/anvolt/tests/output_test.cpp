// Computing the outputs: sources, scaling, clamping, safe values, and what the engine writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anvolt_engine.hpp"
#include "fake_daqmx.hpp"
#include "host/testing/fake_app.hpp"
#include "host/testing/fake_channel.hpp"

namespace anvolt {
namespace {

using host::testing::FakeChannel;
using testing::FakeDaqmx;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The ring {1, 2, 3, 4} with write position 2 puts the newest sample at index 1, value 2. With
// reduced write position 0, the newest record wraps to index 2, which is all zero. Tests move the
// positions to choose other records.
std::shared_ptr<FakeChannel> Source() {
  auto c = std::make_shared<FakeChannel>("Speed", 3);
  c->ring_ = {1, 2, 3, 4};
  c->sampleCount_ = 4;
  c->writePosition_ = 2;  // newest is index 1
  // The expectations read each record as min, max, average, rms. At write position 2 the newest is
  // record 1, so with output 2·x, min gives -4, max 10, average 6 and rms 7. At position 1 the
  // newest is record 0, whose rms of 2.5 gives 5.
  c->reduced_ = {{-1, 5, 2, 2.5f}, {-2, 6, 3, 3.5f}, {0, 0, 0, 0}};
  c->reducedWritePosition_ = 0;  // newest is the last record, index 2 … wrap
  return c;
}

// Reset clears the source key and restores every field a setter changed: Direct kind, X1 0, Y2 10,
// k 1, n 0, predefined value 0, Reserved 1, Used true and output 0.
TEST(Slot, ResetValues) {
  TAOSlot slot;
  slot.SetPoints(1, 2, 3, 4);
  slot.SetPredefinedValue(5);
  slot.SetUsed(false);
  slot.SetKind(kConstant);
  slot.Reset();
  EXPECT_FALSE(slot.SourceKey().IsAssigned());
  EXPECT_EQ(slot.Kind(), kDirect);
  EXPECT_EQ(slot.X1(), 0);
  EXPECT_EQ(slot.Y2(), 10);
  EXPECT_EQ(slot.ScaleK(), 1);
  EXPECT_EQ(slot.OffsetN(), 0);
  EXPECT_EQ(slot.PredefinedValue(), 0);
  EXPECT_EQ(slot.Reserved(), 1);
  EXPECT_TRUE(slot.Used());
  EXPECT_EQ(slot.OutputValue(), 0);
}

// The newest value of each kind of source, scaled by (0, 0)–(10, 20): output = 2·x.
TEST(Slot, EachSourceKindReadsTheNewestValue) {
  struct Case {
    std::int32_t kind;
    std::int32_t reducedWrite;
    double expected;
  };
  for (const Case& c :
       {Case{kDirect, 0, 4}, Case{kReducedRms, 2, 7}, Case{kReducedAve, 2, 6},
        Case{kReducedMin, 2, -4}, Case{kReducedMax, 2, 10}, Case{kReducedRms, 1, 5}}) {
    auto source = Source();
    source->reducedWritePosition_ = c.reducedWrite;
    TAOSlot slot;
    slot.ChooseSource(source);
    slot.SetKind(c.kind);
    slot.SetPoints(0, 0, 10, 20);
    slot.Compute();
    EXPECT_DOUBLE_EQ(slot.OutputValue(), c.expected) << "kind " << c.kind;
  }
}

// Write position 0 wraps to the last index, 3, whose value is 4 and scales by 1 to 4. Reduced
// position 0 wraps to record 2, which is all zero, so Max gives 0.
TEST(Slot, RingWrapsToItsEnd) {
  auto source = Source();
  source->writePosition_ = 0;  // newest at index 3
  TAOSlot slot;
  slot.ChooseSource(source);
  slot.Compute();
  EXPECT_DOUBLE_EQ(slot.OutputValue(), 4);
  source->reducedWritePosition_ = 0;  // newest at index 2 (all zero)
  slot.SetKind(kReducedMax);
  slot.Compute();
  EXPECT_DOUBLE_EQ(slot.OutputValue(), 0);
}

// A single value overrides the kind, so both Direct and Min give 3. With points (0, 0)–(1, 20) the
// slope is 20 and 60 V clamps to 10. With (0, 0)–(1, -20) the result clamps to -10.
TEST(Slot, SingleValueChannelWhateverTheKind) {
  auto source = Source();
  source->hasSingleValue_ = true;
  source->singleValue_ = 3;
  for (std::int32_t kind : {kDirect, kReducedMin}) {
    TAOSlot slot;
    slot.ChooseSource(source);
    slot.SetKind(kind);
    slot.Compute();
    EXPECT_DOUBLE_EQ(slot.OutputValue(), 3);
    slot.SetPoints(0, 0, 1, 20);  // 60 V is clamped
    slot.Compute();
    EXPECT_DOUBLE_EQ(slot.OutputValue(), 10);
    slot.SetPoints(0, 0, 1, -20);
    slot.Compute();
    EXPECT_DOUBLE_EQ(slot.OutputValue(), -10);
  }
}

// Inputs 5e-9 apart count as equal. k becomes 0 and n becomes y1, so every input gives 1.5 and
// InputFor gives 0. At 2e-8 apart a slope is computed, so the cut lies between those two gaps.
TEST(Slot, EqualInputsGiveTheFirstOutput) {
  TAOSlot slot;
  slot.SetPoints(2, 1.5, 2 + 5e-9, 9);
  EXPECT_EQ(slot.ScaleK(), 0);
  EXPECT_EQ(slot.OffsetN(), 1.5);
  auto source = Source();
  slot.ChooseSource(source);
  slot.Compute();
  EXPECT_EQ(slot.OutputValue(), 1.5);
  EXPECT_EQ(slot.InputFor(3), 0);
  slot.SetPoints(2, 1.5, 2 + 2e-8, 9);
  EXPECT_NE(slot.ScaleK(), 0);
}

// SetScale(0.5, -1) rewrites the points at x = 0 and 10: y1 = -1 and y2 = 0.5·10 - 1 = 4. InputFor
// inverts this: (4 + 1) / 0.5 = 10. For Constant it returns its argument unchanged.
TEST(Slot, ScaleByFunctionRewritesThePoints) {
  TAOSlot slot;
  slot.SetScale(0.5, -1);
  EXPECT_EQ(slot.X1(), 0);
  EXPECT_EQ(slot.Y1(), -1);
  EXPECT_EQ(slot.X2(), 10);
  EXPECT_EQ(slot.Y2(), 4);
  EXPECT_DOUBLE_EQ(slot.InputFor(4), 10);
  slot.SetKind(kConstant);
  EXPECT_EQ(slot.InputFor(4), 4);
}

// A Constant slot ignores both its source and its scaling.
TEST(Slot, ConstantIsThePredefinedValueUnscaled) {
  TAOSlot slot;
  slot.ChooseSource(Source());
  slot.SetKind(kConstant);
  slot.SetPoints(0, 0, 1, 5);
  slot.SetPredefinedValue(2.5);
  slot.Compute();
  EXPECT_EQ(slot.OutputValue(), 2.5);
}

// The value is clamped to ±10 and NaN becomes the lower bound, -10. SetKind throws
// invalid_argument for 6 and for -1.
TEST(Slot, PredefinedValueIsClampedAndNeverNaN) {
  TAOSlot slot;
  slot.SetPredefinedValue(50);
  EXPECT_EQ(slot.PredefinedValue(), 10);
  slot.SetPredefinedValue(-11);
  EXPECT_EQ(slot.PredefinedValue(), -10);
  slot.SetPredefinedValue(kNaN);
  EXPECT_EQ(slot.PredefinedValue(), -10);
  EXPECT_THROW(slot.SetKind(6), std::invalid_argument);
  EXPECT_THROW(slot.SetKind(-1), std::invalid_argument);
}

// Nothing to read, or nothing finite, keeps the output the card last got.
TEST(Slot, NothingToReadKeepsThePreviousValue) {
  auto source = Source();
  TAOSlot slot;
  slot.ChooseSource(source);
  slot.Compute();
  ASSERT_EQ(slot.OutputValue(), 2);
  struct Case {
    const char* what;
    std::function<void(FakeChannel&, TAOSlot&)> change;
  };
  const std::vector<Case> cases = {
      {"no source", [](FakeChannel&, TAOSlot& s) { s.ChooseSource(nullptr); }},
      {"empty ring", [](FakeChannel& c, TAOSlot&) { c.sampleCount_ = 0; }},
      {"no reduced data",
       [](FakeChannel& c, TAOSlot& s) {
         c.reduced_.clear();
         s.SetKind(kReducedAve);
       }},
      {"NaN sample", [](FakeChannel& c, TAOSlot&) { c.ring_[1] = NAN; }},
      {"NaN single value",
       [](FakeChannel& c, TAOSlot&) {
         c.hasSingleValue_ = true;
         c.singleValue_ = kNaN;
       }},
      {"infinite scaling",
       [](FakeChannel& c, TAOSlot&) {
         c.hasSingleValue_ = true;
         c.singleValue_ = 1e308;
       }},
  };
  // Each case copies the slot whose output is already 2, so it passes only if Compute leaves that
  // 2 in place. With k = 10, 1e308 scales to infinity, which counts as nothing finite.
  for (const Case& c : cases) {
    auto channel = Source();
    TAOSlot s = slot;
    s.ChooseSource(channel);
    s.SetPoints(0, 0, 10, 100);  // k = 10
    c.change(*channel, s);
    s.Compute();
    EXPECT_EQ(s.OutputValue(), 2) << c.what;
  }
}

// First and Second share a key and Other does not, so resolving picks the first match in list
// order. When no channel matches, the source is null but the key is kept. ChooseSource(nullptr)
// clears the key.
TEST(Slot, ResolvesTheFirstUsedChannelWithItsKey) {
  host::testing::FakeChannelList list;
  auto other = std::make_shared<FakeChannel>("Other", 4);
  auto first = std::make_shared<FakeChannel>("First", 3);
  auto second = std::make_shared<FakeChannel>("Second", 3);
  list.channels = {other, first, second};
  TAOSlot slot;
  slot.ChooseSource(second);
  slot.ResolveSource(&list);
  EXPECT_EQ(slot.SourceChannel(), first);
  list.channels = {other};
  slot.ResolveSource(&list);
  EXPECT_EQ(slot.SourceChannel(), nullptr);
  EXPECT_EQ(slot.SourceKey(), first->Key());  // the key stays for later
  slot.ChooseSource(nullptr);
  EXPECT_FALSE(slot.SourceKey().IsAssigned());
}

// --- The engine on the in-process card -------------------------------------------------------

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeDaqmx::Reset();
    // Dev1, a PCI-6229 with four outputs, and Dev2, a PCI-6221 with two. The app's channel list
    // holds only the shared source.
    FakeDaqmx::Get().cards = {{"Dev1", "PCI-6229"}, {"Dev2", "PCI-6221"}};
    app_ = std::make_shared<host::testing::FakeApp>();
    source_ = Source();
    app_->data->channels->channels = {source_};
  }
  // The engine talks to the fake API, gets the app before any card is chosen, and then selects the
  // given card.
  std::unique_ptr<TAnvolt> Make(std::int32_t card) {
    auto engine = std::make_unique<TAnvolt>(
        std::make_unique<TNIDevice>(FakeDaqmx::Api(), "/nonexistent/Anvolt.ini"));
    engine->Initiate(app_);
    engine->SelectCard(card);
    return engine;
  }
  const std::vector<double>& Out(const char* card) { return FakeDaqmx::Get().Card(card)->outputs; }

  std::shared_ptr<host::testing::FakeApp> app_;
  std::shared_ptr<FakeChannel> source_;
};

// Slot 0 follows the source at scale 1 and gives 2. Slot 1 is unused, so the card gets its
// predefined -3 while its own output still tracks (0, 1)–(10, 11), giving 2 + 1 = 3. Slot 2 is a
// constant 7. Slot 3 has no source and keeps the -4 that WritePredefined put there.
TEST_F(EngineTest, WritesEveryOutputFromItsSlot) {
  auto engine = Make(0);
  auto& slots = engine->Slots();
  ASSERT_EQ(slots.size(), 4u);
  slots[0].ChooseSource(source_);
  slots[1].ChooseSource(source_);
  slots[1].SetPoints(0, 1, 10, 11);
  slots[1].SetPredefinedValue(-3);
  slots[1].SetUsed(false);
  slots[2].SetKind(kConstant);
  slots[2].SetPredefinedValue(7);
  slots[3].SetPredefinedValue(-4);  // no source: keeps the value it rests at
  engine->WritePredefined();
  engine->ComputeAndWrite();
  EXPECT_EQ(std::vector<double>(Out("Dev1").begin(), Out("Dev1").begin() + 4),
            (std::vector<double>{2, -3, 7, -4}));
  EXPECT_EQ(slots[1].OutputValue(), 3);  // still follows its source for display
  // Write position 3 makes index 2 the newest sample, value 3.
  source_->writePosition_ = 3;
  engine->ComputeAndWrite();
  EXPECT_EQ(Out("Dev1")[0], 3);
}

TEST_F(EngineTest, PredefinedValuesAreWrittenAndShown) {
  auto engine = Make(0);
  engine->Slots()[0].ChooseSource(source_);
  engine->Slots()[0].SetPredefinedValue(1.25);
  engine->ComputeAndWrite();
  ASSERT_EQ(Out("Dev1")[0], 2);
  // WritePredefined writes the predefined value to the card and sets it as the slot's output too.
  engine->WritePredefined();
  EXPECT_EQ(Out("Dev1")[0], 1.25);
  EXPECT_EQ(engine->Slots()[0].OutputValue(), 1.25);
}

// Fewer outputs on the new card: slots go from the end, the old card rests at its safe values
// and its task is gone.
TEST_F(EngineTest, CardChangeLeavesTheOldCardSafe) {
  // All four slots first write 1 to 4 as constants. Then only slot 0 stays used, following the
  // source at 2. On the change, Dev1 returns to its predefined 1 to 4. Slot 1 keeps its value of 2
  // on Dev2, and the one task left belongs to the new card.
  auto engine = Make(0);
  for (int i = 0; i < 4; ++i) {
    engine->Slots()[static_cast<std::size_t>(i)].SetPredefinedValue(i + 1);
    engine->Slots()[static_cast<std::size_t>(i)].SetKind(kConstant);
  }
  engine->Slots()[0].SetPredefinedValue(1);
  engine->ComputeAndWrite();
  for (int i = 0; i < 4; ++i) engine->Slots()[static_cast<std::size_t>(i)].SetUsed(false);
  engine->Slots()[0].SetUsed(true);
  engine->Slots()[0].SetKind(kDirect);
  engine->Slots()[0].ChooseSource(source_);
  engine->ComputeAndWrite();  // output 0 now follows the source (2 V), its safe value is 1
  ASSERT_EQ(Out("Dev1")[0], 2);
  engine->SelectCard(1);
  EXPECT_EQ(Out("Dev1")[0], 1);
  EXPECT_EQ(Out("Dev1")[3], 4);
  ASSERT_EQ(engine->Slots().size(), 2u);
  EXPECT_EQ(engine->Slots()[1].PredefinedValue(), 2);  // slots kept from the front
  EXPECT_EQ(FakeDaqmx::Get().tasks.size(), 1u);
  EXPECT_EQ(Out("Dev2")[1], 2);  // the new card starts at the safe values too
  // With no card selected there are no slots and no task, and ComputeAndWrite makes no further
  // write to Dev2.
  engine->SelectCard(-1);
  EXPECT_TRUE(engine->Slots().empty());
  EXPECT_TRUE(FakeDaqmx::Get().tasks.empty());
  const int writes = FakeDaqmx::Get().Card("Dev2")->writes;
  engine->ComputeAndWrite();
  EXPECT_EQ(FakeDaqmx::Get().Card("Dev2")->writes, writes);
}

// A card that fails its safe-value write can still be left.
TEST_F(EngineTest, FailingOldCardDoesNotBlockTheChange) {
  auto engine = Make(0);
  // Every write now fails, so the change throws. Card 1 is still selected, with two slots and one
  // task, and writes work again once injection is cleared.
  FakeDaqmx::Get().inject["DAQmxWriteAnalogF64"] = -11;
  EXPECT_THROW(engine->SelectCard(1), CardError);
  EXPECT_EQ(engine->Device().GetSelectedCard(), 1);
  EXPECT_EQ(engine->Slots().size(), 2u);
  EXPECT_EQ(FakeDaqmx::Get().tasks.size(), 1u);
  FakeDaqmx::Get().inject.clear();
  EXPECT_NO_THROW(engine->ComputeAndWrite());
}

TEST_F(EngineTest, DialogCloseRestsOnlyOutsideLiveOutput) {
  auto engine = Make(0);
  engine->Slots()[0].ChooseSource(source_);
  engine->Slots()[0].SetPredefinedValue(-1);
  // The predefined -1 is written only when neither acquiring nor on the setup screen. Otherwise
  // the output stays at the computed 2.
  for (auto [acq, setup, expected] : {std::tuple{true, false, 2.0}, std::tuple{false, true, 2.0},
                                      std::tuple{false, false, -1.0}}) {
    engine->SetAcquiring(acq);
    engine->SetSetupScreen(setup);
    engine->ComputeAndWrite();
    engine->ChannelDialogClosed();
    EXPECT_EQ(Out("Dev1")[0], expected) << acq << setup;
  }
}

TEST_F(EngineTest, NoCardNoSlotsNoWrite) {
  TAnvolt engine(std::make_unique<TNIDevice>(nullptr, "/nonexistent/Anvolt.ini"));
  engine.Initiate(app_);
  EXPECT_TRUE(engine.Slots().empty());
  EXPECT_NO_THROW(engine.ComputeAndWrite());
  EXPECT_NO_THROW(engine.WritePredefined());
  // Without a library nothing at all reaches the fake, not even an enumeration call.
  EXPECT_TRUE(FakeDaqmx::Get().calls.empty());
}

}  // namespace
}  // namespace anvolt
