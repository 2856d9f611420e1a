/*
 * Runs the host's live side and switches between it and replay. ApplySetup and SetSampleRate
 * validate and build everything new before replacing the lab, inputs and rate, then restart the
 * run. The drivers AdvanceSamples, Advance and AdvanceTo produce samples in chunks through
 * ProduceChunk. In each chunk the lab renders, sampled inputs append to their rings, cycle inputs
 * gain values and start/stop conditions are scanned, and an open writer gets the frames and
 * asynchronous values. StartStoring needs a running live acquisition, while OpenDataFile stops it
 * and redirects the active store and run to the replay session.
 */
#include "simhost/engine.hpp"

#include <algorithm>
#include <cmath>

#include "host/app_events.hpp"
#include "host/host_error.hpp"
#include "simhost/channel.hpp"

namespace simhost {

Engine::Engine(const Options& options)
    : options_(options),
      sampleRate_(options.defaultSetup.sampleRate),
      lab_config_(options.defaultSetup.lab),
      live_(std::make_shared<Acquisition>(options.defaultSetup.sampleRate)),
      store_(std::make_unique<ChannelStore>(live_)) {
  // The members are first built from the default setup; a default setup that fails validation
  // makes the constructor throw.
  ApplySetup(options.defaultSetup);
}

Engine::~Engine() = default;

Setup Engine::CurrentSetup() const {
  Setup setup;
  setup.sampleRate = sampleRate_;
  setup.lab = lab_config_;
  // The rotor part comes from the live lab rather than the stored configuration copy.
  setup.lab.rotor = lab_->Rotor().Config();
  setup.channels = store_->InputProperties();
  setup.hostClock = hostClock_;
  setup.plugins = pluginParts_;
  setup.displays = displays_;
  setup.moduleBus = bus_.Config();
  return setup;
}

void Engine::ApplySetup(const Setup& setup, const std::function<void()>& beforeCommit) {
  // The test is written negated so that a NaN rate is rejected too.
  if (!(setup.sampleRate > 0 && setup.sampleRate <= 1e6)) {
    throw host::HostError("Sample rate must be in 0 .. 1e6 samples/s");
  }
  // Building the lab validates every model parameter before anything is replaced.
  auto lab = std::make_unique<SignalLab>(setup.lab, setup.sampleRate);
  for (const auto& c : setup.channels) {
    ParseSourceSpec(c.source);
    if (!(c.rangeMin < c.rangeMax)) {
      throw host::HostError("Channel '" + c.name + "' needs a range with minimum < maximum");
    }
  }
  ModuleBus::Validate(setup.moduleBus);
  // The memory of all rings at the new rate is checked before anything is committed.
  CheckHistoryBytes(HistoryBytes(setup.channels, setup.sampleRate), "The setup");
  if (beforeCommit) beforeCommit();
  bus_.Configure(setup.moduleBus);
  // Storing ends before the inputs are replaced, so the writer's channel indexes still match the
  // inputs it was opened with.
  StopStoring();
  store_->SetInputs(setup.channels);
  hostClock_ = setup.hostClock;
  pluginParts_ = setup.plugins;
  displays_ = setup.displays;
  lab_config_ = setup.lab;
  sampleRate_ = setup.sampleRate;
  lab_ = std::move(lab);
  // The live run takes the new inputs; RestartRun then sizes their rings for the new rate.
  live_->SetChannels(store_->Inputs());
  RestartRun();
}

void Engine::SetSampleRate(double rate) {
  if (!(rate > 0 && rate <= 1e6))
    throw host::HostError("Sample rate must be in 0 .. 1e6 samples/s");
  // An unchanged rate neither restarts the run nor stops storing.
  if (rate == sampleRate_) return;
  CheckHistoryBytes(HistoryBytes(store_->InputProperties(), rate),
                    "A sample rate of " + std::to_string(rate) + " samples/s");
  // The new lab is built before any state changes, so a failing build leaves the old rate and lab
  // in place.
  auto lab = std::make_unique<SignalLab>(lab_config_, rate);
  StopStoring();
  sampleRate_ = rate;
  lab_ = std::move(lab);
  RestartRun();
}

void Engine::SetRotorMass(int plane, double grams, double angleDegrees) {
  lab_->Rotor().SetMass(plane, grams, angleDegrees);
  lab_config_.rotor = lab_->Rotor().Config();
}

std::int32_t Engine::Capacity(double rate) const {
  // For example, with historySeconds 10, 1000 samples/s gives 10000. At 100 samples/s, 1000 is
  // raised to 4096. 60 s at 1e6 samples/s is capped at 16777216.
  return static_cast<std::int32_t>(
      std::clamp(options_.historySeconds * rate, 4096.0, double{1 << 24}));
}

std::int64_t Engine::HistoryBytes(const std::vector<ChannelProperties>& inputs,
                                  double rate) const {
  std::int64_t bytes = 0;
  for (const auto& c : inputs) {
    // A cycle source counts as asynchronous even without the flag, and then takes the fixed
    // asynchronous ring instead of the run's capacity.
    const bool async = c.async || IsCycleSource(c.source);
    bytes += RingBytes(async, async ? kDefaultAsyncRing : Capacity(rate));
  }
  return bytes;
}

void Engine::RestartRun() {
  lab_->Restart();
  // The all-ones revision cannot match the store's, so the next chunk routes the lab to the inputs
  // again.
  routedRevision_ = ~std::uint64_t{0};
  live_->SetSampleRate(sampleRate_);
  live_->Restart(Capacity(sampleRate_));
  // Plugin channels start over with the run: synchronous ones get the run's ring so their
  // sample positions are those of the input channels.
  for (const auto& channel : store_->PluginChannels()) {
    channel->Restart(channel->IsAsync() ? 0 : Capacity(sampleRate_));
  }
  // The trigger last given to SetTrigger is reapplied to the restarted run.
  if (trigger_)
    live_->SetTrigger(trigger_->preMs, trigger_->postMs, trigger_->key, trigger_->level);
  // Fractions of a sample carried over by Advance are dropped with the old run.
  pendingSeconds_ = 0;
  conditions_.Reset();
}

void Engine::AddCycleValues(Channel& channel, std::int64_t first, std::int32_t count) {
  SourceSpec spec;
  try {
    spec = ParseSourceSpec(channel.Properties().source);
  } catch (const std::exception&) {
    return;  // validated when the setup was applied; an edited source that fails adds nothing
  }
  if (spec.kind != SourceKind::kCycle) return;
  // For example, period 0.5 s at 1000 samples/s gives 500 samples per cycle. For a chunk with
  // first = 1200 and count = 400, k starts at 2; sample 1000 is skipped; k = 3 adds offset +
  // 3·step at 1.5 s; k = 4 lands at 2000 and stops the loop.
  const double samplesPerCycle = spec.Get("period", 1) * sampleRate_;
  const double step = spec.Get("step", 1);
  const double offset = spec.Get("offset", 0);
  // Cycle k (k = 1, 2, …) completes at sample round(k · period · rate).
  auto k = std::max<std::int64_t>(1, static_cast<std::int64_t>(
                                         std::floor(static_cast<double>(first) / samplesPerCycle)));
  for (;; ++k) {
    const std::int64_t at = std::llround(static_cast<double>(k) * samplesPerCycle);
    if (at >= first + count) break;
    if (at < first) continue;
    channel.AddAsyncValue(offset + step * static_cast<double>(k),
                          static_cast<double>(at) / sampleRate_);
  }
}

void Engine::EvaluateStartStop(std::int64_t first, std::int32_t count) {
  if (!startStop_ || state_ != kStateRunning) return;
  const auto fired = conditions_.Scan(*startStop_, *store_, first, count, sampleRate_);
  for (const TriggerFiring& firing : fired) {
    // A plugin may stop or restart the run from its notification: the rest is not reported.
    if (state_ != kStateRunning || live_->Position() != first) break;
    if (hooks_) hooks_->TriggerFired(firing);
  }
}

void Engine::Start(std::int32_t state) {
  // Starting from a non-stopped state goes through Stop first, so hooks see the stop and the
  // writer is closed before the new run.
  if (state_ != kStateStopped) Stop();
  if (hooks_) hooks_->BeforeStateChange(kStateStopped, state);
  StopStoring();
  state_ = state;
  RestartRun();
  if (hooks_) hooks_->AfterStateChange(kStateStopped, state);
}

void Engine::Stop() {
  const std::int32_t from = state_;
  // Hooks hear only of a real transition; Stop while stopped just closes any writer.
  if (hooks_ && from != kStateStopped) hooks_->BeforeStateChange(from, kStateStopped);
  StopStoring();
  state_ = kStateStopped;
  if (hooks_ && from != kStateStopped) hooks_->AfterStateChange(from, kStateStopped);
}

std::int32_t Engine::ChunkSamples() const {
  // For example, 1000 samples/s with a 50 ms refresh gives 50-sample chunks; very low rates still
  // get 1.
  return std::max<std::int32_t>(
      1, static_cast<std::int32_t>(std::lround(sampleRate_ * options_.refreshIntervalMs / 1000.0)));
}

void Engine::AdvanceSamples(std::int64_t count) {
  if (producing_) return;  // an event handler that drives the clock again does nothing
  producing_ = true;
  try {
    // State and replay are rechecked for each chunk because a hook or event sink may stop the run
    // or open a file in between.
    while (count > 0 && state_ != kStateStopped && !replay_) {
      const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, ChunkSamples()));
      ProduceChunk(n);
      count -= n;
    }
  } catch (...) {
    producing_ = false;
    throw;
  }
  producing_ = false;
}

