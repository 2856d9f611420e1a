#pragma once
// Small host fakes for the engine tests: a block connection fed with prepared blocks and a
// data object that finds channels by key.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/data.hpp"
#include "host/host_error.hpp"
#include "host/testing/fake_channel.hpp"

namespace engine::testing {

class FakeBlockConnection : public host::IChannelConnection {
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
      throw host::HostError("block fetch failed");
    }
    if (count != 1 || blocks.empty()) throw host::HostError("no block");
    out = blocks.front();
    blocks.pop_front();
    ++fetched;
  }
};

// A channel with its own fake block connection.
struct FakeSignal {
  std::shared_ptr<host::testing::FakeChannel> channel;
  std::shared_ptr<FakeBlockConnection> connection;

  FakeSignal(const std::string& name, std::int16_t keyId)
      : channel(std::make_shared<host::testing::FakeChannel>(name, keyId)),
        connection(std::make_shared<FakeBlockConnection>()) {
    auto c = connection;
    channel->connectionFactory_ = [c] { return c; };
  }
};

class FakeData : public host::IData {
 public:
  std::vector<std::shared_ptr<host::IChannel>> channels;

  std::shared_ptr<host::IChannel> FindChannel(const host::ChannelKey& key) const override {
    for (const auto& c : channels) {
      if (c->Key() == key) return c;
    }
    return nullptr;
  }

  double SampleRate() const override { return 1000; }
  std::shared_ptr<host::IChannelList> Channels() const override { return Unused(); }
  std::shared_ptr<host::IChannelList> UsedChannels() const override { return Unused(); }
  std::shared_ptr<host::IChannelList> InputChannels() const override { return Unused(); }
  std::shared_ptr<host::IChannel> DefaultChannel(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, std::int32_t,
                                                 std::int32_t) override {
    return nullptr;
  }
  std::shared_ptr<host::IChannel> ChannelByName(const std::string&) const override {
    return nullptr;
  }
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroups(std::int32_t) override {
    throw host::HostError("not used");
  }
  void RebuildChannels() override {}
  void ChannelsChanged() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  host::StoredRange StoredRangeA() const override { return {}; }
  host::StoredRange StoredRangeB() const override { return {}; }
  bool Acquiring() const override { return true; }
  bool Frozen() const override { return false; }
  std::int32_t BlockSize() const override { return 0; }
  host::BlockPosition CurrentPosition() const override { return {}; }
  host::BlockPosition DisplayPosition() const override { return {}; }
  host::BlockPosition FirstPosition() const override { return {}; }
  host::BlockPosition LastPosition() const override { return {}; }

 private:
  static std::shared_ptr<host::IChannelList> Unused() { throw host::HostError("not used"); }
};

}  // namespace engine::testing
