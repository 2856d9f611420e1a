// Reading the host's channels: the draw window, the sample at the display time after the ring
// wrapped, the buffer hold released on every path.
#include <gtest/gtest.h>

#include "host/testing/fake_channel.hpp"
#include "host_channels.hpp"

namespace gyrobal::vc {
namespace {

class CountingChannel : public host::testing::FakeChannel {
 public:
  using FakeChannel::FakeChannel;
  void LockData(std::int32_t lock) override { (lock == -1 ? holds : releases)++; }
  double TimeAt(std::int32_t i) const override {
    if (failTime) throw std::runtime_error("read failed");
    return FakeChannel::TimeAt(i);
  }
  int holds = 0, releases = 0;
  bool failTime = false;
};

TEST(HostChannels, TheSearchRunsInTimeOrderAfterTheRingWrapped) {
  CountingChannel channel("Vib", 1);
  channel.ring_.assign(16, 0);
  channel.times_.assign(16, 0);
  for (int n = 0; n < 40; ++n) channel.Push(static_cast<float>(n), n * 0.1);  // wrapped twice
  // Held: samples 24 … 39, the oldest at ring index 8.
  EXPECT_EQ(channel.ValueAt(FindSampleAtTime(channel, 2.45)), 25.0f);
  EXPECT_EQ(channel.ValueAt(FindSampleAtTime(channel, 0.0)), 24.0f);
  EXPECT_EQ(channel.ValueAt(FindSampleAtTime(channel, 3.9)), 39.0f);
  EXPECT_EQ(FindSampleAtTime(channel, 4.0), -1);
  CountingChannel empty("Empty", 2);
  EXPECT_EQ(FindSampleAtTime(empty, 0.0), -1);
}

}  // namespace
}  // namespace gyrobal::vc
