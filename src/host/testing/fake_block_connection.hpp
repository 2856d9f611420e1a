// A block connection fed with prepared blocks, and a fake channel that hands it out: for
// tests of the code that pulls blocks from the host. Not used by any product code.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/channel.hpp"
#include "host/host_error.hpp"
#include "host/testing/fake_channel.hpp"

namespace host::testing {

class FakeBlockConnection : public IChannelConnection {
 public:
  std::int32_t mode = 0, overlap = -1, pumpCount = 0;
  int starts = 0, startsFromZero = 0, fetched = 0;
  bool failNextFetch = false;
  std::int32_t reportedBlockSize = 0;  // when set, BlockSize claims this many samples
  std::deque<std::vector<float>> blocks;

  std::int32_t BlockMode() const override { return mode; }
  void SetBlockMode(std::int32_t m) override { mode = m; }
  std::int32_t Overlap() const override { return overlap; }
  void SetOverlap(std::int32_t p) override { overlap = p; }
  std::int32_t PumpCount() const override { return pumpCount; }
  void SetPumpCount(std::int32_t s) override { pumpCount = s; }
  std::int32_t BlockSize() const override {
    if (reportedBlockSize > 0) return reportedBlockSize;
    return blocks.empty() ? pumpCount : static_cast<std::int32_t>(blocks.front().size());
  }
  void StartPump() override { ++starts; }
  void StartPumpFromZero() override { ++startsFromZero; }
  std::int32_t BlocksAvailable() const override { return static_cast<std::int32_t>(blocks.size()); }
  void GetBlocks(std::int32_t count, std::vector<float>& out) override {
    if (failNextFetch) {
      failNextFetch = false;
      throw HostError("block fetch failed");
    }
    if (count != 1 || blocks.empty()) throw HostError("no block");
    out = blocks.front();
    blocks.pop_front();
    ++fetched;
  }
};

// A channel with its own fake block connection.
struct FakeSignal {
  std::shared_ptr<FakeChannel> channel;
  std::shared_ptr<FakeBlockConnection> connection;

  FakeSignal(const std::string& name, std::int16_t keyId)
      : channel(std::make_shared<FakeChannel>(name, keyId)),
        connection(std::make_shared<FakeBlockConnection>()) {
    auto c = connection;
    channel->connectionFactory_ = [c] { return c; };
  }
};

}  // namespace host::testing
