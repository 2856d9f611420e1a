/*
 * Replays stored samples through an acquisition run of its own. The constructor builds the channel
 * store from the file's channels and sizes the history. Prepare or PrepareTriggered picks the
 * range and restarts, then NextBlock or NextTriggeredBlock call Feed, which moves cursor_ forward.
 * Sampled channels get their stored samples copied. Asynchronous channels get each stored value
 * once the cursor passes its sample position, tracked per channel in nextValue_.
 */
#include "simhost/replay_session.hpp"

#include <algorithm>
#include <cmath>

#include "host/host_error.hpp"
#include "simhost/channel.hpp"
#include "simhost/channel_store.hpp"

namespace simhost {

namespace {

// History length in samples is historySeconds × sampleRate, clamped to 4096 .. 2^24; 10 s at 1000
// Hz gives 10000. Asynchronous channels with a stored ring size count at that size and all others
// at this capacity. The byte total goes to CheckHistoryBytes.
std::int32_t ReplayCapacity(const StoredData& data, double historySeconds) {
  const auto capacity = static_cast<std::int32_t>(
      std::clamp<double>(historySeconds * data.sampleRate, 4096.0, double{1 << 24}));
  std::int64_t bytes = 0;
  for (std::size_t c = 0; c < data.channels.size(); ++c) {
    const std::int32_t ring = c < data.rings.size() ? data.rings[c] : 0;
    bytes += data.channels[c].async && ring > 0 ? RingBytes(true, ring) : RingBytes(false, capacity);
  }
  CheckHistoryBytes(bytes, "Replaying the data file");
  return capacity;
}

}  // namespace

// The initialisers depend on declaration order. data_ is moved in first, so acquisition_ and
// capacity_ must read data_, not the moved-from parameter.
ReplaySession::ReplaySession(StoredData data, double historySeconds)
    : data_(std::move(data)),
      acquisition_(std::make_shared<Acquisition>(data_.sampleRate)),
      store_(std::make_unique<ChannelStore>(acquisition_)),
      capacity_(ReplayCapacity(data_, historySeconds)) {
  store_->SetInputs(data_.channels);
  // The file, not the source, tells which channels are asynchronous (a plugin channel's source
  // does not say).
  for (std::size_t c = 0; c < data_.channels.size(); ++c) {
    const auto& channel = store_->Inputs()[c];
    if (channel->IsAsync() != data_.channels[c].async) {
      ChannelProperties p = channel->Properties();
      p.async = data_.channels[c].async;
      channel->SetProperties(p);
    }
  }
  // The acquisition gets the channels only after their async flags match the file.
  acquisition_->SetChannels(store_->Inputs());
  Restart();
}

// Asynchronous channels with a stored ring size restart with that size instead of capacity_.
// nextValue_ goes back to 0, so every stored value can be fed again.
void ReplaySession::Restart() {
  acquisition_->Restart(capacity_);
  const auto& inputs = store_->Inputs();
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    const std::int32_t ring = c < data_.rings.size() ? data_.rings[c] : 0;
    if (inputs[c]->IsAsync() && ring > 0) inputs[c]->Restart(ring);
  }
  nextValue_.assign(inputs.size(), 0);
}

// Example: rate 1000 Hz, firstSample 500, time 0.7514 s. 751.4 rounds to 751, and minus 500 gives
// stored sample 251. Times outside the file clamp to its first or last sample.
std::int64_t ReplaySession::PositionOf(const StoredValue& value) const {
  const double live = std::round(value.time * data_.sampleRate);
  const double stored = live - static_cast<double>(data_.firstSample);
  return static_cast<std::int64_t>(std::clamp(
      stored, 0.0, static_cast<double>(std::max<std::int64_t>(data_.SampleCount() - 1, 0))));
}

// The replayed range is the intersection of both ranges, clamped to 0 .. SampleCount: a = [0,
// 1000) and b = [200, 800) give [200, 800). Restart runs only after the range check, so a throwing
// call keeps the current session.
void ReplaySession::Select(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2) {
  const std::int64_t first = std::clamp<std::int64_t>(std::max(a1, b1), 0, data_.SampleCount());
  const std::int64_t last = std::clamp<std::int64_t>(std::min(a2, b2), 0, data_.SampleCount());
  if (last < first) throw host::HostError("Replay range is empty");
  Restart();
  first_ = first;
  cursor_ = first;
  end_ = last;
}

