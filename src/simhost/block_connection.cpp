/*
 * Turns one channel's sample history into fixed-size blocks for a client, either free-running by
 * stepping a cursor by Hop, or triggered by taking a window around each trigger the acquisition's
 * TriggerDetector lists. Positions are absolute sample indexes. Sync compares the acquisition's
 * run counter with the captured one and, when a new run has started, rewinds both cursors to zero;
 * the position queries call it first. A client sets mode, overlap and length, calls StartPump or
 * StartPumpFromZero, then polls BlocksAvailable and pulls blocks with GetBlocks. CatchUp skips
 * data the ring has already overwritten.
 */
#include "simhost/block_connection.hpp"

#include <algorithm>

#include "host/host_error.hpp"
#include "simhost/acquisition.hpp"
#include "simhost/channel.hpp"

namespace simhost {

BlockConnection::BlockConnection(std::shared_ptr<Channel> channel,
                                 std::shared_ptr<Acquisition> acquisition)
    : channel_(std::move(channel)), acquisition_(std::move(acquisition)) {
  // Capturing the current run here keeps the first Sync from resetting the cursors.
  run_ = acquisition_->Run();
}

void BlockConnection::SetBlockMode(std::int32_t mode) {
  if (mode != host::kBlockModeFreeRun && mode != host::kBlockModeTriggered) {
    throw host::HostError("Block mode must be 1 (free run) or 2 (triggered)");
  }
  mode_ = mode;
}

void BlockConnection::SetOverlap(std::int32_t percent) {
  if (percent < 0 || percent > 99) throw host::HostError("Overlap must be 0 .. 99 percent");
  overlap_ = percent;
}

void BlockConnection::SetPumpCount(std::int32_t samples) {
  if (samples <= 0) throw host::HostError("Block length must be positive");
  // A block must fit in the channel ring at once, otherwise Copy could never find all its samples.
  if (samples > channel_->History().Capacity()) {
    throw host::HostError("Block length exceeds the channel buffer");
  }
  pump_ = samples;
}

std::int32_t BlockConnection::BlockSize() const {
  // Triggered blocks take their size from the trigger window, not from the pump count.
  return mode_ == host::kBlockModeTriggered ? acquisition_->Trigger().Window().total : pump_;
}

std::int32_t BlockConnection::Hop() const {
  // The shared part is computed in 64 bits and rounded down, e.g. pump 1024 at 50% shares 512 for
  // a hop of 512, and pump 10 at 99% shares 9 for a hop of 1; the max keeps the hop at least 1 so
  // the cursor always moves.
  const auto shared = static_cast<std::int32_t>(static_cast<std::int64_t>(pump_) * overlap_ / 100);
  return std::max(pump_ - shared, 1);
}

void BlockConnection::Sync() const {
  if (acquisition_->Run() != run_) {
    run_ = acquisition_->Run();
    next_ = 0;
    triggerFrom_ = 0;
  }
}

void BlockConnection::StartPump() {
  run_ = acquisition_->Run();
  // Starting at the current end delivers only samples written from now on; StartPumpFromZero
  // instead delivers the run from sample 0.
  next_ = channel_->History().End();
  triggerFrom_ = next_;
  pumping_ = true;
}

void BlockConnection::StartPumpFromZero() {
  run_ = acquisition_->Run();
  next_ = 0;
  triggerFrom_ = 0;
  pumping_ = true;
}

std::int64_t BlockConnection::NextBlockStart() const {
  Sync();
  if (mode_ == host::kBlockModeFreeRun) return next_;
  const auto& triggers = acquisition_->Trigger().Triggers();
  // lower_bound needs the trigger list sorted ascending; the first trigger at or after
  // triggerFrom_ is the next block's, which begins preSamples earlier, e.g. trigger 5000 with 200
  // pre-samples starts at 4800.
  auto it = std::lower_bound(triggers.begin(), triggers.end(), triggerFrom_);
  if (it == triggers.end()) return -1;
  return *it - acquisition_->Trigger().Window().preSamples;
}

std::int32_t BlockConnection::Available() const {
  Sync();
  if (!pumping_) return 0;
  const std::int64_t end = channel_->History().End();
  if (mode_ == host::kBlockModeFreeRun) {
    if (end - next_ < pump_) return 0;
    // Counts complete blocks from next_, e.g. end 3000, next 0, pump 1024, hop 512 gives (3000 -
    // 1024) / 512 + 1 = 4 blocks, the last ending at 2560.
    return static_cast<std::int32_t>((end - next_ - pump_) / Hop() + 1);
  }
  const TriggerDetector& trigger = acquisition_->Trigger();
  if (!trigger.Active()) return 0;
  const auto& triggers = trigger.Triggers();
  std::int32_t count = 0;
  // A triggered block counts only once its whole window, from trigger minus pre-samples through
  // total samples, has been written.
  for (auto it = std::lower_bound(triggers.begin(), triggers.end(), triggerFrom_);
       it != triggers.end() && *it - trigger.Window().preSamples + trigger.Window().total <= end;
       ++it) {
    ++count;
  }
  return count;
}

std::int32_t BlockConnection::BlocksAvailable() const { return Available(); }

void BlockConnection::GetBlocks(std::int32_t count, std::vector<float>& blocks) {
  if (count < 1) throw host::HostError("Block count must be at least 1");
  // Availability is checked once up front, so the loop takes count blocks in a row without
  // checking again.
  if (Available() < count) throw host::HostError("Fewer blocks available than requested");
  const std::int32_t size = BlockSize();
  blocks.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(size));
  for (std::int32_t b = 0; b < count; ++b) {
    const std::int64_t first = NextBlockStart();
    // Copy fails when the start has left the ring; blocks copied before that stay in the vector
    // and the cursor keeps their advance.
    if (!channel_->History().Copy(first, size,
                                  blocks.data() + static_cast<std::size_t>(b) * size)) {
      throw host::HostError("Block data is no longer held by the channel");
    }
    if (mode_ == host::kBlockModeFreeRun) {
      next_ += Hop();
    } else {
      // Moving just past this trigger makes the next lower_bound find the following trigger, so
      // closely spaced triggers each still get their own block.
      triggerFrom_ = first + acquisition_->Trigger().Window().preSamples + 1;
    }
  }
}

bool BlockConnection::CatchUp() {
  Sync();
  if (!pumping_) return false;
  const SampleHistory& history = channel_->History();
  if (mode_ == host::kBlockModeFreeRun) {
    // Free-run loss shows only as the cursor falling behind the oldest held sample; recovery jumps
    // to the live end, skipping everything in between.
    if (next_ >= history.Begin()) return false;
    next_ = history.End();
    return true;
  }
  bool lost = false;
  // Drops each trigger whose block would begin before the oldest held sample, one at a time,
  // stopping at the first block still held or when no trigger is left (-1).
  for (std::int64_t start = NextBlockStart(); start >= 0 && start < history.Begin();
       start = NextBlockStart()) {
    triggerFrom_ = start + acquisition_->Trigger().Window().preSamples + 1;
    lost = true;
  }
  return lost;
}

}  // namespace simhost
