// Statistics of one series, gathering by ring index and by time, and the engine's statistics of
// output channels in modes 0, 2 and 3 as the Puma "AMES" request reports them.
#include "engine/statistics.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/wire_text.hpp"
#include "engine_fixture.hpp"

namespace benchor {
namespace {

using testing::MakeChannel;

TEST(Summarize, PopulationFormsAndEmptySeries) {
  const std::vector<double> v = {1, 2, 3};
  EXPECT_DOUBLE_EQ(Summarize(v, kAverage), 2);
  EXPECT_DOUBLE_EQ(Summarize(v, kMinimum), 1);
  EXPECT_DOUBLE_EQ(Summarize(v, kMaximum), 3);
  EXPECT_NEAR(Summarize(v, kStandardDeviation), 0.8165, 1e-4);
  EXPECT_NEAR(Summarize(v, kVariance), 0.6667, 1e-4);
  for (std::int32_t type = kAverage; type <= kVariance; ++type) {
    EXPECT_EQ(Summarize({}, type), 0) << type;
  }
  const std::vector<double> huge = {5e38, -5e38};
  EXPECT_DOUBLE_EQ(Summarize(huge, kMinimum), -5e38);
}

TEST(GatherByIndex, WrapsAndNeverReadsBeyondWhatTheRingHolds) {
  auto c = MakeChannel("x", 1, true, 4);
  for (int i = 0; i < 6; ++i) c->Push(static_cast<float>(10 + i), i);  // ring: 14 15 12 13
  std::vector<double> out;
  GatherByIndex(*c, 1, 3, out);  // indexes 1, 0, 3
  EXPECT_EQ(out, (std::vector<double>{15, 14, 13}));
  GatherByIndex(*c, 1, 120, out);  // N larger than the ring: the four values it holds
  EXPECT_EQ(out.size(), 4u);

  auto young = MakeChannel("y", 2, true, 8);
  young->Push(1, 0);
  young->Push(2, 1);
  GatherByIndex(*young, 1, 5, out);  // only two values written so far
  EXPECT_EQ(out, (std::vector<double>{2, 1}));
}

TEST(GatherByTime, KeepsTheClosedWindowWalkingBackFromTheNewest) {
  auto c = MakeChannel("x", 1, true, 8);
  for (int i = 0; i < 10; ++i) c->Push(static_cast<float>(i), i);  // ring holds t = 2..9
  std::vector<double> out;
  const auto byStamp = [&c](std::int32_t index, std::int32_t) { return c->TimeAt(index); };
  GatherByTime(*c, 3, 6, byStamp, out);
  EXPECT_EQ(out, (std::vector<double>{6, 5, 4, 3}));
  GatherByTime(*c, 0, 100, byStamp, out);  // stops when the samples run out
  EXPECT_EQ(out.size(), 8u);
  GatherByTime(*c, 20, 30, byStamp, out);
  EXPECT_TRUE(out.empty());
}

TEST(SynchronousSampleTime, CountsBackFromTheSamplesWritten) {
  const SynchronousSampleTime t{10, 2.0};
  EXPECT_DOUBLE_EQ(t(0, 0), 4.5);
  EXPECT_DOUBLE_EQ(t(0, 3), 3.0);
  EXPECT_DOUBLE_EQ((SynchronousSampleTime{10, 0}(0, 0)), 0);
}

// The AMES reply split into its fields after "_AMES 0".
std::vector<std::string> AmesFields(const std::string& reply) {
  std::istringstream in(reply);
  std::vector<std::string> fields;
  std::string word;
  while (in >> word) fields.push_back(word);
  EXPECT_GE(fields.size(), 2u);
  EXPECT_EQ(fields[0], "_AMES");
  EXPECT_EQ(fields[1], "0");
  return {fields.begin() + 2, fields.end()};
}

class PumaStatistics : public testing::EngineTest {
 protected:
  PumaStatistics() : EngineTest(kPumaRs232) {}

  void SetUp() override {
    EngineTest::SetUp();
    cycle = AddChannel("Cycle count", 5, true);
    cycle->key_.SetWord(1, 7);
    cycle->key_.SetWord(3, 9);
    engine->RefreshChannels();
    Request("SREM");
    Clear();
  }

  std::vector<std::string> Ames() {
    link->sent.clear();
    Request("AMES");
    EXPECT_EQ(link->sent.size(), 1u);
    return link->sent.empty() ? std::vector<std::string>{} : AmesFields(link->sent.back());
  }

