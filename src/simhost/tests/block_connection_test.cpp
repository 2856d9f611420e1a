/*
 * Checks how block connections cut a channel's samples into blocks. It covers free-run blocks with
 * percent overlap, pumping from the next sample or from zero, refused settings, and triggered
 * blocks with pre- and post-trigger spans and re-arming. It also covers equal spans across
 * connections, data loss when reading falls behind the ring, and a restarted run. The Count
 * channel of RampSetup holds each sample's index, so a block's first value is its start sample.
 */
#include <gtest/gtest.h>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "test_support.hpp"

namespace simhost {
namespace {

using testing::ChannelNamed;
using testing::EventRecorder;
using testing::MakeApp;
using testing::RampSetup;

// pump is the block length and overlap a percentage; hop is the spacing of block starts each case
// expects.
struct FreeRunCase {
  std::int32_t pump;
  std::int32_t overlap;
  std::int32_t hop;
};

class FreeRunOverlap : public ::testing::TestWithParam<FreeRunCase> {};

TEST_P(FreeRunOverlap, ConsecutiveBlocksShareTheOverlapExactly) {
  const FreeRunCase c = GetParam();
  auto app = MakeApp(RampSetup());
  auto connection = ChannelNamed(*app, "Count")->CreateConnection();
  connection->SetBlockMode(host::kBlockModeFreeRun);
  connection->SetPumpCount(c.pump);
  connection->SetOverlap(c.overlap);
  app->SetRunMode(host::kRunModeModalyx);
  connection->StartPumpFromZero();
  const std::int64_t produced = 5000;
  app->AdvanceSamples(produced);

  // Blocks whose last sample lies within the 5000 produced: for pump 1024 and hop 349, (5000 −
  // 1024) / 349 is 11 by integer division, plus 1 gives 12, the last covering samples 3839..4862.
  const std::int32_t expected = static_cast<std::int32_t>((produced - c.pump) / c.hop + 1);
  ASSERT_EQ(connection->BlocksAvailable(), expected);
  EXPECT_EQ(connection->BlockSize(), c.pump);
  std::vector<float> block;
  for (std::int32_t b = 0; b < expected; ++b) {
    connection->GetBlocks(1, block);
    ASSERT_EQ(block.size(), static_cast<std::size_t>(c.pump));
    // Block b must start at sample b·hop and end pump − 1 samples later.
    EXPECT_EQ(block.front(), static_cast<float>(b * c.hop)) << "block " << b;
    EXPECT_EQ(block.back(), static_cast<float>(b * c.hop + c.pump - 1)) << "block " << b;
  }
  EXPECT_EQ(connection->BlocksAvailable(), 0);
}

// Each hop is pump × (100 − overlap) / 100 rounded up: 1024 × 34 / 100 = 348.16 gives 349, and
// overlap 99 on 100 samples leaves a hop of 1.
INSTANTIATE_TEST_SUITE_P(Cases, FreeRunOverlap,
                         ::testing::Values(FreeRunCase{1000, 0, 1000}, FreeRunCase{1000, 50, 500},
                                           FreeRunCase{1024, 66, 349}, FreeRunCase{2048, 75, 512},
                                           FreeRunCase{100, 99, 1}));

TEST(FreeRun, StartPumpBeginsWithTheNextSampleAndGetBlocksConcatenates) {
  auto app = MakeApp(RampSetup());
  auto connection = ChannelNamed(*app, "Count")->CreateConnection();
  connection->SetPumpCount(100);
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(1234);
  // StartPump begins at the next sample, 1234; the 250 samples that follow make two full blocks,
  // and the last 50 wait.
  connection->StartPump();
  EXPECT_EQ(connection->BlocksAvailable(), 0);
  app->AdvanceSamples(250);
  ASSERT_EQ(connection->BlocksAvailable(), 2);
  std::vector<float> blocks;
  // Asking for more blocks than are available throws rather than returning fewer.
  EXPECT_THROW(connection->GetBlocks(3, blocks), host::HostError);
  connection->GetBlocks(2, blocks);
  ASSERT_EQ(blocks.size(), 200u);
  for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i], 1234.0f + i);
}

TEST(FreeRun, BadSettingsAreRefused) {
  auto app = MakeApp(RampSetup());
  auto connection = ChannelNamed(*app, "Count")->CreateConnection();
  // Overlap must lie in 0..99, a pump count of 0 or 1 << 30 is refused, mode 3 is unknown, and
  // reading with no block available throws.
  EXPECT_THROW(connection->SetOverlap(100), host::HostError);
  EXPECT_THROW(connection->SetOverlap(-1), host::HostError);
  EXPECT_THROW(connection->SetPumpCount(0), host::HostError);
  EXPECT_THROW(connection->SetPumpCount(1 << 30), host::HostError);
  EXPECT_THROW(connection->SetBlockMode(3), host::HostError);
  std::vector<float> blocks;
  EXPECT_THROW(connection->GetBlocks(1, blocks), host::HostError);
}

