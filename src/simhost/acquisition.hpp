// One acquisition run over a set of channels: the sample position, the trigger detector and the
// block connections that read the channels. Live acquisition and replay each have one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/channel_key.hpp"
#include "simhost/trigger_detector.hpp"

namespace simhost {

class BlockConnection;
class Channel;

class Acquisition {
 public:
  explicit Acquisition(double sampleRate) : sampleRate_(sampleRate) {}

  double SampleRate() const { return sampleRate_; }
  void SetSampleRate(double rate) { sampleRate_ = rate; }

  // The channels whose samples this run produces (all advance together).
  void SetChannels(std::vector<std::shared_ptr<Channel>> channels);
  const std::vector<std::shared_ptr<Channel>>& Channels() const { return channels_; }

  // Starts a new run at sample 0 with rings of `capacity` samples.
  void Restart(std::int32_t capacity);
  std::int64_t Position() const { return position_; }
  std::int32_t Capacity() const { return capacity_; }
  std::uint64_t Run() const { return run_; }

  // Called once the run's channels hold `count` more samples: finds new triggers and moves
  // block connections that fell behind their channel's ring. True when data was lost.
  bool ChunkDone(std::int32_t count);

  // Triggered blocks: from preMs (≤ 0) before a rising edge of the channel with `key`
  // through `level` to postMs after it.
  void SetTrigger(double preMs, double postMs, const host::ChannelKey& key, float level);
  const TriggerDetector& Trigger() const { return trigger_; }
  bool HasTriggerChannel() const { return triggerChannel_ != nullptr; }

  void Register(const std::shared_ptr<BlockConnection>& connection);

 private:
  void ApplyTrigger();

  double sampleRate_;
  std::vector<std::shared_ptr<Channel>> channels_;
  std::int64_t position_ = 0;
  std::int32_t capacity_ = 0;
  std::uint64_t run_ = 0;
  double preMs_ = 0;
  double postMs_ = 0;
  host::ChannelKey triggerKey_ = host::ChannelKey::Unassigned();
  float level_ = 0;
  std::shared_ptr<Channel> triggerChannel_;
  TriggerDetector trigger_;
  std::vector<std::weak_ptr<BlockConnection>> connections_;
};

}  // namespace simhost
