/*
 * Implements the small objects a plugin reaches through the application object as thin views over
 * the shared Engine. Acquisition state, live time and the clock-source question are forwarded to
 * the engine. Plugin channel requests go to the engine's live channel store, and replay calls go
 * to its replay object. Trigger settings are a plain tree held here: TriggerSettings owns a start
 * and a stop TriggerEvent, each event owns two TriggerConditionLists, and each list owns its
 * conditions; only TriggerCondition::Channels looks back into the engine. Every indexed accessor
 * checks its range and throws HostError rather than touching memory outside its fixed array or
 * vector.
 */
#include "simhost/app_objects.hpp"

#include "host/host_error.hpp"
#include "simhost/engine.hpp"

namespace simhost {

bool AcquisitionInfo::IsStoring() const { return engine_.IsStoring(); }
std::int32_t AcquisitionInfo::State() const { return engine_.State(); }
void AcquisitionInfo::AddEvent(std::int32_t code, const std::string& text) {
  // Events are recorded in arrival order; nothing here limits or deduplicates them, and Events()
  // exposes the whole list.
  events_.emplace_back(code, text);
}
double AcquisitionInfo::CurrentTime() const {
  // Time is the live run's sample position divided by the sample rate, e.g. position 48000 at a
  // rate of 16000 gives 3.0 seconds.
  return static_cast<double>(engine_.LiveRun().Position()) / engine_.SampleRate();
}

// Reports only the engine's host clock setting; a master clock offered through SetMasterClock does
// not change this answer.
bool ClockSettings::OtherMasterClockConfigured() const { return engine_.HostClock(); }

std::int32_t TriggerCondition::Setting(std::int32_t index) const {
  // Only two settings exist, index 0 and 1; anything else throws before the array is touched.
  if (index < 0 || index > 1)
    throw host::HostError("Trigger condition setting index must be 0 or 1");
  return settings_[static_cast<std::size_t>(index)];
}

void TriggerCondition::SetSetting(std::int32_t index, std::int32_t value) {
  if (index < 0 || index > 1)
    throw host::HostError("Trigger condition setting index must be 0 or 1");
  settings_[static_cast<std::size_t>(index)] = value;
}

std::shared_ptr<host::IChannelList> TriggerCondition::Channels() const {
  std::vector<std::shared_ptr<Channel>> channels;
  // The stored channel is looked up again by its key in the active store, so a channel that is not
  // a simhost Channel, or whose key is gone from the store, yields an empty list rather than a
  // stale object.
  if (auto c = std::dynamic_pointer_cast<Channel>(channel_)) {
    if (auto found = engine_.ActiveStore().Find(c->Key())) channels.push_back(found);
  }
  return std::make_shared<ChannelList>(std::move(channels));
}

std::shared_ptr<host::ITriggerCondition> TriggerConditionList::Item(std::int32_t index) const {
  if (index < 0 || index >= Count()) throw host::HostError("Trigger condition index out of range");
  return items_[static_cast<std::size_t>(index)];
}

std::shared_ptr<host::ITriggerCondition> TriggerConditionList::Add() {
  // Each new condition gets the engine so its Channels lookup works; Add returns the same object
  // that Item later returns for that index.
  items_.push_back(std::make_shared<TriggerCondition>(engine_));
  return items_.back();
}

void TriggerConditionList::Delete(std::int32_t index) {
  if (index < 0 || index >= Count()) throw host::HostError("Trigger condition index out of range");
  // Erasing shifts later conditions down by one, so a caller's indexes past this one now point one
  // further along.
  items_.erase(items_.begin() + index);
}

// Both condition lists are created up front, so Conditions(0) and Conditions(1) never return null.
TriggerEvent::TriggerEvent(Engine& engine)
    : lists_{std::make_shared<TriggerConditionList>(engine),
             std::make_shared<TriggerConditionList>(engine)} {}

std::shared_ptr<host::ITriggerConditionList> TriggerEvent::Conditions(std::int32_t list) const {
  if (list < 0 || list > 1) throw host::HostError("Trigger condition list must be 0 or 1");
  return lists_[static_cast<std::size_t>(list)];
}

// Start and stop events exist from construction, so StartTrigger and StopTrigger never return
// null.
TriggerSettings::TriggerSettings(Engine& engine)
    : start_(std::make_shared<TriggerEvent>(engine)),
      stop_(std::make_shared<TriggerEvent>(engine)) {}

bool TriggerSettings::Setting(std::int32_t index) const {
  if (index < 0 || index > 3) throw host::HostError("Trigger setting index must be 0 .. 3");
  return flags_[static_cast<std::size_t>(index)];
}

void TriggerSettings::SetSetting(std::int32_t index, bool value) {
  if (index < 0 || index > 3) throw host::HostError("Trigger setting index must be 0 .. 3");
  flags_[static_cast<std::size_t>(index)] = value;
}

std::shared_ptr<host::IChannel> PluginChannelGroup::AddChannel(std::int32_t kind, bool async,
                                                               std::int32_t ringLength) {
  // The owner is passed whole so the store can derive the channel key from its class id and tag
  // the channel with its id.
  return engine_.LiveStore().AddPluginChannel(kind, async, ringLength, owner_);
}

void PluginChannelGroup::RemoveChannel(const std::shared_ptr<host::IChannel>& channel) {
  // Passing the owner's id makes the store match only channels carrying that id (a negative id
  // matches any plugin channel); no match throws.
  engine_.LiveStore().RemovePluginChannel(channel, owner_.id);
}

std::int32_t PluginChannelGroup::Count() const {
  return engine_.LiveStore().PluginChannelCount(owner_.id);
}

void Replayer::Prepare(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2,
                       std::int32_t blockLength) {
  // Replay is null while no data file is open; both calls check it first and throw instead of
  // dereferencing it.
  if (!engine_.Replay()) throw host::HostError("No data file is open");
  engine_.Replay()->Prepare(b1, b2, a1, a2, blockLength);
}

bool Replayer::NextBlock() {
  if (!engine_.Replay()) throw host::HostError("No data file is open");
  return engine_.Replay()->NextBlock();
}

}  // namespace simhost
