// TESSystem: the modules behind one plugin object. Discovery through the driver, the
// low-pass check, starting and stopping the DAQ lists, reading their records into the
// channel rings (gap filling, stamp unwrapping, alignment of synchronous modules) and the
// setters that store a value only when the driver takes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver_binding.hpp"
#include "es_model.hpp"

namespace zentap {

enum class RunMode : std::int32_t { kStopped = 0, kAcquiring = 1, kPreviewing = 2 };

class TESSystem {
 public:
  static constexpr std::size_t kReadBufferWords = 1'000'000;

  explicit TESSystem(const DriverBinding& driver);

  // --- Settings ------------------------------------------------------------------------
  std::int32_t fastBufferLength = 50000;
  std::int32_t slowBufferLength = 250;
  std::uint32_t fastAcquisitionPeriod = 10000;
  std::uint32_t slowAcquisitionPeriod = 200000;
  std::uint32_t fastPreviewPeriod = 100000;
  std::uint32_t slowPreviewPeriod = 200000;

  // Selectable periods, slowest first.
  const std::vector<std::uint32_t>& FastPeriods() const { return fastPeriods_; }
  const std::vector<std::uint32_t>& SlowPeriods() const { return slowPeriods_; }
  double FastRate() const { return 1e7 / static_cast<double>(fastAcquisitionPeriod); }

  // Whether ES411 modules deliver synchronous samples (the plugin supplies the clock). Takes
  // effect at the next discovery.
  void SetSupplying(bool supplying) { supplying_ = supplying; }
  bool Supplying() const { return supplying_; }
  bool HasSynchronous() const { return hasSynchronous_; }

  const TES4xxChainList& Chains() const { return chains_; }
  const TES4xxDeviceList& Devices() const { return devices_; }
  const TES4xxChannelList& Channels() const { return channels_; }

  // --- Work ----------------------------------------------------------------------------
  // Rescans the chains. Settings of channels still present (same module type, serial and
  // channel index) are kept; new channels get the defaults. Nothing without a usable driver.
  void Discover();
  // Sets every ES411 low-pass frequency outside [rate / 65, rate / 2] to 0.
  void CheckLowPass();
  void StartAcquiring();
  void StartPreview();
  void Stop();
  // ES4xx_ApplyChainConfig on every chain.
  void ApplyChainConfigs();
  // Reads every running list once. New synchronous samples and lost samples accumulate
  // until TakeNewSynchronous / TakeLost hand them over.
  void Read();
  // Per channel minimum and maximum of the records read since the last call, every module.
  void PreviewStatistics();

  RunMode Mode() const { return mode_; }
  bool Started() const { return started_; }
  std::int64_t TotalSynchronous() const { return totalSynchronous_; }
  std::int64_t PendingSynchronous() const { return pendingSynchronous_; }
  std::int64_t TakeNewSynchronous();
  std::int64_t PendingLost() const { return pendingLost_; }
  std::int64_t TakeLost();
  // Samples of one device read but not yet handed over (asynchronous devices).
  std::int64_t TakeNewSamples(TES4xxDevice& device);

  // Module clock in µs, unwrapped to 64 bits (the driver's clock wraps at 2^32 µs).
  std::int64_t ModuleClock();
  std::int64_t StartClock() const { return startClock_; }
  // Unwrapped µs of the alignment point of the synchronous samples (the start clock while
  // no synchronous list runs).
  std::int64_t AlignmentStamp() const { return alignmentStamp_; }

  // --- OnEvent 102 / 103 ---------------------------------------------------------------
  std::vector<double> FastRates() const;
  // Chooses the selectable period whose rate is nearest `wanted` by ratio, makes it the fast
  // acquisition period and re-checks the low-pass frequencies; nothing for an empty list.
  std::optional<double> ChooseFastRate(double wanted);

  // --- Setters: the value is stored only when the driver takes it ----------------------
  bool SetChannelName(TES4xxChannel& channel, const std::string& name);
  bool SetRange(TES411Channel& channel, std::uint32_t mV);
  bool SetLowPass(TES411Channel& channel, std::uint32_t mHz);
  bool SetSensorVoltage(TES411Channel& channel, std::uint32_t mV);
  bool SetAAFilter(TES411Channel& channel, bool on);
  bool SetFIRFilter(TES411Channel& channel, bool on);
  bool SetLowPass(TES420Channel& channel, std::uint32_t mHz);
  bool SetThermocoupleType(TES420Channel& channel, std::uint32_t code);

 private:
  const DriverApi& Api() const { return driver_.Api(); }
  void Start(RunMode mode);
  void DeleteLists();
  template <class Each>
  void FetchRecords(TES4xxDevice& device, Each&& each);
  std::int64_t FirstStamp(std::uint32_t raw) const;
  void ReadSynchronous(TES4xxDevice& device);
  void ReadAsynchronous(TES4xxDevice& device);
  void Align();
  bool SynchronousListRuns() const;

  const DriverBinding& driver_;
  TES4xxChainList chains_;
  TES4xxDeviceList devices_;
  TES4xxChannelList channels_;
  std::vector<std::uint32_t> fastPeriods_;
  std::vector<std::uint32_t> slowPeriods_;
  bool supplying_ = false;
  bool hasSynchronous_ = false;
  RunMode mode_ = RunMode::kStopped;
  bool started_ = false;
  std::int64_t startClock_ = 0;
  std::int64_t alignmentStamp_ = 0;
  std::int64_t totalSynchronous_ = 0;
  std::int64_t pendingSynchronous_ = 0;
  std::int64_t pendingLost_ = 0;
  std::vector<std::uint32_t> readBuffer_;
  bool clockValid_ = false;
  std::uint32_t clockRaw_ = 0;
  std::int64_t clock_ = 0;
};

}  // namespace zentap
