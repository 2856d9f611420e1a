// The host's data object: channel lists, lookup, sample rate and positions of the channels
// currently served (live, or the stored ones while a data file is open).
#pragma once

#include <memory>

#include "host/data.hpp"

namespace simhost {

class Engine;
class PluginChannelGroup;

class DataObject : public host::IData {
 public:
  explicit DataObject(Engine& engine);

  double SampleRate() const override;
  std::shared_ptr<host::IChannelList> Channels() const override;
  std::shared_ptr<host::IChannelList> UsedChannels() const override;
  std::shared_ptr<host::IChannelList> InputChannels() const override;
  // Kind 2 (analog input): input channel 2·group + index; null for anything else.
  std::shared_ptr<host::IChannel> DefaultChannel(std::int32_t kind, std::int32_t group,
                                                 std::int32_t index, std::int32_t a, std::int32_t b,
                                                 std::int32_t c) override;
  std::shared_ptr<host::IChannel> FindChannel(const host::ChannelKey& key) const override;
  std::shared_ptr<host::IChannel> ChannelByName(const std::string& name) const override;
  std::shared_ptr<host::IPluginChannelGroup> ChannelGroups(std::int32_t index) override;
  void RebuildChannels() override;
  void ChannelsChanged() override;
  void BeginUpdate() override;
  void EndUpdate() override;
  std::int32_t UpdateDepth() const { return updates_; }

  host::StoredRange StoredRangeA() const override;
  host::StoredRange StoredRangeB() const override;

  bool Acquiring() const override;
  bool Frozen() const override { return false; }
  std::int32_t BlockSize() const override;
  host::BlockPosition CurrentPosition() const override;
  host::BlockPosition DisplayPosition() const override { return CurrentPosition(); }
  host::BlockPosition FirstPosition() const override;
  host::BlockPosition LastPosition() const override { return CurrentPosition(); }

 private:
  host::BlockPosition PositionOf(std::int64_t sample) const;

  Engine& engine_;
  std::shared_ptr<PluginChannelGroup> pluginGroup_;
  std::int32_t updates_ = 0;
};

}  // namespace simhost
