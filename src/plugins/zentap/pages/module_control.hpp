// What the pages need from the module system: the discovered objects, the periods, the run
// control and the setters that store a value only when the driver takes it. The pages work
// through this interface so their logic runs against the real system or a recording model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugins/zentap/driver_binding.hpp"
#include "plugins/zentap/es_model.hpp"
#include "plugins/zentap/es_system.hpp"

namespace zentap::pages {

class ModuleControl {
 public:
  virtual ~ModuleControl() = default;

  virtual const TES4xxChainList& Chains() const = 0;
  virtual const TES4xxDeviceList& Devices() const = 0;
  virtual const TES4xxChannelList& Channels() const = 0;
  // Selectable periods in list order (slowest first), 100 ns units.
  virtual const std::vector<std::uint32_t>& FastPeriods() const = 0;
  virtual const std::vector<std::uint32_t>& SlowPeriods() const = 0;
  virtual std::uint32_t FastPeriod() const = 0;
  virtual std::uint32_t SlowPeriod() const = 0;
  virtual void SetFastPeriod(std::uint32_t period) = 0;
  virtual void SetSlowPeriod(std::uint32_t period) = 0;
  // Whether the plugin supplies the host's acquisition clock.
  virtual bool SupplyingClock() const = 0;
  virtual RunMode Mode() const = 0;

  virtual void Discover() = 0;
  virtual void CheckLowPass() = 0;
  virtual void Stop() = 0;
  virtual void ApplyChainConfigs() = 0;
  virtual void StartPreview() = 0;

  virtual bool SetChannelName(TES4xxChannel& channel, const std::string& name) = 0;
  virtual bool SetRange(TES411Channel& channel, std::uint32_t mV) = 0;
  virtual bool SetLowPass(TES411Channel& channel, std::uint32_t mHz) = 0;
  virtual bool SetSensorVoltage(TES411Channel& channel, std::uint32_t mV) = 0;
  virtual bool SetAAFilter(TES411Channel& channel, bool on) = 0;
  virtual bool SetFIRFilter(TES411Channel& channel, bool on) = 0;
  virtual bool SetLowPass(TES420Channel& channel, std::uint32_t mHz) = 0;
  virtual bool SetThermocoupleType(TES420Channel& channel, std::uint32_t code) = 0;

  double FastRate() const { return 1e7 / static_cast<double>(FastPeriod()); }
};

// The real system. The chain configurations are applied through the driver directly because
// the system keeps that step to itself; `afterDiscovery` runs after every discovery (the
// plugin makes its host channels there).
class SystemModuleControl : public ModuleControl {
 public:
  SystemModuleControl(TESSystem& system, const DriverBinding& driver,
                      std::function<void()> afterDiscovery = {})
      : system_(system), driver_(driver), afterDiscovery_(std::move(afterDiscovery)) {}

  const TES4xxChainList& Chains() const override { return system_.Chains(); }
  const TES4xxDeviceList& Devices() const override { return system_.Devices(); }
  const TES4xxChannelList& Channels() const override { return system_.Channels(); }
  const std::vector<std::uint32_t>& FastPeriods() const override { return system_.FastPeriods(); }
  const std::vector<std::uint32_t>& SlowPeriods() const override { return system_.SlowPeriods(); }
  std::uint32_t FastPeriod() const override { return system_.fastAcquisitionPeriod; }
  std::uint32_t SlowPeriod() const override { return system_.slowAcquisitionPeriod; }
  void SetFastPeriod(std::uint32_t period) override { system_.fastAcquisitionPeriod = period; }
  void SetSlowPeriod(std::uint32_t period) override { system_.slowAcquisitionPeriod = period; }
  bool SupplyingClock() const override { return system_.Supplying(); }
  RunMode Mode() const override { return system_.Mode(); }

  void Discover() override;
  void CheckLowPass() override { system_.CheckLowPass(); }
  void Stop() override { system_.Stop(); }
  void ApplyChainConfigs() override;
  void StartPreview() override { system_.StartPreview(); }

  bool SetChannelName(TES4xxChannel& c, const std::string& name) override {
    return system_.SetChannelName(c, name);
  }
  bool SetRange(TES411Channel& c, std::uint32_t mV) override { return system_.SetRange(c, mV); }
  bool SetLowPass(TES411Channel& c, std::uint32_t mHz) override {
    return system_.SetLowPass(c, mHz);
  }
  bool SetSensorVoltage(TES411Channel& c, std::uint32_t mV) override {
    return system_.SetSensorVoltage(c, mV);
  }
  bool SetAAFilter(TES411Channel& c, bool on) override { return system_.SetAAFilter(c, on); }
  bool SetFIRFilter(TES411Channel& c, bool on) override { return system_.SetFIRFilter(c, on); }
  bool SetLowPass(TES420Channel& c, std::uint32_t mHz) override {
    return system_.SetLowPass(c, mHz);
  }
  bool SetThermocoupleType(TES420Channel& c, std::uint32_t code) override {
    return system_.SetThermocoupleType(c, code);
  }

 private:
  TESSystem& system_;
  const DriverBinding& driver_;
  std::function<void()> afterDiscovery_;
};

}  // namespace zentap::pages
