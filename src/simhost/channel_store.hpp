// The channels of the host (input channels from the setup and plugin channels), with a
// revision counter that moves on every change of the channel set or a channel property.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/channel.hpp"
#include "simhost/channel.hpp"

namespace simhost {

class Acquisition;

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

  std::shared_ptr<Channel> AddPluginChannel(std::int32_t kind, bool async, std::int32_t position);
  void RemovePluginChannel(const std::shared_ptr<host::IChannel>& channel);

  std::uint64_t Revision() const { return *revision_; }
  void Touch() { ++*revision_; }

 private:
  std::shared_ptr<Channel> Make(const ChannelProperties& properties);

  std::weak_ptr<Acquisition> acquisition_;
  std::shared_ptr<std::uint64_t> revision_ = std::make_shared<std::uint64_t>(0);
  std::vector<std::shared_ptr<Channel>> inputs_;
  std::vector<std::shared_ptr<Channel>> plugins_;
  std::int32_t nextPluginSerial_ = 0;
};

}  // namespace simhost