void Engine::Advance(double seconds) {
  if (state_ == kStateStopped || replay_ || !(seconds > 0)) return;
  pendingSeconds_ += seconds;
  // For example, at 1000 samples/s, 0.0125 s yields 12 samples and keeps 0.0005 s. The next 0.0125
  // s makes 0.013 s, which is 13 samples.
  const auto samples = static_cast<std::int64_t>(std::floor(pendingSeconds_ * sampleRate_));
  pendingSeconds_ -= static_cast<double>(samples) / sampleRate_;
  AdvanceSamples(samples);
}

void Engine::AdvanceTo(std::int64_t target, std::int64_t bound) {
  if (state_ == kStateStopped || replay_) return;
  // The master clock replaces wall-time carry. A bound below 1 still allows one sample when
  // behind, and a target at or behind the position produces nothing.
  pendingSeconds_ = 0;
  const std::int64_t missing = target - live_->Position();
  if (missing > 0) AdvanceSamples(std::min(missing, std::max<std::int64_t>(bound, 1)));
}

void Engine::ProduceChunk(std::int32_t count) {
  // The lab is rerouted only when the store's revision changed since the last routing.
  if (store_->Revision() != routedRevision_) {
    lab_->Route(store_->Inputs());
    routedRevision_ = store_->Revision();
  }
  lab_->Render(count, chunk_);
  const auto& inputs = store_->Inputs();
  // The chunk's first sample position is shared by the cycle values, the start/stop scan and the
  // plugin copy below.
  const std::int64_t first = live_->Position();
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    if (inputs[c]->IsAsync()) {
      AddCycleValues(*inputs[c], first, count);
    } else {
      inputs[c]->History().Append(chunk_[c].data(), count);
    }
  }
  if (hooks_) hooks_->ChunkProduced(state_);
  EvaluateStartStop(first, count);
  if (writer_) {
    // Asynchronous values are handed over first, then one frame column per stored sampled input
    // (lab rows), then one per stored synchronous plugin channel. This is the order StartStoring
    // listed them in.
    StoreAsyncValues();
    std::vector<const float*> frames;
    for (std::size_t index : storedChannels_) frames.push_back(chunk_[index].data());
    // A synchronous plugin channel contributes what its plugin wrote for this chunk's
    // positions; positions it did not write are stored as 0.
    pluginChunk_.assign(storedPlugins_.size() * static_cast<std::size_t>(count), 0.0f);
    for (std::size_t i = 0; i < storedPlugins_.size(); ++i) {
      float* out = pluginChunk_.data() + i * static_cast<std::size_t>(count);
      const SampleHistory& h = storedPlugins_[i]->History();
      for (std::int32_t k = 0; k < count; ++k) {
        const std::int64_t at = first + k;
        if (at >= h.Begin() && at < h.End()) out[k] = h.At(at);
      }
      frames.push_back(out);
    }
    try {
      writer_->Append(frames, count);
    } catch (const host::HostError& error) {
      writer_.reset();
      storedPlugins_.clear();
      storedAsync_.clear();
      events_.Raise(host::kEventError, {std::string("Storing stopped: ") + error.what()});
      if (hooks_) hooks_->StoringChanged(false);
    }
  }
  // Data-lost, when ChunkDone reports it, is raised before new-data.
  if (live_->ChunkDone(count)) events_.Raise(host::kEventDataLost);
  events_.Raise(host::kEventNewData);
}

