// An in-memory module system for the page logic: chains, modules and channels built by the
// test, setters that can be told to refuse, and a log of every action in call order.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugins/zentap/pages/module_control.hpp"

namespace zentap::pages::testing {

// Stands in for the module system behind ModuleControl: tests build chains and modules with
// AddChain and AddModule, change the public fields directly between calls, and read log to see
// which actions the page logic triggered and in what order.
class ModelControl : public ModuleControl {
 public:
  // The chain's index is its position in chains, so the first chain gets 0. The returned reference
  // stays valid as more chains are added, because each chain lives in its own heap object owned by
  // a unique_ptr.
  TES4xxChain& AddChain(const std::string& ip) {
    auto chain = std::make_unique<TES4xxChain>();
    chain->ipAddress = ip;
    chain->index = static_cast<std::int32_t>(chains.size());
    chains.push_back(std::move(chain));
    return *chains.back();
  }

  // A kTypeES411 module gets 4 TES411Channel objects and any other type gets 8 TES420Channel
  // objects. Each channel pointer is stored in three places: the module, the chain, and the owning
  // channels list. So channels holds every channel in the order modules were added, across all
  // chains.
  TES4xxDevice& AddModule(TES4xxChain& chain, std::uint32_t type, std::uint32_t serial) {
    auto device = std::make_unique<TES4xxDevice>();
    device->chain = &chain;
    device->type = type;
    device->serial = serial;
    device->name = type == kTypeES411 ? "ZENTAP-V4" : "ZENTAP-TH8";
    // This is taken before the push_back, so position is 1-based within the chain: the chain's
    // first module gets 1.
    device->position = static_cast<std::uint32_t>(chain.devices.size() + 1);
    device->channelsPerModule = type == kTypeES411 ? 4 : 8;
    for (int i = 0; i < device->channelsPerModule; ++i) {
      std::unique_ptr<TES4xxChannel> c;
      if (type == kTypeES411) {
        c = std::make_unique<TES411Channel>();
      } else {
        c = std::make_unique<TES420Channel>();
      }
      c->device = device.get();
      c->index = i;
      // Position and index are joined without a separator, so the first module's channel 0 is
      // "Channel10" and its channel 1 is "Channel11".
      c->name = "Channel" + std::to_string(device->position) + std::to_string(i);
      // The raw pointers are taken before the unique_ptr is moved into channels; the move keeps
      // the same heap object, so these pointers stay valid.
      device->channels.push_back(c.get());
      chain.channels.push_back(c.get());
      channels.push_back(std::move(c));
    }
    chain.devices.push_back(device.get());
    devices.push_back(std::move(device));
    return *devices.back();
  }

  // The index counts across all modules in the order they were added. at() throws
  // std::out_of_range past the end, and the reference dynamic_cast throws std::bad_cast when the
  // channel is not a T.
  template <class T = TES4xxChannel>
  T& Channel(std::size_t i) {
    return dynamic_cast<T&>(*channels.at(i));
  }

  const TES4xxChainList& Chains() const override { return chains; }
  const TES4xxDeviceList& Devices() const override { return devices; }
  const TES4xxChannelList& Channels() const override { return channels; }
  const std::vector<std::uint32_t>& FastPeriods() const override { return fastPeriods; }
  const std::vector<std::uint32_t>& SlowPeriods() const override { return slowPeriods; }
  std::uint32_t FastPeriod() const override { return fastPeriod; }
  std::uint32_t SlowPeriod() const override { return slowPeriod; }
  void SetFastPeriod(std::uint32_t p) override { fastPeriod = p; }
  void SetSlowPeriod(std::uint32_t p) override { slowPeriod = p; }
  bool SupplyingClock() const override { return supplying; }
  RunMode Mode() const override { return mode; }

  // Only records the call; chains, modules and channels stay exactly as the test built them.
  void Discover() override { log.push_back("Discover"); }
  void CheckLowPass() override { log.push_back("CheckLowPass"); }
  // Stop and StartPreview also switch mode, so ShowsValues on the page logic follows them.
  void Stop() override {
    log.push_back("Stop");
    mode = RunMode::kStopped;
  }
  void ApplyChainConfigs() override { log.push_back("ApplyChainConfigs"); }
  void StartPreview() override {
    log.push_back("StartPreview");
    mode = RunMode::kPreviewing;
  }

  // Every driver setter goes through Set with a short name, and that same name is what refused and
  // the log entries use.
  bool SetChannelName(TES4xxChannel& c, const std::string& v) override {
    return Set("Name", c, c.name, v);
  }
  bool SetRange(TES411Channel& c, std::uint32_t v) override {
    return Set("Range", c, c.rangeMv, v);
  }
  bool SetLowPass(TES411Channel& c, std::uint32_t v) override {
    return Set("LowPass", c, c.lowPassMHz, v);
  }
  bool SetSensorVoltage(TES411Channel& c, std::uint32_t v) override {
    return Set("Sensor", c, c.sensorMv, v);
  }
  bool SetAAFilter(TES411Channel& c, bool v) override { return Set("AA", c, c.aaFilter, v); }
  bool SetFIRFilter(TES411Channel& c, bool v) override { return Set("FIR", c, c.firFilter, v); }
  bool SetLowPass(TES420Channel& c, std::uint32_t v) override {
    return Set("LowPass", c, c.lowPassMHz, v);
  }
  bool SetThermocoupleType(TES420Channel& c, std::uint32_t v) override {
    return Set("Type", c, c.thermocoupleType, v);
  }

  TES4xxChainList chains;
  TES4xxDeviceList devices;
  TES4xxChannelList channels;
  // With the defaults below, the fast period 100000 is entry 3 and the slow period 200000 is entry
  // 2, so both combos start with a selection.
  std::vector<std::uint32_t> fastPeriods{1000000, 500000, 200000, 100000, 50000, 10000};
  std::vector<std::uint32_t> slowPeriods{10000000, 1000000, 200000};
  std::uint32_t fastPeriod = 100000;
  std::uint32_t slowPeriod = 200000;
  bool supplying = false;
  // Previewing by default, so the grid draws preview bars unless a test sets kStopped.
  RunMode mode = RunMode::kPreviewing;
  std::set<std::string> refused;  // setter names the "driver" refuses
  // "Setter:channel index" for setters, the plain name for the other actions.
  std::vector<std::string> log;

 private:
  // The call is logged before refused is checked, so a refused setter still shows up in log. It
  // then returns false and leaves the field as it was; an accepted call assigns the value and
  // returns true.
  template <class Field, class Value>
  bool Set(const std::string& what, const TES4xxChannel& c, Field& field, const Value& value) {
    log.push_back(what + ":" + std::to_string(c.index));
    if (refused.count(what)) return false;
    field = value;
    return true;
  }
};

}  // namespace zentap::pages::testing
