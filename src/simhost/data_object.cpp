/*
 * Serves the host::IData view by forwarding each query to the engine's active store and run. While
 * a data file is open these are the replay session's; otherwise they are the live ones. Channel
 * lists are built anew on every call. Sample positions are split into block and offset by the
 * engine's chunk size. The update depth counts nested BeginUpdate/EndUpdate pairs, so only the
 * outermost EndUpdate touches the store.
 */
#include "simhost/data_object.hpp"

#include "host/host_error.hpp"
#include "simhost/app_objects.hpp"
#include "simhost/engine.hpp"

namespace simhost {

DataObject::DataObject(Engine& engine)
    : engine_(engine), pluginGroup_(std::make_shared<PluginChannelGroup>(engine)) {}

double DataObject::SampleRate() const { return engine_.ActiveSampleRate(); }

std::shared_ptr<host::IChannelList> DataObject::Channels() const {
  return std::make_shared<ChannelList>(engine_.ActiveStore().All());
}

std::shared_ptr<host::IChannelList> DataObject::UsedChannels() const {
  return std::make_shared<ChannelList>(engine_.ActiveStore().Used());
}

std::shared_ptr<host::IChannelList> DataObject::InputChannels() const {
  return std::make_shared<ChannelList>(engine_.ActiveStore().Inputs());
}

std::shared_ptr<host::IChannel> DataObject::DefaultChannel(std::int32_t kind, std::int32_t group,
                                                           std::int32_t index, std::int32_t,
                                                           std::int32_t, std::int32_t) {
  const auto& inputs = engine_.ActiveStore().Inputs();
  // Two inputs per group, so group 1, index 1 gives input 3. It is computed in 64 bits, so a large
  // group cannot overflow before the size check.
  const std::int64_t position = 2 * static_cast<std::int64_t>(group) + index;
  if (kind != 2 || group < 0 || index < 0 || index > 1 ||
      position >= static_cast<std::int64_t>(inputs.size())) {
    return nullptr;
  }
  return inputs[static_cast<std::size_t>(position)];
}

std::shared_ptr<host::IChannel> DataObject::FindChannel(const host::ChannelKey& key) const {
  return engine_.ActiveStore().Find(key);
}

std::shared_ptr<host::IChannel> DataObject::ChannelByName(const std::string& name) const {
  return engine_.ActiveStore().ByName(name);
}

std::shared_ptr<host::IPluginChannelGroup> DataObject::ChannelGroups(std::int32_t index) {
  if (index != host::kPluginChannelGroup) {
    throw host::HostError("Channel group " + std::to_string(index) + " is not available");
  }
  return pluginGroup_;
}

void DataObject::RebuildChannels() { engine_.ActiveStore().Touch(); }

void DataObject::ChannelsChanged() { engine_.ActiveStore().Touch(); }

void DataObject::BeginUpdate() { ++updates_; }

void DataObject::EndUpdate() {
  if (updates_ == 0) throw host::HostError("EndUpdate without BeginUpdate");
  // Only the outermost EndUpdate touches the store. An unmatched call throws before the depth
  // could go below zero.
  if (--updates_ == 0) engine_.ActiveStore().Touch();
}

host::StoredRange DataObject::StoredRangeA() const {
  return engine_.Replay() ? engine_.Replay()->RangeA() : host::StoredRange{};
}

host::StoredRange DataObject::StoredRangeB() const {
  return engine_.Replay() ? engine_.Replay()->RangeB() : host::StoredRange{};
}

// An open data file makes this false even when the live state is not stopped.
bool DataObject::Acquiring() const { return engine_.State() != kStateStopped && !engine_.Replay(); }

std::int32_t DataObject::BlockSize() const { return engine_.ChunkSamples(); }

host::BlockPosition DataObject::PositionOf(std::int64_t sample) const {
  // The live chunk size is used, also during replay; ChunkSamples keeps it at least 1. For
  // example, a block of 100 and sample 250 give block 2, offset 50.
  const std::int64_t block = BlockSize();
  return {static_cast<std::int32_t>(sample / block), static_cast<std::int32_t>(sample % block)};
}

host::BlockPosition DataObject::CurrentPosition() const {
  return PositionOf(engine_.ActiveRun().Position());
}

host::BlockPosition DataObject::FirstPosition() const {
  const auto& inputs = engine_.ActiveStore().Inputs();
  // The first position is the oldest sample still held in the first input's ring. With no inputs
  // it is block 0, offset 0.
  return PositionOf(inputs.empty() ? 0 : inputs.front()->History().Begin());
}

}  // namespace simhost