  std::shared_ptr<host::testing::FakeChannel> cycle;
};

TEST_F(PumaStatistics, ModesZeroTwoAndThreeOverTheLastNCycles) {
  // The counter starts at 101: the window is the last N cycles, not cycles 0..N.
  for (int i = 0; i < 6; ++i) cycle->Push(static_cast<float>(101 + i), 1 + i);  // t = 1..6

  auto sameClock = AddChannel("sameClock", 6, true);  // mode 0: same clock words as the counter
  sameClock->key_.SetWord(1, 7);
  sameClock->key_.SetWord(3, 9);
  for (int i = 0; i < 6; ++i) sameClock->Push(static_cast<float>(1 + i), 1 + i);

  auto async = AddChannel("async", 7, true);  // mode 2: own time stamps
  for (int i = 0; i < 7; ++i) async->Push(static_cast<float>(10 * (i + 1)), 0.5 + i);

  auto sync = AddChannel("sync", 8, false);  // mode 3: times from the sample rate
  app->data->sampleRate = 2;
  for (int n = 0; n < 14; ++n) sync->Push(static_cast<float>(n), 0);  // t = n / 2

  auto triple = AddChannel("triple", 9, true);
  for (int i = 0; i < 3; ++i) triple->Push(static_cast<float>(i + 1), 4 + i);  // t = 4, 5, 6

  engine->SetCycles(3);
  AddOutput(1, kAverage);
  AddOutput(2, kAverage);
  AddOutput(3, kMaximum);
  AddOutput(3, kMinimum);
  AddOutput(4, kStandardDeviation);
  AddOutput(4, kVariance);
  AddOutput(2, kActual);
  ASSERT_EQ(engine->Outputs()[0].mode, 0);
  ASSERT_EQ(engine->Outputs()[1].mode, 2);
  ASSERT_EQ(engine->Outputs()[2].mode, 3);

  const auto f = Ames();
  ASSERT_EQ(f.size(), 51u);
  EXPECT_EQ(f[0], "106");
  EXPECT_EQ(f[1], "5");   // values at the counter's last 3 indexes: 6, 5, 4
  EXPECT_EQ(f[2], "50");  // t in [3, 6]: 40, 50, 60 (70 at 6.5 is later)
  EXPECT_EQ(f[3], "12");  // samples 6..12 lie in [3, 6]
  EXPECT_EQ(f[4], "6");
  EXPECT_EQ(f[5], "0.816497");
  EXPECT_EQ(f[6], "0.666667");
  EXPECT_EQ(f[7], "70");  // Actual: the newest value
  for (std::size_t i = 8; i < f.size(); ++i) EXPECT_EQ(f[i], "1E10") << i;
}

TEST_F(PumaStatistics, NoWindowWhileTheCounterHoldsNotMoreThanNSamples) {
  // N = 10 with a cycle count of 7.
  for (int i = 0; i < 7; ++i) cycle->Push(static_cast<float>(i + 1), i);
  auto value = AddChannel("value", 6, true);
  value->Push(3.5f, 0);
  engine->SetCycles(10);
  AddOutput(1, kActual);
  AddOutput(1, kAverage);
  const auto f = Ames();
  ASSERT_EQ(f.size(), 51u);
  EXPECT_EQ(f[0], "7");
  EXPECT_EQ(f[1], "3.5");
  for (std::size_t i = 2; i < f.size(); ++i) EXPECT_EQ(f[i], "1E10") << i;

  // A counter value of N or more is not enough when the ring holds only N samples.
  for (int i = 7; i < 10; ++i) cycle->Push(static_cast<float>(i + 1), i);
  EXPECT_EQ(Ames()[2], "1E10");
  cycle->Push(11, 10);  // now 11 samples: a window
  EXPECT_EQ(Ames()[2], "3.5");
}

TEST_F(PumaStatistics, WithoutCycleChannelEveryValueIsMissing) {
  auto value = AddChannel("value", 6, true);
  value->Push(3.5f, 0);
  app->data->channels->channels.erase(app->data->channels->channels.begin());
  engine->RefreshChannels();
  ASSERT_EQ(engine->CycleChannel(), nullptr);
  AddOutput(0, kActual);
  const auto f = Ames();
  ASSERT_EQ(f.size(), 51u);
  EXPECT_EQ(f[0], "0");
  EXPECT_EQ(f[1], "1E10");
}

TEST_F(PumaStatistics, AtMostFiftyOutputsAreReported) {
  auto value = AddChannel("value", 6, true);
  value->Push(2, 0);
  for (int i = 0; i < 55; ++i) AddOutput(1, kActual);
  const auto f = Ames();
  EXPECT_EQ(f.size(), 51u);
}

}  // namespace
}  // namespace benchor