void Engine::StartStoring(const std::string& path) {
  if (state_ == kStateStopped || replay_)
    throw host::HostError("Storing needs a running acquisition");
  std::vector<ChannelProperties> channels;
  std::vector<std::int32_t> rings;
  std::vector<std::size_t> indexes;
  std::vector<StoredAsync> async;
  // Asynchronous channels store the values they gain from now on, not what their ring holds.
  auto addAsync = [&](const std::shared_ptr<Channel>& channel, std::int32_t ring) {
    async.push_back({channel, channels.size(), channel->History().End()});
    channels.push_back(channel->Properties());
    channels.back().async = true;
    rings.push_back(ring);
  };
  const auto& inputs = store_->Inputs();
  for (std::size_t c = 0; c < inputs.size(); ++c) {
    if (!inputs[c]->Used()) continue;
    if (inputs[c]->IsAsync()) {
      // Plugin asynchronous channels below record their own ring capacity instead.
      addAsync(inputs[c], 0);  // a cycle input gets the run's ring in replay as live
    } else {
      channels.push_back(inputs[c]->Properties());
      rings.push_back(0);
      indexes.push_back(c);
    }
  }
  std::vector<std::shared_ptr<Channel>> plugins;
  for (const auto& channel : store_->PluginChannels()) {
    if (!channel->Used()) continue;
    if (channel->IsAsync()) {
      addAsync(channel, channel->History().Capacity());
    } else {
      channels.push_back(channel->Properties());
      rings.push_back(0);
      plugins.push_back(channel);
    }
  }
  // The writer is created before the old one is stopped, so a file that cannot be created leaves
  // the current recording running.
  auto writer =
      std::make_unique<DataFileWriter>(path, sampleRate_, live_->Position(), channels, rings);
  StopStoring();
  writer_ = std::move(writer);
  storedChannels_ = std::move(indexes);
  storedPlugins_ = std::move(plugins);
  storedAsync_ = std::move(async);
  if (hooks_) hooks_->StoringChanged(true);
}

