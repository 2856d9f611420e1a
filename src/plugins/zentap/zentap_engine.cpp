/*
 * Wraps a TESSystem, built over the driver binding, and gives each module channel a host channel
 * made through a HostChannelSink: the plugin's own sink, or a GroupChannelSink made on demand.
 * Initiate must run first, because CreateHostChannels does nothing until app_ is set. Reading and
 * writing the setup are delegated to the zentap_setup functions. ProvidesClock chooses between
 * supplying the host's clock (a TSoftSync on the performance counter) and following the host's
 * master (a TCOMMasterClock under a TSoftSync), and then rediscovers the modules. During
 * acquisition, GetData reads the modules and Transfer moves synchronous samples into host ring
 * buffers and timed values to host times, while ClockValue answers the host's clock queries.
 */
#include "zentap_engine.hpp"

#include <algorithm>
#include <cmath>

#include "plugins/runtime/suite_runtime.hpp"

namespace zentap {

// Each channel is added to the plugin channel group and kept in created_, so RemoveAll later
// removes exactly the channels this sink made.
std::shared_ptr<host::IChannel> GroupChannelSink::Add(bool async) {
  auto channel = app_->Data()->ChannelGroups(host::kPluginChannelGroup)->AddChannel(5, async, -1);
  created_.push_back(channel);
  return channel;
}

// Removes from newest to oldest and leaves any other channels in the group alone; with nothing
// made, it skips the group lookup entirely.
void GroupChannelSink::RemoveAll() {
  if (created_.empty()) return;
  auto group = app_->Data()->ChannelGroups(host::kPluginChannelGroup);
  while (!created_.empty()) {
    group->RemoveChannel(created_.back());
    created_.pop_back();
  }
}

// system_ is built over driver_, so driver_ has to be declared, and therefore constructed, before
// system_.
ZentapEngine::ZentapEngine() : system_(std::make_unique<TESSystem>(driver_)) {}

// sync_ is released before master_ because, when the engine follows the host's clock, the
// TSoftSync is built over *master_.
ZentapEngine::~ZentapEngine() {
  if (system_->Mode() != RunMode::kStopped) system_->Stop();
  sync_.reset();
  master_.reset();
}

// ClockValue divides microsecond clock differences by period/10, so 100000 means 10000 µs per
// sample, or 100 samples per second.
void ZentapEngine::Initiate(std::shared_ptr<host::IApp> app,
                            const std::filesystem::path& driverFolder) {
  app_ = std::move(app);
  driver_.Bind(driverFolder);
  system_->fastAcquisitionPeriod = 100000;
}

// --- Setup -------------------------------------------------------------------------------

void ZentapEngine::NewSetup() {
  // Discovery replaces the channels that hostChannels_ is keyed by pointer on, so the host
  // channels must be rebuilt afterwards.
  system_->Discover();
  CreateHostChannels();
}

void ZentapEngine::WriteSetup(common::Stream& stream) const {
  zentap::WriteSetup(*system_, stream);
}

// ParseSetup validates the whole blob before ApplySetup touches the system. On a SetupError the
// defaults are loaded first and the error is then rethrown, so the caller still sees the failure.
void ZentapEngine::ReadSetup(common::Stream& stream) {
  StoredSetup setup;
  try {
    setup = ParseSetup(stream);
  } catch (const SetupError&) {
    NewSetup();
    throw;
  }
  // For a newer version, ParseSetup returns only the version, so there is nothing further to
  // apply.
  if (setup.version > kSetupVersion) {
    runtime::ShowMessage(common::MessageKind::kError, kNewerSetupMessage);
    NewSetup();
    return;
  }
  // Modules are discovered before ApplySetup so that stored modules are paired with the ones
  // connected now. If resolve_ is empty, the default resolver is used.
  system_->Discover();
  ApplySetup(*system_, setup, resolve_);
  CreateHostChannels();
}

// --- Host channels -----------------------------------------------------------------------

void ZentapEngine::CreateHostChannels() {
  // The map is cleared even when app_ is null, so no entries keyed by stale channel pointers
  // survive.
  hostChannels_.clear();
  if (!app_) return;
  if (!sink_) {
    if (!ownSink_) ownSink_ = std::make_unique<GroupChannelSink>(app_);
    sink_ = ownSink_.get();
  }
  sink_->RemoveAll();
  for (const auto& c : system_->Channels()) {
    // Channels of a device that is not synchronous are asynchronous. A null result leaves that
    // module channel without a host channel, and PushChannel and Transfer then skip it.
    auto channel = sink_->Add(!c->device->synchronous);
    if (!channel) continue;
    hostChannels_[c.get()] = channel;
    // Must run after the map entry is stored, because PushChannel looks the host channel up there.
    PushChannel(*c);
  }
  if (auto data = app_->Data()) data->ChannelsChanged();
}

std::shared_ptr<host::IChannel> ZentapEngine::HostChannel(const TES4xxChannel& channel) const {
  const auto found = hostChannels_.find(&channel);
  return found == hostChannels_.end() ? nullptr : found->second;
}

// The display limits come from ShownMinimum and ShownMaximum, narrowed to float.
void ZentapEngine::PushChannel(const TES4xxChannel& c) {
  auto channel = HostChannel(c);
  if (!channel) return;
  channel->SetName(c.name);
  channel->SetDescription(c.description);
  channel->SetUnit(c.unit);
  channel->ColorSet(c.color);
  channel->SetDisplayMin(static_cast<float>(c.ShownMinimum()));
  channel->SetDisplayMax(static_cast<float>(c.ShownMaximum()));
  channel->SetScale(c.k);
  channel->SetOffset(c.n);
  channel->SetUsed(c.used);
}

void ZentapEngine::PushAllChannels() {
  for (const auto& c : system_->Channels()) PushChannel(*c);
  if (app_ && !hostChannels_.empty()) {
    if (auto data = app_->Data()) data->ChannelsChanged();
  }
}

// --- Notifications -----------------------------------------------------------------------

void ZentapEngine::StartSetup() { system_->StartPreview(); }

// The system is stopped before its channel properties, which may have been edited on the setup
// page, are pushed to the host.
void ZentapEngine::StopSetup() {
  system_->Stop();
  PushAllChannels();
}

// Clearing resynchronised_ keeps ClockValue from returning estimates until a fresh clock read has
// been made. If ProvidesClock was never called, sync_ is null and only the system starts.
void ZentapEngine::StartAcq() {
  system_->StartAcquiring();
  resynchronised_ = false;
  if (master_ && sync_) {
    master_->SetAcquisitionClock(app_->AcquisitionClock());
    master_->SetRate(app_->Data()->SampleRate());
    master_->Start();
    sync_->Start();
  } else if (sync_) {
    sync_->SetNominalRate(system_->FastRate());
    sync_->Start();
  }
}

void ZentapEngine::StopAcq() {
  system_->Stop();
  if (sync_) sync_->Stop();
}

// In follow mode, t is the time in seconds on the module clock since the start of acquisition,
// paired with the sample just taken; for example, 2,500,000 µs after StartClock gives t = 2.5.
void ZentapEngine::GetData() {
  if (system_->Mode() != RunMode::kAcquiring) return;
  if (master_ && sync_) {
    system_->ModuleClock();
    system_->Read();
    sync_->Sample();
    const double t = static_cast<double>(system_->ModuleClock() - system_->StartClock()) * 1e-6;
    sync_->Update(t);
  } else {
    system_->Read();
  }
  Transfer();
}

// The extremes stay in the channels, where the setup page's grid reads them.
void ZentapEngine::GetSetupData() { system_->PreviewStatistics(); }

// Supplies the clock only when host clock settings exist, no other master is configured and the
// system has fast periods. Each call rebuilds the clock objects and runs NewSetup.
bool ZentapEngine::ProvidesClock() {
  auto settings = app_ ? app_->ClockSettings() : nullptr;
  const bool other = !settings || settings->OtherMasterClockConfigured();
  resynchronised_ = false;
  sync_.reset();
  master_.reset();
  const bool supply = !other && !system_->FastPeriods().empty();
  if (supply) {
    sync_ = std::make_unique<TSoftSync>(counter_);
  } else {
    master_ = std::make_unique<TCOMMasterClock>();
    master_->SetData(app_ ? app_->Data() : nullptr);
    sync_ = std::make_unique<TSoftSync>(*master_, 1.0);
  }
  system_->SetSupplying(supply);
  NewSetup();
  return supply;
}

// A low of -1 on entry asks for a fresh read: the modules are read, the synchronous total is
// reported and, once started, the soft sync is resynchronised. Any other input returns the
// performance-counter estimate, but only after a resync. A negative value becomes -1 in both
// halves.
void ZentapEngine::ClockValue(std::int32_t& low, std::int32_t& high) {
  std::int64_t value = -1;
  if (low == -1) {
    system_->Read();
    value = system_->TotalSynchronous();
    if (sync_ && system_->Started()) {
      // The module's sample count now, measured from the alignment point on the reference
      // module's own clock, paired with the reference sample taken just before the clock read.
      sync_->Sample();
      const double now = static_cast<double>(system_->ModuleClock());
      double a = -1;
      // The sample count is the reference module's clock minus the alignment stamp, divided by
      // period/10 µs; with a period of 100000, 50000 µs gives 5. If the reference clock is not yet
      // known, a stays at -1.
      if (const TES4xxDevice* ref = ReferenceDevice()) {
        if (ref->clock.Known()) {
          a = (ref->clock.ToModule(now) - static_cast<double>(system_->AlignmentStamp())) /
              (static_cast<double>(ref->period) / 10.0);
        }
      } else {
        a = (now - static_cast<double>(system_->StartClock())) /
            (static_cast<double>(system_->fastAcquisitionPeriod) / 10.0);
      }
      // Only a positive count updates the sync, so a read taken at the alignment point itself is
      // ignored.
      if (a > 0) {
        sync_->Update(a);
        resynchronised_ = true;
      }
    }
  } else if (resynchronised_ && sync_ && sync_->GetMode() == TSoftSync::Mode::kPerformanceCounter) {
    value = sync_->EstimateNow();
  }
  if (value < 0) {
    low = high = -1;
    return;
  }
  // Splits into 32-bit halves: 0x100000005 gives low 5 and high 1.
  low = static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
  high = static_cast<std::int32_t>(value >> 32);
}

// Code 102 returns the list of fast rates, and 103 returns the rate ChooseFastRate picks, or an
// empty Variant if it picks none. Any other code returns an empty Variant.
void ZentapEngine::Event(std::int32_t code, const host::Variant& value, host::Variant& result) {
  result = host::Variant();
  if (code == kEventRates) {
    host::VariantArray rates;
    for (double r : system_->FastRates()) rates.emplace_back(r);
    result = host::Variant(std::move(rates));
  } else if (code == kEventChooseRate) {
    const auto chosen = system_->ChooseFastRate(value.AsDouble());
    result = chosen ? host::Variant(*chosen) : host::Variant();
  }
}

// --- Transfer ----------------------------------------------------------------------------

const TES4xxDevice* ZentapEngine::ReferenceDevice() const {
  // The first synchronous device, in device order, whose daqList is non-zero.
  for (const auto& d : system_->Devices()) {
    if (d->synchronous && d->daqList != 0) return d.get();
  }
  return nullptr;
}

// When following, the stamp becomes a master sample count through the sync and is divided by the
// master rate (250 at 100 Hz gives 2.5 s). A negative count returns -1, meaning the value cannot
// be placed yet.
double ZentapEngine::HostTime(const TES4xxDevice& device, double stampUs) const {
  const double driverUs = device.clock.ToDriver(stampUs);
  const auto start = static_cast<double>(system_->StartClock());
  if (system_->Supplying()) {
    double seconds;
    if (const TES4xxDevice* ref = ReferenceDevice()) {
      seconds =
          (ref->clock.ToModule(driverUs) - static_cast<double>(system_->AlignmentStamp())) * 1e-6;
    } else {
      seconds = (driverUs - start) * 1e-6;
    }
    // The host places asynchronous values by their acquisition time and maps them into a
    // data file itself, so the time stays on the acquisition's time base while storing too.
    return seconds;
  }
  if (master_ && sync_) {
    const std::int64_t count = sync_->Convert((driverUs - start) * 1e-6);
    if (count < 0) return -1;
    return static_cast<double>(count) / master_->Rate();
  }
  return (driverUs - start) * 1e-6;
}

// The host's ring takes samples at its write position: BufferPointer() points there, and a
// piece may run up to the end of the ring before the position is advanced.
void ZentapEngine::TransferSynchronous(const TES4xxChannel& c, host::IChannel& target,
                                       std::int64_t count) {
  // Writes the newest count samples. Adding dropped turns a sample number into a ring index, and
  // indices older than counter minus RingLength have been overwritten, so they are written as 0.
  // With size 1000, write position 990 and count 25, the first pass writes 10 samples and the next
  // writes 15 at the new write position.
  const std::int32_t size = target.BufferSize();
  if (size <= 0 || count <= 0) return;
  const std::int64_t total = system_->TotalSynchronous();
  const std::int64_t dropped = c.device->dropped;
  const std::int64_t oldestKept = c.device->counter - c.RingLength();
  std::int64_t k = total - count;
  std::int64_t remaining = count;
  while (remaining > 0) {
    float* buffer = target.BufferPointer();
    if (!buffer) return;
    const std::int32_t at = target.WritePosition();
    const auto piece = static_cast<std::int32_t>(std::min<std::int64_t>(remaining, size - at));
    for (std::int32_t j = 0; j < piece; ++j) {
      const std::int64_t index = k + j + dropped;
      buffer[j] = index >= oldestKept ? c.ValueAt(index) : 0.0f;
    }
    target.AdvanceWritePosition(piece);
    k += piece;
    remaining -= piece;
  }
}

void ZentapEngine::Transfer() {
  // Both totals are taken once, before the loop, so every synchronous channel writes the same
  // count.
  const std::int64_t fresh = system_->TakeNewSynchronous();
  const std::int64_t lost = system_->TakeLost();
  for (const auto& d : system_->Devices()) {
    // Timed values wait (in the ring) until the module's clock is known well enough.
    if (!d->synchronous && d->clock.Observations() < kClockWarmUpReads) continue;
    // Taken for each device that passes the warm-up check, even when none of its channels is used.
    const std::int64_t newSamples = system_->TakeNewSamples(*d);
    for (TES4xxChannel* c : d->active) {
      auto target = HostChannel(*c);
      if (!target || !target->Used()) continue;
      if (d->synchronous) {
        TransferSynchronous(*c, *target, fresh);
        continue;
      }
      // Only the newest samples still held in the ring are sent, each at its host time; samples
      // that cannot be placed yet, with a negative time, are dropped.
      const std::int64_t m = std::min<std::int64_t>(newSamples, c->RingLength());
      for (std::int64_t i = d->counter - m; i < d->counter; ++i) {
        const double t = HostTime(*d, c->TimeAt(i));
        if (t >= 0) target->AddAsyncValue(c->ValueAt(i), t);
      }
    }
  }
  // Any loss adds a single data-lost event to the acquisition for this call.
  if (lost > 0 && app_) {
    if (auto acquisition = app_->Acquisition())
      acquisition->AddEvent(kDataLostEvent, kDataLostText);
  }
}

}  // namespace zentap
