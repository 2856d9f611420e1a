// The running host: setup, live channels and their acquisition run, the lab that produces the
// samples, storing, the opened data file and the events. IApp and IData are views on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "simhost/acquisition.hpp"
#include "simhost/channel_store.hpp"
#include "simhost/condition_trigger.hpp"
#include "simhost/data_file.hpp"
#include "simhost/event_hub.hpp"
#include "simhost/host_hooks.hpp"
#include "simhost/module_bus.hpp"
#include "simhost/options.hpp"
#include "simhost/replay_session.hpp"
#include "simhost/setup.hpp"
#include "simhost/signal_lab.hpp"

namespace simhost {

// IAcquisition::State values.
inline constexpr std::int32_t kStateStopped = 0;
inline constexpr std::int32_t kStateSetup = 1;
inline constexpr std::int32_t kStateRunning = 2;

class Engine {
 public:
  explicit Engine(const Options& options);
  ~Engine();

  const Options& GetOptions() const { return options_; }
  EventHub& Events() { return events_; }
  // Plugin hosting, when the host has it (not owned; null = none).
  void SetHooks(HostHooks* hooks) { hooks_ = hooks; }
  HostHooks* Hooks() const { return hooks_; }

  // Setup. CurrentSetup includes the plugin and display parts last applied.
  Setup CurrentSetup() const;
  // Validates the whole setup first; on any fault nothing changes. `beforeCommit` runs once
  // the setup is known to be good, before anything of it is applied.
  void ApplySetup(const Setup& setup, const std::function<void()>& beforeCommit = {});
  bool HostClock() const { return hostClock_; }
  // The module bus; ApplySetup fits its modules anew from the setup's part.
  ModuleBus& Bus() { return bus_; }
  const ModuleBus& Bus() const { return bus_; }
  void SetHostClock(bool host) { hostClock_ = host; }
  double SampleRate() const { return sampleRate_; }
  void SetSampleRate(double rate);
  void SetRotorMass(int plane, double grams, double angleDegrees);

  // Live acquisition.
  void Start(std::int32_t state);
  void Stop();
  std::int32_t State() const { return state_; }
  // Produces `count` samples in chunks, raising new-data after each; nothing when stopped.
  void AdvanceSamples(std::int64_t count);
  // Real-time driving: produces the samples that `seconds` of wall time correspond to.
  void Advance(double seconds);
  // Master-clock driving: produces samples up to `target` (never backwards), at most `bound`.
  void AdvanceTo(std::int64_t target, std::int64_t bound);
  // Ring length of the channels in the current run.
  std::int32_t RunCapacity() const { return Capacity(sampleRate_); }
  std::int32_t ChunkSamples() const;
  const SignalLab& Lab() const { return *lab_; }
  Acquisition& LiveRun() { return *live_; }
  ChannelStore& LiveStore() { return *store_; }

  // Storing.
  void StartStoring(const std::string& path);
  void StopStoring();
  bool IsStoring() const { return writer_ != nullptr; }

  // Stored data.
  void OpenDataFile(const std::string& path);
  void CloseDataFile();
  ReplaySession* Replay() { return replay_.get(); }
  const ReplaySession* Replay() const { return replay_.get(); }

  // The channels and run the data object serves: the stored ones while a file is open.
  ChannelStore& ActiveStore() { return replay_ ? replay_->Store() : *store_; }
  const ChannelStore& ActiveStore() const { return replay_ ? replay_->Store() : *store_; }
  Acquisition& ActiveRun() { return replay_ ? replay_->Run() : *live_; }
  const Acquisition& ActiveRun() const { return replay_ ? replay_->Run() : *live_; }
  double ActiveSampleRate() const { return replay_ ? replay_->Data().sampleRate : sampleRate_; }

  // The person at the structure moves the hammer: from the next chunk on its hits go to
  // `point`. False when no input channel carries the hammer's force.
  bool MoveHammer(const PointLabel& point);
  // Where the hammer hits (the point of the first force channel).
  std::optional<PointLabel> HammerPoint() const;
  // The nodes the lab's modes are known at, ascending.
  std::vector<int> LabNodes() const;

  // The start/stop trigger settings whose conditions are evaluated during a run (not owned by
  // the engine alone; null = none).
  void SetStartStopTrigger(std::shared_ptr<host::ITrigger> trigger) {
    startStop_ = std::move(trigger);
  }

  // Trigger of triggered blocks, applied to the live run and to replay.
  void SetTrigger(double preMs, double postMs, const host::ChannelKey& key, float level);

 private:
  std::int32_t Capacity(double rate) const;
  // What the input channels' rings take at `rate`.
  std::int64_t HistoryBytes(const std::vector<ChannelProperties>& inputs, double rate) const;
  void RestartRun();
  void ProduceChunk(std::int32_t count);
  // Adds the values of the cycles that complete in [first, first + count) to an asynchronous
  // input channel.
  void AddCycleValues(Channel& channel, std::int64_t first, std::int32_t count);
  void EvaluateStartStop(std::int64_t first, std::int32_t count);
  // Hands the values the stored asynchronous channels gained since the last call to the writer.
  void StoreAsyncValues();

  Options options_;
  EventHub events_;
  HostHooks* hooks_ = nullptr;
  bool hostClock_ = false;
  ModuleBus bus_;
  std::vector<PluginPart> pluginParts_;
  std::vector<DisplayPart> displays_;
  std::vector<std::shared_ptr<Channel>> storedPlugins_;  // plugin channels being stored
  struct StoredAsync {
    std::shared_ptr<Channel> channel;
    std::size_t fileIndex;  // the channel's record in the data file
    std::int64_t seen;      // values of the channel's ring already handed to the writer
  };
  std::vector<StoredAsync> storedAsync_;  // asynchronous channels being stored
  std::vector<float> pluginChunk_;
  double sampleRate_;
  LabConfig lab_config_;
  std::shared_ptr<Acquisition> live_;
  std::unique_ptr<ChannelStore> store_;
  std::unique_ptr<SignalLab> lab_;
  std::uint64_t routedRevision_ = ~std::uint64_t{0};
  std::vector<std::vector<float>> chunk_;
  std::int32_t state_ = kStateStopped;
  bool producing_ = false;
  double pendingSeconds_ = 0;
  std::unique_ptr<DataFileWriter> writer_;
  std::vector<std::size_t> storedChannels_;  // indexes into the live inputs
  std::unique_ptr<ReplaySession> replay_;
  struct Trigger {
    double preMs;
    double postMs;
    host::ChannelKey key;
    float level;
  };
  std::optional<Trigger> trigger_;
  std::shared_ptr<host::ITrigger> startStop_;
  ConditionMonitor conditions_;
};

}  // namespace simhost