void Engine::StoreAsyncValues() {
  for (StoredAsync& stored : storedAsync_) {
    const Channel& channel = *stored.channel;
    const SampleHistory& h = channel.History();
    // A channel restarted under the writer starts counting again; a ring that wrapped since
    // the last call has lost its oldest new values.
    if (h.End() < stored.seen) stored.seen = 0;
    // Starting at the larger of seen and Begin skips values the ring has overwritten. For example,
    // with capacity 8, seen 5, Begin 10 and End 18, values 10..17 are written and 5..9 are lost.
    // The slot for TimeAt is i modulo capacity, so 17 maps to slot 1.
    for (std::int64_t i = std::max(stored.seen, h.Begin()); i < h.End(); ++i) {
      const auto index = static_cast<std::int32_t>(i % h.Capacity());
      writer_->AddValue(stored.fileIndex, channel.TimeAt(index), h.At(i));
    }
    stored.seen = h.End();
  }
}

void Engine::StopStoring() {
  if (!writer_) return;
  // Values a plugin added since the last chunk belong to the recording too.
  try {
    // Errors here become events so that Close still runs.
    StoreAsyncValues();
  } catch (const host::HostError& error) {
    events_.Raise(host::kEventError, {error.what()});
  }
  // The writer is taken out before Close, so IsStoring is already false for the hooks and a
  // throwing Close leaves no writer behind.
  auto writer = std::move(writer_);
  storedPlugins_.clear();
  storedAsync_.clear();
  try {
    writer->Close();
  } catch (const host::HostError& error) {
    events_.Raise(host::kEventError, {error.what()});
  }
  if (hooks_) hooks_->StoringChanged(false);
}

