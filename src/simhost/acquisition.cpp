/*
 * Keeps one run's sample position, trigger detection and list of block connections in step.
 * SetChannels, Restart and SetTrigger all end in ApplyTrigger, so the detector always matches the
 * current channels, window and run. ChunkDone runs after each chunk: it moves the position, scans
 * for triggers, then lets each live connection catch up.
 */
#include "simhost/acquisition.hpp"

#include <algorithm>
#include <cmath>

#include "host/host_error.hpp"
#include "simhost/block_connection.hpp"
#include "simhost/channel.hpp"

namespace simhost {

void Acquisition::SetChannels(std::vector<std::shared_ptr<Channel>> channels) {
  channels_ = std::move(channels);
  ApplyTrigger();
}

void Acquisition::Restart(std::int32_t capacity) {
  for (auto& channel : channels_) channel->Restart(capacity);
  position_ = 0;
  capacity_ = capacity;
  // Each new run gets a new number, so a holder of the previous run number can tell the run
  // changed.
  ++run_;
  ApplyTrigger();
}

bool Acquisition::ChunkDone(std::int32_t count) {
  position_ += count;
  if (triggerChannel_) trigger_.Scan(triggerChannel_->History());
  bool lost = false;
  auto live = connections_.begin();
  // Compacts the weak list in place: live entries are copied forward over expired ones, and the
  // tail is erased after the loop.
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (auto connection = it->lock()) {
      if (connection->CatchUp()) lost = true;
      *live++ = *it;
    }
  }
  connections_.erase(live, connections_.end());
  return lost;
}

void Acquisition::SetTrigger(double preMs, double postMs, const host::ChannelKey& key,
                             float level) {
  // The negated comparisons make NaN fail too; for example pre 0 ms with post 0 ms is rejected as
  // having no length.
  if (!(preMs <= 0) || !(postMs >= 0) || !std::isfinite(preMs) || !std::isfinite(postMs) ||
      postMs - preMs <= 0) {
    throw host::HostError("Trigger window needs pre time <= 0 <= post time and a length > 0");
  }
  preMs_ = preMs;
  postMs_ = postMs;
  triggerKey_ = key;
  level_ = level;
  ApplyTrigger();
}

void Acquisition::ApplyTrigger() {
  triggerChannel_.reset();
  for (auto& channel : channels_) {
    // There is no break, so when several channels share the key, the last one wins.
    if (channel->Key() == triggerKey_) triggerChannel_ = channel;
  }
  TriggerWindow window;
  // With pre −10 ms and post 40 ms at 1000 samples/s, this gives preSamples 10 and total 50.
  window.preSamples = static_cast<std::int32_t>(std::lround(-preMs_ * sampleRate_ / 1000.0));
  window.total = static_cast<std::int32_t>(std::lround((postMs_ - preMs_) * sampleRate_ / 1000.0));
  trigger_.Configure(window, level_);
  // Rescan what the trigger channel still holds, so the triggers do not depend on when the
  // trigger was set.
  trigger_.Reset(triggerChannel_ ? triggerChannel_->History().Begin() : position_);
  if (triggerChannel_) trigger_.Scan(triggerChannel_->History());
}

void Acquisition::Register(const std::shared_ptr<BlockConnection>& connection) {
  connections_.push_back(connection);
}

}  // namespace simhost