void ReplaySession::Prepare(std::int64_t b1, std::int64_t b2, std::int64_t a1, std::int64_t a2,
                            std::int32_t blockLength) {
  // Checked before Select, so a bad length changes nothing. With capacity_ 10000 the allowed
  // lengths are 1 .. 5000.
  if (blockLength <= 0 || blockLength > capacity_ / 2) {
    throw host::HostError("Replay block length must be 1 .. " + std::to_string(capacity_ / 2));
  }
  Select(b1, b2, a1, a2);
  blockLength_ = blockLength;
}

void ReplaySession::Feed(std::int32_t count) {
  const auto& inputs = store_->Inputs();
  const std::int64_t end = cursor_ + count;
  // Replay times count from the replay run's sample 0, as those of the sampled channels do.
  const double shift = static_cast<double>(data_.firstSample + first_) / data_.sampleRate;
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    if (!data_.channels[c].async) {
      inputs[c]->History().Append(data_.samples[c].data() + cursor_, count);
      continue;
    }
    // Values go in file order, each once playback has passed its sample; those before the
    // replayed range are skipped.
    const auto& values = data_.values[c];
    std::size_t& next = nextValue_[c];
    // Stops at the first value at or beyond this chunk's end, so values are consumed strictly in
    // file order. A value whose position is earlier than one stored before it waits until that one
    // is due.
    for (; next < values.size(); ++next) {
      const std::int64_t at = PositionOf(values[next]);
      if (at >= end) break;
      // Values before first_ still advance next, so each is skipped once and never fed.
      if (at >= first_) inputs[c]->AddAsyncValue(values[next].value, values[next].time - shift);
    }
  }
  cursor_ = end;
  acquisition_->ChunkDone(count);
}

bool ReplaySession::NextBlock() {
  // blockLength_ 0 also marks triggered mode, so NextBlock after PrepareTriggered throws.
  if (blockLength_ <= 0) throw host::HostError("Replay is not prepared");
  // The last block may be shorter: with 300 samples left and block length 1024, 300 are fed and
  // the next call returns false.
  const auto count =
      static_cast<std::int32_t>(std::min<std::int64_t>(blockLength_, end_ - cursor_));
  if (count <= 0) return false;
  Feed(count);
  return true;
}

void ReplaySession::PrepareTriggered(std::int64_t b1, std::int64_t b2, std::int64_t a1,
                                     std::int64_t a2) {
  Select(b1, b2, a1, a2);
  blockLength_ = 0;
}

// A triggered block ends at trigger - preSamples + total and is complete once the run position
// reaches that end. Trigger 5000 with pre 200 and total 1000 completes at 5800.
std::size_t ReplaySession::CompleteTriggers() const {
  const TriggerDetector& t = acquisition_->Trigger();
  const std::int64_t position = acquisition_->Position();
  std::size_t n = 0;
  for (std::int64_t trigger : t.Triggers()) {
    if (trigger - t.Window().preSamples + t.Window().total <= position) ++n;
  }
  return n;
}

bool ReplaySession::NextTriggeredBlock() {
  const TriggerDetector& t = acquisition_->Trigger();
  if (!t.Active() || !acquisition_->HasTriggerChannel()) {
    throw host::HostError("Triggered replay needs a trigger on a stored channel (SetTrigger)");
  }
  const std::size_t before = CompleteTriggers();
  // The step is the block length, capped at a quarter of the history and at least 1.
  const std::int32_t step = std::max(1, std::min(t.Window().total, capacity_ / 4));
  while (cursor_ < end_) {
    // Feed up to the end of a pending block when one is known, else one step.
    std::int64_t target = cursor_ + step;
    // Triggers are re-read on each pass, so ones found while feeding are picked up. The first
    // block still pending caps the target, so feeding stops exactly at that block's end.
    for (std::int64_t trigger : t.Triggers()) {
      const std::int64_t blockEnd = trigger - t.Window().preSamples + t.Window().total;
      if (blockEnd > acquisition_->Position()) {
        target = std::min(target, blockEnd);
        break;
      }
    }
    Feed(static_cast<std::int32_t>(std::min(target, end_) - cursor_));
    // Returns as soon as one more block has completed; false means the range ran out first.
    if (CompleteTriggers() > before) return true;
  }
  return false;
}

}  // namespace simhost
