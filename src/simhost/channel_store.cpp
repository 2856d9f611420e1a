#include "simhost/channel_store.hpp"

#include <algorithm>

#include "host/data.hpp"
#include "host/host_error.hpp"
#include "simhost/setup.hpp"

namespace simhost {

std::shared_ptr<host::IChannel> ChannelList::Item(std::int32_t index) const {
  if (index < 0 || index >= Count()) {
    throw host::HostError("Channel index " + std::to_string(index) + " out of range 0.." +
                          std::to_string(Count() - 1));
  }
  return channels_[static_cast<std::size_t>(index)];
}

std::shared_ptr<Channel> ChannelStore::Make(const ChannelProperties& properties) {
  std::weak_ptr<std::uint64_t> revision = revision_;
  return std::make_shared<Channel>(properties, acquisition_, [revision] {
    if (auto r = revision.lock()) ++*r;
  });
}

void ChannelStore::SetInputs(const std::vector<ChannelProperties>& inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i].key.IsAssigned())
      throw host::HostError("Channel " + std::to_string(i) + " has no key");
    for (std::size_t j = 0; j < i; ++j) {
      if (inputs[j].key == inputs[i].key) {
        throw host::HostError("Channels " + std::to_string(j) + " and " + std::to_string(i) +
                              " have the same key");
      }
    }
  }
  // A channel whose key stays keeps its object, so clients holding it stay bound.
  std::vector<std::shared_ptr<Channel>> made;
  for (const auto& p : inputs) {
    auto it = std::find_if(inputs_.begin(), inputs_.end(),
                           [&](const auto& c) { return c->Key() == p.key; });
    if (it != inputs_.end()) {
      (*it)->SetProperties(p);
      made.push_back(*it);
    } else {
      made.push_back(Make(p));
    }
  }
  inputs_ = std::move(made);
  Touch();
}

std::vector<ChannelProperties> ChannelStore::InputProperties() const {
  std::vector<ChannelProperties> out;
  for (const auto& c : inputs_) out.push_back(c->Properties());
  return out;
}

std::vector<std::shared_ptr<Channel>> ChannelStore::All() const {
  std::vector<std::shared_ptr<Channel>> all = inputs_;
  all.insert(all.end(), plugins_.begin(), plugins_.end());
  return all;
}

std::vector<std::shared_ptr<Channel>> ChannelStore::Used() const {
  std::vector<std::shared_ptr<Channel>> used;
  for (const auto& c : All()) {
    if (c->Used()) used.push_back(c);
  }
  return used;
}

std::shared_ptr<Channel> ChannelStore::Find(const host::ChannelKey& key) const {
  for (const auto& c : All()) {
    if (c->Key() == key) return c;
  }
  return nullptr;
}

std::shared_ptr<Channel> ChannelStore::ByName(const std::string& name) const {
  for (const auto& c : All()) {
    if (c->Name() == name) return c;
  }
  return nullptr;
}

std::shared_ptr<Channel> ChannelStore::AddPluginChannel(std::int32_t kind, bool async,
                                                        std::int32_t position) {
  if (position < -1 || position > static_cast<std::int32_t>(plugins_.size())) {
    throw host::HostError("Plugin channel position out of range");
  }
  ChannelProperties p;
  p.key = MakeChannelKey(host::kPluginChannelGroup, nextPluginSerial_++);
  p.name = "Plugin " + std::to_string(nextPluginSerial_);
  p.typeCode = kind;
  p.async = async;
  p.source = "none";
  auto channel = Make(p);
  auto at = position < 0 ? plugins_.end() : plugins_.begin() + position;
  plugins_.insert(at, channel);
  Touch();
  return channel;
}

void ChannelStore::RemovePluginChannel(const std::shared_ptr<host::IChannel>& channel) {
  auto it = std::find_if(plugins_.begin(), plugins_.end(),
                         [&](const auto& c) { return c.get() == channel.get(); });
  if (it == plugins_.end()) throw host::HostError("Not a plugin channel of this host");
  plugins_.erase(it);
  Touch();
}

}  // namespace simhost
