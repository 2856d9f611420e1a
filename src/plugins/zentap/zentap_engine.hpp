// What the Zentap plugin object does in each host notification, without the plugin
// skeleton around it: the driver binding, the module system, the host channels, the data
// transfer, the stored setup and the clock (supplying the host's master clock or following
// it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "common/stream.hpp"
#include "driver_binding.hpp"
#include "es_system.hpp"
#include "host/app.hpp"
#include "host/variant.hpp"
#include "soft_sync.hpp"
#include "zentap_setup.hpp"

namespace zentap {

inline constexpr std::int32_t kDataLostEvent = 21;
inline constexpr const char* kDataLostText = "ETAS Data Lost";
inline constexpr std::int32_t kEventRates = 102;
inline constexpr std::int32_t kEventChooseRate = 103;
// Reads a module's clock must be seen in before its timed values are placed in host time.
inline constexpr std::int64_t kClockWarmUpReads = 20;

// Where the host channels come from: the plugin skeleton's own channels, or (in tests) the
// plugin channel group directly.
class HostChannelSink {
 public:
  virtual ~HostChannelSink() = default;
  virtual std::shared_ptr<host::IChannel> Add(bool async) = 0;
  virtual void RemoveAll() = 0;
};

// Creates channels straight through IData::ChannelGroups(8), remembering them for removal.
class GroupChannelSink : public HostChannelSink {
 public:
  explicit GroupChannelSink(std::shared_ptr<host::IApp> app) : app_(std::move(app)) {}
  std::shared_ptr<host::IChannel> Add(bool async) override;
  void RemoveAll() override;

 private:
  std::shared_ptr<host::IApp> app_;
  std::vector<std::shared_ptr<host::IChannel>> created_;
};

class ZentapEngine {
 public:
  ZentapEngine();
  ~ZentapEngine();

  // Test settings: the performance counter, the folder the driver is opened from.
  void SetPerformanceCounter(PerformanceCounter counter) { counter_ = std::move(counter); }
  void SetConflictResolver(ConflictResolver resolve) { resolve_ = std::move(resolve); }

  // Keeps the host, binds the driver from `driverFolder` and sets the fast period.
  void Initiate(std::shared_ptr<host::IApp> app, const std::filesystem::path& driverFolder);
  // The sink the host channels are made through; must outlive the engine's use of it.
  void SetChannelSink(HostChannelSink* sink) { sink_ = sink; }

  // --- Setup ---------------------------------------------------------------------------
  // Discovery and new host channels.
  void NewSetup();
  void WriteSetup(common::Stream& stream) const;
  // Checks the whole blob before anything is applied. A bad blob raises SetupError after
  // the discovered default is in place; a newer one shows its message and loads the default.
  void ReadSetup(common::Stream& stream);

  // --- Host channels -------------------------------------------------------------------
  // Removes the channels made before and makes one per module channel, asynchronous unless
  // the module delivers synchronous samples; then tells the host.
  void CreateHostChannels();
  // Pushes a channel's properties to its host channel.
  void PushChannel(const TES4xxChannel& channel);
  void PushAllChannels();
  // ClearChannelsInstance: the references go, the channels stay in the host.
  void ReleaseHostChannels() { hostChannels_.clear(); }
  std::shared_ptr<host::IChannel> HostChannel(const TES4xxChannel& channel) const;

  // --- Notifications -------------------------------------------------------------------
  void StartSetup();
  void StopSetup();
  void StartAcq();
  void StopAcq();
  void GetData();
  void GetSetupData();
  bool ProvidesClock();
  void ClockValue(std::int32_t& low, std::int32_t& high);
  void Event(std::int32_t code, const host::Variant& value, host::Variant& result);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // --- State ---------------------------------------------------------------------------
  DriverBinding& Driver() { return driver_; }
  TESSystem& System() { return *system_; }
  const TESSystem& System() const { return *system_; }
  bool SupplyingClock() const { return system_->Supplying(); }
  TSoftSync* Sync() const { return sync_.get(); }
  TCOMMasterClock* MasterClock() const { return master_.get(); }
  bool Resynchronised() const { return resynchronised_; }
  // Host time (seconds) of an asynchronous sample of `device` stamped `stampUs`; negative
  // when it cannot be placed yet.
  double HostTime(const TES4xxDevice& device, double stampUs) const;

 private:
  void Transfer();
  void TransferSynchronous(const TES4xxChannel& channel, host::IChannel& target,
                           std::int64_t count);
  const TES4xxDevice* ReferenceDevice() const;

  std::shared_ptr<host::IApp> app_;
  DriverBinding driver_;
  std::unique_ptr<TESSystem> system_;
  PerformanceCounter counter_;
  ConflictResolver resolve_;
  HostChannelSink* sink_ = nullptr;
  std::unique_ptr<GroupChannelSink> ownSink_;
  std::map<const TES4xxChannel*, std::shared_ptr<host::IChannel>> hostChannels_;
  std::unique_ptr<TCOMMasterClock> master_;
  std::unique_ptr<TSoftSync> sync_;
  bool resynchronised_ = false;
  bool enabled_ = true;
};

}  // namespace zentap
