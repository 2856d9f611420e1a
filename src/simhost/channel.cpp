/*
 * Implements a channel as a property record plus a SampleHistory ring, with a callback run after
 * every property change so the owning store can count revisions. Every setter writes props_ and
 * then calls Changed. Ring readers translate ring indexes through the history. Timing comes from
 * the run's sample rate or, for asynchronous and single-value channels, from a time array kept in
 * step with the ring. CreateConnection reaches the acquisition through a weak pointer, so a
 * channel outliving its acquisition throws rather than connecting.
 */
#include "simhost/channel.hpp"

#include "host/host_error.hpp"
#include "simhost/acquisition.hpp"
#include "simhost/block_connection.hpp"

namespace simhost {

Channel::Channel(ChannelProperties properties, std::weak_ptr<Acquisition> acquisition,
                 std::function<void()> changed)
    : props_(std::move(properties)),
      acquisition_(std::move(acquisition)),
      changed_(std::move(changed)) {}

void Channel::SetProperties(const ChannelProperties& properties) {
  props_ = properties;
  Changed();
}

void Channel::Changed() {
  // An empty callback is allowed, so a channel built without one simply skips the revision bump.
  if (changed_) changed_();
}

void Channel::SetName(const std::string& name) {
  props_.name = name;
  Changed();
}
void Channel::SetDescription(const std::string& text) {
  props_.description = text;
  Changed();
}
void Channel::SetUnit(const std::string& unit) {
  props_.unit = unit;
  Changed();
}
void Channel::SetUsed(bool used) {
  props_.used = used;
  Changed();
}
void Channel::SetComment(const std::string& text) {
  props_.comment = text;
  Changed();
}
void Channel::SetNote(const std::string& text) {
  props_.note = text;
  Changed();
}
void Channel::ColorSet(std::int32_t color) {
  props_.color = color;
  Changed();
}

void Channel::SetRange(double minimum, double maximum) {
  // Written as !(min < max) so equal bounds and NaN bounds are both rejected.
  if (!(minimum < maximum)) {
    throw host::HostError("Channel range must have minimum < maximum");
  }
  props_.rangeMin = minimum;
  props_.rangeMax = maximum;
  Changed();
}

void Channel::SetDisplayMin(float value) {
  props_.displayMin = value;
  Changed();
}
void Channel::SetDisplayMax(float value) {
  props_.displayMax = value;
  Changed();
}
void Channel::SetScale(double k) {
  props_.scale = k;
  Changed();
}
void Channel::SetOffset(double n) {
  props_.offset = n;
  Changed();
}

void Channel::SetFlag(std::int32_t index, bool value) {
  // The flag array's own size bounds the index, e.g. 16 flags allow 0..15.
  if (index < 0 || index >= static_cast<std::int32_t>(props_.flags.size())) {
    throw host::HostError("Channel flag index out of range");
  }
  props_.flags[static_cast<std::size_t>(index)] = value;
  Changed();
}

bool Channel::Flag(std::int32_t index) const {
  if (index < 0 || index >= static_cast<std::int32_t>(props_.flags.size())) {
    throw host::HostError("Channel flag index out of range");
  }
  return props_.flags[static_cast<std::size_t>(index)];
}

std::shared_ptr<host::IChannelConnection> Channel::CreateConnection() {
  auto acquisition = acquisition_.lock();
  if (!acquisition) throw host::HostError("Channel '" + props_.name + "' is no longer available");
  // shared_from_this requires the channel to be owned by a shared_ptr already, as
  // ChannelStore::Make does; the acquisition registers the connection before it is returned.
  auto connection = std::make_shared<BlockConnection>(shared_from_this(), acquisition);
  acquisition->Register(connection);
  return connection;
}

void Channel::CheckIndex(std::int32_t index) const {
  // Indexes are ring slots 0..capacity-1, not absolute sample numbers.
  if (index < 0 || index >= history_.Capacity()) {
    throw host::HostError("Buffer index out of range");
  }
}

float Channel::ValueAt(std::int32_t index) const {
  CheckIndex(index);
  return history_.AtRing(index);
}

double Channel::TimeAt(std::int32_t index) const {
  CheckIndex(index);
  // Asynchronous and single-value channels store a time per slot; before any value arrives the
  // array is empty and 0.0 is returned.
  if (props_.async || HasSingleValue())
    return asyncTimes_.empty() ? 0.0 : asyncTimes_[static_cast<std::size_t>(index)];
  auto acquisition = acquisition_.lock();
  const double rate = acquisition ? acquisition->SampleRate() : 1.0;
  // Synchronous time is the slot's absolute sample number over the run's rate; with no acquisition
  // the rate falls back to 1, so the time equals the sample number.
  return static_cast<double>(history_.AbsoluteOfRing(index)) / rate;
}

void Channel::LockData(std::int32_t lock) {
  // -1 takes one more hold and 0 releases one, so holds nest and must be balanced; releasing with
  // none held throws.
  if (lock == -1) {
    ++locks_;
  } else if (lock == 0) {
    if (locks_ == 0) throw host::HostError("Channel data is not locked");
    --locks_;
  } else {
    throw host::HostError("LockData expects -1 (hold) or 0 (release)");
  }
}

float* Channel::BufferPointer() { return history_.WritePointer(); }

void Channel::AdvanceWritePosition(std::int32_t count) { history_.Commit(count); }

host::ReducedRecord Channel::ReducedAt(std::int32_t index) const {
  return history_.ReducedAtRing(index);
}

std::int32_t Channel::ReducedCount() const {
  const std::int64_t n = history_.ReducedEnd();
  // Until the reduced ring wraps, the count is the number written; after that it stays at the
  // capacity.
  return static_cast<std::int32_t>(n < history_.ReducedCapacity() ? n : history_.ReducedCapacity());
}

std::int32_t Channel::ReducedWritePosition() const {
  // The next reduced slot is the total written modulo capacity, e.g. 1300 records in a ring of
  // 1000 write next at slot 300.
  return static_cast<std::int32_t>(history_.ReducedEnd() % history_.ReducedCapacity());
}

double Channel::SingleValue() const {
  if (HasSingleValue()) return single_;
  // For a ring channel the single value is the newest sample, or 0.0 before any was written.
  if (history_.End() == 0) return 0.0;
  return history_.At(history_.End() - 1);
}

void Channel::AddAsyncValue(double value, double time) {
  if (HasSingleValue()) {
    // A single-value channel keeps the newest value (and one ring slot with it).
    single_ = value;
    // Sized on demand so the one time slot exists again after Restart cleared the array.
    if (asyncTimes_.size() != 1) asyncTimes_.assign(1, 0.0);
    asyncTimes_[0] = time;
    const auto v = static_cast<float>(value);
    history_.Append(&v, 1);
    return;
  }
  if (!props_.async) throw host::HostError("Channel '" + props_.name + "' is not asynchronous");
  // The time array is sized to the ring on first use and after a capacity change, and each time
  // goes to the slot the value is about to take, keeping both in step.
  if (asyncTimes_.size() != static_cast<std::size_t>(history_.Capacity())) {
    asyncTimes_.assign(static_cast<std::size_t>(history_.Capacity()), 0.0);
  }
  asyncTimes_[static_cast<std::size_t>(history_.WriteIndex())] = time;
  const auto v = static_cast<float>(value);
  history_.Append(&v, 1);
}

void Channel::Restart(std::int32_t capacity) {
  history_.Restart(capacity);
  // The old times belong to the previous run, so they are dropped together with the samples.
  asyncTimes_.clear();
}

}  // namespace simhost
