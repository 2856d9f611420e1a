/*
 * FakeData finds channels by a linear scan of its public channels vector and returns the first
 * whose key matches, or null when none does. Every other IData member returns a fixed value or an
 * empty result, or throws HostError for accessors the tests must not reach. Tests fill channels
 * directly before handing the object to the code under test.
 */
#pragma once
// Small host fakes for the engine tests: a block connection fed with prepared blocks and a
// data object that finds channels by key.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/data.hpp"
#include "host/host_error.hpp"
#include "host/testing/fake_block_connection.hpp"
#include "host/testing/fake_channel.hpp"

namespace engine::testing {

// The shared block-connection and channel fakes of the host library.
using host::testing::FakeBlockConnection;
using host::testing::FakeSignal;

class FakeData : public host::IData {
 public:
  // Scanned in order, so when two channels share a key the earlier one is returned.
  std::vector<std::shared_ptr<host::IChannel>> channels;

  std::shared_ptr<host::IChannel> FindChannel(const host::ChannelKey& key) const override {
    for (const auto& c : channels) {
      if (c->Key() == key) return c;
    }
    return nullptr;
  }

  // A fixed sample rate of 1000 that does not depend on any channel.
  double SampleRate() const override { return 1000; }
  // The three list accessors always throw through Unused.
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
  // Throws HostError, so a test that reaches channel groups fails loudly.
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroups(std::int32_t) override {
    throw host::HostError("not used");
  }
  void RebuildChannels() override {}
  void ChannelsChanged() override {}
  void BeginUpdate() override {}
  void EndUpdate() override {}
  host::StoredRange StoredRangeA() const override { return {}; }
  host::StoredRange StoredRangeB() const override { return {}; }
  // Reports acquiring and not frozen.
  bool Acquiring() const override { return true; }
  bool Frozen() const override { return false; }
  // The block size is always 0; blocks come only from the fake connections.
  std::int32_t BlockSize() const override { return 0; }
  host::BlockPosition CurrentPosition() const override { return {}; }
  host::BlockPosition DisplayPosition() const override { return {}; }
  host::BlockPosition FirstPosition() const override { return {}; }
  host::BlockPosition LastPosition() const override { return {}; }

 private:
  // Has a return type only so it can stand in return statements; it always throws.
  static std::shared_ptr<host::IChannelList> Unused() { throw host::HostError("not used"); }
};

}  // namespace engine::testing