void Engine::OpenDataFile(const std::string& path) {
  // The file is read and the session built before anything stops, so a malformed file throws with
  // the live run untouched.
  auto session = std::make_unique<ReplaySession>(ReadDataFile(path), options_.historySeconds);
  // Stop also ends storing; from here ActiveStore and ActiveRun serve the replay session.
  Stop();
  replay_ = std::move(session);
  if (trigger_) {
    replay_->Run().SetTrigger(trigger_->preMs, trigger_->postMs, trigger_->key, trigger_->level);
  }
}

void Engine::CloseDataFile() {
  StopStoring();
  // Afterwards the active store, run and sample rate are the live ones again.
  replay_.reset();
}

void Engine::SetTrigger(double preMs, double postMs, const host::ChannelKey& key, float level) {
  live_->SetTrigger(preMs, postMs, key, level);
  if (replay_) replay_->Run().SetTrigger(preMs, postMs, key, level);
  // The settings are kept so that RestartRun and OpenDataFile can reapply them.
  trigger_ = Trigger{preMs, postMs, key, level};
}

}  // namespace simhost

namespace simhost {

namespace {
// A source that fails to parse counts as not a force channel instead of throwing.
bool IsForce(const Channel& channel) {
  try {
    return ParseSourceSpec(channel.Properties().source).kind == SourceKind::kForce;
  } catch (const std::exception&) {
    return false;
  }
}
}  // namespace

// Only the first input with a force source is moved; its other properties are kept.
bool Engine::MoveHammer(const PointLabel& point) {
  for (const auto& channel : store_->Inputs()) {
    if (!IsForce(*channel)) continue;
    ChannelProperties properties = channel->Properties();
    properties.point = point.ToString();
    channel->SetProperties(properties);
    return true;
  }
  return false;
}

std::optional<PointLabel> Engine::HammerPoint() const {
  for (const auto& channel : store_->Inputs()) {
    if (!IsForce(*channel)) continue;
    const ChannelProperties& p = channel->Properties();
    // When no point resolves from the channel's properties, PointLabel{1, 'X', 1} is returned.
    return ResolvePoint(p.point, p.name, p.description).value_or(PointLabel{1, 'X', 1});
  }
  return std::nullopt;
}

std::vector<int> Engine::LabNodes() const {
  std::vector<int> nodes;
  for (const ModeConfig& mode : lab_config_.modal.modes) {
    for (const auto& [label, coefficient] : mode.shape) {
      // Each shape label is parsed with "+" appended, and labels that do not parse are skipped.
      // Sorting and unique remove nodes shared by several modes.
      if (const auto point = ParsePointLabel(label + "+")) nodes.push_back(point->node);
    }
  }
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

}  // namespace simhost
