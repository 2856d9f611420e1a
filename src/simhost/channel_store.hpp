// The channels of the host (input channels from the setup and plugin channels), with a
// revision counter that moves on every change of the channel set or a channel property.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/channel.hpp"
#include "host/guid.hpp"
#include "simhost/channel.hpp"

namespace simhost {

class Acquisition;

// Who created a plugin channel: the plugin's number in this host (0 = a client without one)
// and its class, from which the channel keys are made.
struct ChannelOwner {
  std::int32_t id = 0;
  host::Guid classId;
};

// Key of the serial-th channel a plugin of class `classId` holds: word 0 the plugin channel
// group, word 1 a 16-bit digest of the class, word 2 the serial, word 3 "SH", words 4-10 the
// first 14 bytes of the class. Equal class and serial give equal keys in every host run.
host::ChannelKey PluginChannelKey(const host::Guid& classId, std::int32_t serial);

// True for a source that makes an input channel asynchronous (one value per cycle).
bool IsCycleSource(const std::string& source);

// Ring length of a plugin channel created with length -1.
inline constexpr std::int32_t kDefaultAsyncRing = 10000;
inline constexpr std::int32_t kMaxPluginRing = 1 << 24;

// The sample history one run (live or replayed) may hold in all: 1 GiB, four times what 256
// channels keep of ten seconds at 51.2 kS/s. A setup or data file that asks for more is refused
// before anything is allocated.
inline constexpr std::int64_t kMaxHistoryBytes = std::int64_t{1} << 30;
// Bytes of a ring of `length` samples: a float per sample, and a time beside it when asynchronous.
inline constexpr std::int64_t RingBytes(bool async, std::int64_t length) {
  return length * (async ? 12 : 4);
}
// HostError naming `what` when `bytes` exceed kMaxHistoryBytes.
void CheckHistoryBytes(std::int64_t bytes, const std::string& what);

// A fixed list of channels handed to clients.
class ChannelList : public host::IChannelList {
 public:
  explicit ChannelList(std::vector<std::shared_ptr<Channel>> channels)
      : channels_(std::move(channels)) {}
  std::int32_t Count() const override { return static_cast<std::int32_t>(channels_.size()); }
  std::shared_ptr<host::IChannel> Item(std::int32_t index) const override;

 private:
  std::vector<std::shared_ptr<Channel>> channels_;
};

class ChannelStore {
 public:
  explicit ChannelStore(std::weak_ptr<Acquisition> acquisition)
      : acquisition_(std::move(acquisition)) {}

  // Replaces the input channels; plugin channels stay. Keys must be unique and assigned.
  void SetInputs(const std::vector<ChannelProperties>& inputs);
  std::vector<ChannelProperties> InputProperties() const;

  const std::vector<std::shared_ptr<Channel>>& Inputs() const { return inputs_; }
  const std::vector<std::shared_ptr<Channel>>& PluginChannels() const { return plugins_; }
  std::vector<std::shared_ptr<Channel>> All() const;
  std::vector<std::shared_ptr<Channel>> Used() const;

  std::shared_ptr<Channel> Find(const host::ChannelKey& key) const;
  std::shared_ptr<Channel> ByName(const std::string& name) const;

  // A channel of `kind` (5 plugin value; 6 a single-value channel), asynchronous or not, with a
  // ring of `ringLength` values (-1: the run's ring for synchronous channels, kDefaultAsyncRing
  // for asynchronous ones). Its serial is the smallest one the owner does not hold, so a
  // plugin that re-creates its channels gets the same keys again.
  std::shared_ptr<Channel> AddPluginChannel(std::int32_t kind, bool async, std::int32_t ringLength,
                                            const ChannelOwner& owner = {});
  // Removes a plugin channel; with an owner id ≥ 0 only one of that owner's.
  void RemovePluginChannel(const std::shared_ptr<host::IChannel>& channel, std::int32_t owner = -1);
  void RemovePluginChannelsOf(std::int32_t owner);
  std::int32_t PluginChannelCount(std::int32_t owner) const;

  std::uint64_t Revision() const { return *revision_; }
  void Touch() { ++*revision_; }

 private:
  std::shared_ptr<Channel> Make(const ChannelProperties& properties);

  std::weak_ptr<Acquisition> acquisition_;
  std::shared_ptr<std::uint64_t> revision_ = std::make_shared<std::uint64_t>(0);
  std::vector<std::shared_ptr<Channel>> inputs_;
  std::vector<std::shared_ptr<Channel>> plugins_;
};

}  // namespace simhost
