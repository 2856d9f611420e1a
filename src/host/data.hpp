// The host's data object: the channel lists, the sample rate, the acquisition positions
// and the plugin channel group.
//
// Callers: the measurement program (channel grids, engine binding, project file, stored
// data replay), every plugin (its own channels, used channels), the balancing control
// (positions for its draw window).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/channel.hpp"
#include "host/interface.hpp"

namespace host {

// A position in the acquisition: block · IData::BlockSize + offset samples.
struct BlockPosition {
  std::int32_t block = 0;
  std::int32_t offset = 0;
  friend bool operator==(const BlockPosition&, const BlockPosition&) = default;
};

// A stored range of a data file: a pair of sample positions handed back to the replay
// calls unchanged.
struct StoredRange {
  std::int64_t first = 0;
  std::int64_t second = 0;
  friend bool operator==(const StoredRange&, const StoredRange&) = default;
};

// Channel group through which a plugin creates and removes channels of its own.
class IPluginChannelGroup : public IInterface {
 public:
  // kind 5 is a plugin value channel; `async` makes it an asynchronous channel;
  // `ringLength` is the number of values its ring buffer holds (-1: the host's default).
  virtual std::shared_ptr<IChannel> AddChannel(std::int32_t kind, bool async,
                                               std::int32_t ringLength) = 0;
  virtual void RemoveChannel(const std::shared_ptr<IChannel>& channel) = 0;
  virtual std::int32_t Count() const = 0;
};

inline constexpr std::int32_t kPluginChannelGroup = 8;

class IData : public IInterface {
 public:
  virtual double SampleRate() const = 0;
  virtual std::shared_ptr<IChannelList> Channels() const = 0;
  virtual std::shared_ptr<IChannelList> UsedChannels() const = 0;
  virtual std::shared_ptr<IChannelList> InputChannels() const = 0;
  // A default channel of the given kind and index (the project marks the returned ones
  // as used); null when there is none.
  virtual std::shared_ptr<IChannel> DefaultChannel(std::int32_t kind, std::int32_t group,
                                                   std::int32_t index, std::int32_t a,
                                                   std::int32_t b, std::int32_t c) = 0;
  // Null when no channel has this key / name.
  virtual std::shared_ptr<IChannel> FindChannel(const ChannelKey& key) const = 0;
  virtual std::shared_ptr<IChannel> ChannelByName(const std::string& name) const = 0;
  // Group 8 is the plugin channel group; other indexes raise HostError.
  virtual std::shared_ptr<IPluginChannelGroup> ChannelGroups(std::int32_t index) = 0;
  virtual void RebuildChannels() = 0;
  // Tells the host that a client changed the channel set or channel properties.
  virtual void ChannelsChanged() = 0;
  // Brackets several parameter changes so the host applies them at once.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

  // Stored data (a data file is open).
  virtual StoredRange StoredRangeA() const = 0;
  virtual StoredRange StoredRangeB() const = 0;

  virtual bool Acquiring() const = 0;
  virtual bool Frozen() const = 0;
  virtual std::int32_t BlockSize() const = 0;
  virtual BlockPosition CurrentPosition() const = 0;
  virtual BlockPosition DisplayPosition() const = 0;
  virtual BlockPosition FirstPosition() const = 0;
  virtual BlockPosition LastPosition() const = 0;
};

}  // namespace host