// The saw channel rises through 100.5 at sample k·300 + 101; pre 20 ms, post 130 ms at 1 kHz
// make blocks of 150 samples starting 20 samples before each trigger.
TEST(Triggered, BlocksStartAtThePretriggerAndReArmAfterTheBlock) {
  auto app = MakeApp(RampSetup(1000, 300));
  app->SetRunMode(host::kRunModeModalyx);
  app->SetTrigger(-20, 130, ChannelNamed(*app, "Saw"), 100.5f);
  auto connection = ChannelNamed(*app, "Count")->CreateConnection();
  connection->SetBlockMode(host::kBlockModeTriggered);
  connection->StartPumpFromZero();
  app->AdvanceSamples(1000);
  // 150 = 20 pre + 130 post samples; each block ends 130 samples after its trigger, well before
  // the next crossing 300 later, so every crossing triggers.
  EXPECT_EQ(connection->BlockSize(), 150);
  ASSERT_EQ(connection->BlocksAvailable(), 3);  // triggers 101, 401, 701; 1001 not yet
  std::vector<float> block;
  for (std::int32_t k = 0; k < 3; ++k) {
    connection->GetBlocks(1, block);
    ASSERT_EQ(block.size(), 150u);
    EXPECT_EQ(block.front(), static_cast<float>(300 * k + 101 - 20));
    // Element 20 is the trigger sample, the first above 100.5.
    EXPECT_EQ(block[20], static_cast<float>(300 * k + 101));
  }
}

TEST(Triggered, TriggersInsideARunningBlockAreIgnored) {
  // Saw period 100 crosses every 100 samples, a block lasts 250: every third crossing wins
  // only after the block is complete (re-arm at trigger − pre + total).
  auto app = MakeApp(RampSetup(1000, 100));
  app->SetRunMode(host::kRunModeModalyx);
  app->SetTrigger(-10, 240, ChannelNamed(*app, "Saw"), 50.0f);
  auto connection = ChannelNamed(*app, "Count")->CreateConnection();
  connection->SetBlockMode(host::kBlockModeTriggered);
  connection->StartPumpFromZero();
  app->AdvanceSamples(2000);
  std::vector<float> block;
  std::vector<float> starts;
  while (connection->BlocksAvailable() > 0) {
    connection->GetBlocks(1, block);
    // block[10] is the trigger sample, after the 10 pretrigger samples.
    starts.push_back(block[10]);
  }
  // Triggers at 50; re-armed at 50 − 10 + 250 = 290 → 350; → 590 → 650; …
  EXPECT_EQ(starts, (std::vector<float>{50, 350, 650, 950, 1250, 1550}));
}

TEST(Blocks, AllConnectionsDeliverTheSameSpanForEachIndex) {
  for (std::int32_t mode : {host::kBlockModeFreeRun, host::kBlockModeTriggered}) {
    auto app = MakeApp(RampSetup(1000, 300));
    app->SetRunMode(host::kRunModeModalyx);
    app->SetTrigger(-50, 150, ChannelNamed(*app, "Saw"), 10.0f);
    auto a = ChannelNamed(*app, "Count")->CreateConnection();
    auto b = ChannelNamed(*app, "Offset")->CreateConnection();
    for (auto& c : {a, b}) {
      c->SetBlockMode(mode);
      c->SetPumpCount(200);
      c->SetOverlap(25);
    }
    // Both connections have identical settings and start after the same 300 samples, so their
    // block boundaries coincide.
    app->AdvanceSamples(300);
    a->StartPump();
    b->StartPump();
    app->AdvanceSamples(3000);
    ASSERT_EQ(a->BlocksAvailable(), b->BlocksAvailable());
    ASSERT_GT(a->BlocksAvailable(), 3);
    std::vector<float> x, y;
    while (a->BlocksAvailable() > 0) {
      a->GetBlocks(1, x);
      b->GetBlocks(1, y);
      ASSERT_EQ(x.size(), y.size());
      // Offset holds Count + 1e6; every value stays below 2^24, where floats hold integers
      // exactly, so exact equality holds.
      for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], x[i] + 1e6f) << "mode " << mode;
    }
  }
}

TEST(Blocks, FallingBehindTheBufferRaisesDataLostAndResumesWithNewData) {
  auto app = MakeApp(RampSetup(1000), 1.0);  // rings of 4096 samples
  auto events = std::make_shared<EventRecorder>();
  app->Advise(events);
  app->SetRunMode(host::kRunModeModalyx);
  auto connection = ChannelNamed(*app, "Count")->CreateConnection();
  connection->SetPumpCount(1000);
  connection->StartPumpFromZero();
  // Four 1000-sample blocks now wait unread, and sample 0 is still in the ring of 4096.
  app->AdvanceSamples(4000);
  EXPECT_EQ(events->CountOf(host::kEventDataLost), 0);
  EXPECT_EQ(events->CountOf(host::kEventNewData), 40);  // one per 100 ms chunk
  app->AdvanceSamples(100);                             // sample 0 is overwritten by this chunk
  EXPECT_EQ(events->CountOf(host::kEventDataLost), 1);
  app->AdvanceSamples(1000);
  // The four unread blocks are dropped; pumping resumes at 4100, so samples 4100..5099 form the
  // only block.
  ASSERT_EQ(connection->BlocksAvailable(), 1);
  std::vector<float> block;
  connection->GetBlocks(1, block);
  EXPECT_EQ(block.front(), 4100.0f);  // resumes after the chunk that lost data
  EXPECT_EQ(events->CountOf(host::kEventDataLost), 1);
}

TEST(Blocks, ARestartedRunPumpsFromItsFirstSample) {
  auto app = MakeApp(RampSetup());
  auto connection = ChannelNamed(*app, "Count")->CreateConnection();
  connection->SetPumpCount(100);
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(500);
  connection->StartPump();
  // Setting the run mode again restarts the run, and the started pump moves to the new run's
  // sample 0 rather than continuing from 500.
  app->SetRunMode(host::kRunModeModalyx);
  app->AdvanceSamples(100);
  std::vector<float> block;
  connection->GetBlocks(1, block);
  EXPECT_EQ(block.front(), 0.0f);
}

}  // namespace
}  // namespace simhost
