/*
 * Keeps the host's channels in two ordered lists, input channels from the setup and channels
 * created by plugins, and builds every channel through Make so that its change callback bumps the
 * store's shared revision counter. SetInputs replaces the input list while reusing objects whose
 * key survives. AddPluginChannel derives a key from the owning plugin's class id and a per-owner
 * serial, sizes the ring by kind and appends the channel; removal is by object identity. All,
 * Used, Find and ByName search inputs before plugin channels, so on a duplicate name or key the
 * input wins. Each change to the lists ends with Touch.
 */
#include "simhost/channel_store.hpp"

#include <algorithm>

#include "host/data.hpp"
#include "host/host_error.hpp"
#include "simhost/acquisition.hpp"
#include "simhost/setup.hpp"
#include "simhost/source_definition.hpp"

namespace simhost {

std::shared_ptr<host::IChannel> ChannelList::Item(std::int32_t index) const {
  // The message names the valid span, e.g. index 5 with 3 channels reports 0..2; an empty list
  // reports 0..-1.
  if (index < 0 || index >= Count()) {
    throw host::HostError("Channel index " + std::to_string(index) + " out of range 0.." +
                          std::to_string(Count() - 1));
  }
  return channels_[static_cast<std::size_t>(index)];
}

std::shared_ptr<Channel> ChannelStore::Make(const ChannelProperties& properties) {
  // The callback holds only a weak pointer, so a channel outliving the store does not keep the
  // counter alive and stops counting once it is gone.
  std::weak_ptr<std::uint64_t> revision = revision_;
  return std::make_shared<Channel>(properties, acquisition_, [revision] {
    if (auto r = revision.lock()) ++*r;
  });
}

bool IsCycleSource(const std::string& source) {
  // A source that fails to parse is treated as not a cycle source instead of failing the whole
  // setup.
  try {
    return ParseSourceSpec(source).kind == SourceKind::kCycle;
  } catch (const std::exception&) {
    return false;
  }
}

void ChannelStore::SetInputs(const std::vector<ChannelProperties>& inputs) {
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Every key must be assigned and unique; the pairwise check runs before anything changes, so a
    // bad list leaves the store untouched.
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
  // p is a copy, so async can be derived from the source without changing the caller's list.
  for (ChannelProperties p : inputs) {
    p.async = IsCycleSource(p.source);
    auto it = std::find_if(inputs_.begin(), inputs_.end(),
                           [&](const auto& c) { return c->Key() == p.key; });
    if (it != inputs_.end()) {
      (*it)->SetProperties(p);
      made.push_back(*it);
    } else {
      made.push_back(Make(p));
    }
  }
  // Channels whose key is absent from the new list are dropped here, and the new order follows the
  // input list.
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

host::ChannelKey PluginChannelKey(const host::Guid& classId, std::int32_t serial) {
  std::uint8_t bytes[16];
  // The class id is laid out as 16 bytes: the three integer fields least significant byte first,
  // then data4 in order.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(classId.data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = static_cast<std::uint8_t>(classId.data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = static_cast<std::uint8_t>(classId.data3 >> (8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = classId.data4[static_cast<std::size_t>(i)];
  std::uint16_t digest = 0;
  // The digest XORs the eight little-endian 16-bit words of those bytes into one word.
  for (int i = 0; i < 16; i += 2)
    digest ^= static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8);
  host::ChannelKey key;
  // Word 0 marks the plugin group, word 1 holds the digest and word 2 the serial; bytes from index
  // 8 on take the first 14 class-id bytes.
  key.SetWord(0, host::kPluginChannelGroup);
  key.SetWord(1, static_cast<std::int16_t>(digest));
  key.SetWord(2, static_cast<std::int16_t>(serial));
  key.SetWord(3, 0x4853);  // "SH"
  for (int i = 0; i < 14; ++i) key.bytes[static_cast<std::size_t>(8 + i)] = bytes[i];
  return key;
}

std::shared_ptr<Channel> ChannelStore::AddPluginChannel(std::int32_t kind, bool async,
                                                        std::int32_t ringLength,
                                                        const ChannelOwner& owner) {
  // Valid ring lengths are -1 for the default or 1..kMaxPluginRing; 0 and other negatives throw.
  if (ringLength == 0 || ringLength < -1 || ringLength > kMaxPluginRing) {
    throw host::HostError("Plugin channel ring length must be -1 (default) or 1 .. " +
                          std::to_string(kMaxPluginRing) + ", not " + std::to_string(ringLength));
  }
  if (kind != kTypePluginValue && kind != kTypeSingleValue) {
    throw host::HostError("Plugin channel kind " + std::to_string(kind) +
                          " is not offered (5 value channel, 6 single value)");
  }
  std::int32_t serial = 0;
  // Finds this owner's lowest free serial by rescanning after each hit, e.g. with 0 and 1 taken,
  // three passes end at 2.
  for (bool taken = true; taken;) {
    taken = false;
    for (const auto& c : plugins_) {
      if (c->OwnerId() == owner.id && c->Serial() == serial) {
        taken = true;
        ++serial;
        break;
      }
    }
  }
  // Serials must fit the signed 16-bit key word, so 0..32767 are allowed.
  if (serial > 0x7FFF) throw host::HostError("A plugin may hold at most 32768 channels");
  ChannelProperties p;
  p.key = PluginChannelKey(owner.classId, serial);
  // The name counts all plugin channels, so it can repeat after a removal, and ByName then returns
  // the first match.
  p.name = "Plugin " + std::to_string(plugins_.size() + 1);
  p.typeCode = kind;
  p.async = async;
  p.source = "none";
  auto channel = Make(p);
  channel->SetOwner(owner.id, serial);
  auto acquisition = acquisition_.lock();
  // Single-value channels get a one-slot ring; asynchronous ones get the requested or the default
  // length.
  if (kind == kTypeSingleValue) {
    channel->Restart(1);
  } else if (async) {
    channel->Restart(ringLength < 0 ? kDefaultAsyncRing : ringLength);
  } else {
    // Synchronous values line up with the run: the ring starts at the run's position.
    const std::int32_t capacity = acquisition && acquisition->Capacity() > 0
                                      ? acquisition->Capacity()
                                      : (ringLength < 0 ? kDefaultAsyncRing : ringLength);
    // Starting the ring at the run's current position makes its absolute sample numbers match the
    // inputs' from the moment of creation.
    channel->History().RestartAt(capacity, acquisition ? acquisition->Position() : 0);
  }
  plugins_.push_back(channel);
  Touch();
  return channel;
}

void ChannelStore::RemovePluginChannel(const std::shared_ptr<host::IChannel>& channel,
                                       std::int32_t owner) {
  auto it = std::find_if(plugins_.begin(), plugins_.end(), [&](const auto& c) {
    // Matching is by object identity, and a negative owner lets the host remove any plugin
    // channel.
    return c.get() == channel.get() && (owner < 0 || c->OwnerId() == owner);
  });
  if (it == plugins_.end()) {
    throw host::HostError(owner < 0 ? "Not a plugin channel of this host"
                                    : "Not a channel this plugin created");
  }
  plugins_.erase(it);
  Touch();
}

void ChannelStore::RemovePluginChannelsOf(std::int32_t owner) {
  const auto before = plugins_.size();
  // Touch runs only when something was actually removed.
  std::erase_if(plugins_, [&](const auto& c) { return c->OwnerId() == owner; });
  if (plugins_.size() != before) Touch();
}

std::int32_t ChannelStore::PluginChannelCount(std::int32_t owner) const {
  return static_cast<std::int32_t>(std::count_if(
      plugins_.begin(), plugins_.end(), [&](const auto& c) { return c->OwnerId() == owner; }));
}

void CheckHistoryBytes(std::int64_t bytes, const std::string& what) {
  // Larger sizes throw with both figures in whole megabytes, the need rounded up, e.g. 1,500,000
  // bytes reports 2 MB.
  if (bytes <= kMaxHistoryBytes) return;
  constexpr std::int64_t kMb = 1 << 20;
  throw host::HostError(what + " needs " + std::to_string((bytes + kMb - 1) / kMb) +
                        " MB of sample history; one run may hold at most " +
                        std::to_string(kMaxHistoryBytes / kMb) + " MB");
}

}  // namespace simhost
