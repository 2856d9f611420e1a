// The module model: chains, devices (modules) and channels, as discovered through the
// driver, with the user's channel settings and the rings that hold read samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module_clock.hpp"
#include "platform/es400/es400_driver.h"

namespace zentap {

inline constexpr std::uint32_t kTypeES411 = ES4XX_TYPE_ES411;
inline constexpr std::uint32_t kTypeES420 = ES4XX_TYPE_ES420;

class TES4xxDevice;
class TES4xxChannel;

class TES4xxChain {
 public:
  ES4xxHandle handle = 0;
  std::string ipAddress;
  std::int32_t index = 0;
  std::vector<TES4xxDevice*> devices;
  std::vector<TES4xxChannel*> channels;
};

class TES4xxDevice {
 public:
  bool IsES411() const { return type == kTypeES411; }
  bool IsES420() const { return type == kTypeES420; }

  ES4xxHandle handle = 0;
  TES4xxChain* chain = nullptr;
  std::uint32_t position = 0;
  std::string name;
  std::uint32_t serial = 0;
  std::uint32_t type = 0;
  std::vector<std::uint32_t> samplePeriods;  // driver order, fastest first
  bool synchronous = false;
  double factor = 1.0;  // raw value → physical value
  std::int32_t channelsPerModule = 0;
  std::vector<TES4xxChannel*> channels;

  // Running list.
  ES4xxHandle daqList = 0;
  std::vector<TES4xxChannel*> active;
  std::uint32_t period = 0;     // period of the running list, 100 ns units
  std::int64_t counter = 0;     // samples stored, lost ones included
  std::int64_t dropped = 0;     // synchronous samples before the alignment point
  bool hasStamp = false;        // a record has been seen since the start
  std::int64_t firstStamp = 0;  // unwrapped µs of the first record
  std::int64_t lastStamp = 0;   // unwrapped µs of the last record
  std::uint32_t lastRawStamp = 0;
  std::int64_t newSamples = 0;  // asynchronous samples not yet handed to the host
  bool readRecords = false;     // the last read brought records
  ModuleClockModel clock;       // the module's clock against the driver clock

  // Synchronous samples after the alignment point.
  std::int64_t AlignedCount() const { return counter - dropped; }
};

class TES4xxChannel {
 public:
  virtual ~TES4xxChannel() = default;
  virtual bool IsES411() const = 0;
  virtual double RangeMinimum() const = 0;
  virtual double RangeMaximum() const = 0;

  double PhysicalMinimum() const { return RangeMinimum() * k + n; }
  double PhysicalMaximum() const { return RangeMaximum() * k + n; }
  double ShownMinimum() const { return minimumAutomatic ? PhysicalMinimum() : manualMinimum; }
  double ShownMaximum() const { return maximumAutomatic ? PhysicalMaximum() : manualMaximum; }

  // Allocates the rings: values always, times for asynchronous channels.
  void AllocateBuffers(std::int32_t length, bool withTimes);
  std::int32_t RingLength() const { return static_cast<std::int32_t>(values.size()); }
  void Store(std::int64_t sampleIndex, float value);
  void StoreTimed(std::int64_t sampleIndex, float value, double time);
  float ValueAt(std::int64_t sampleIndex) const;
  double TimeAt(std::int64_t sampleIndex) const;

  ES4xxHandle handle = 0;
  TES4xxDevice* device = nullptr;
  std::string name;
  std::string description;
  std::string unit;
  std::int32_t index = 0;
  std::int32_t color = 0;
  bool used = true;
  double k = 1.0;
  double n = 0.0;
  double manualMinimum = 0.0;
  double manualMaximum = 0.0;
  bool minimumAutomatic = true;
  bool maximumAutomatic = true;
  std::vector<float> values;
  std::vector<double> times;  // asynchronous: unwrapped module stamp of each value, µs

  // Preview statistics since the last call.
  bool previewHasValue = false;
  float previewMinimum = 0;
  float previewMaximum = 0;
};

class TES411Channel : public TES4xxChannel {
 public:
  TES411Channel() { unit = "V"; }
  bool IsES411() const override { return true; }
  double RangeMinimum() const override { return -static_cast<double>(rangeMv) / 1000.0; }
  double RangeMaximum() const override { return static_cast<double>(rangeMv) / 1000.0; }

  std::uint32_t rangeMv = 10000;
  std::uint32_t lowPassMHz = 0;
  std::uint32_t sensorMv = 0;
  bool aaFilter = false;
  bool firFilter = false;
};

class TES420Channel : public TES4xxChannel {
 public:
  TES420Channel() { unit = std::string("\xB0") + "C"; }
  bool IsES411() const override { return false; }
  double RangeMinimum() const override;
  double RangeMaximum() const override;

  std::uint32_t lowPassMHz = 0;
  std::uint32_t thermocoupleType = 'K';
};

using TES4xxChainList = std::vector<std::unique_ptr<TES4xxChain>>;
using TES4xxDeviceList = std::vector<std::unique_ptr<TES4xxDevice>>;
using TES4xxChannelList = std::vector<std::unique_ptr<TES4xxChannel>>;

// Texts the setup pages show.
std::string ES411RangeText(std::uint32_t rangeMv);
std::string ES420TypeText(std::uint32_t typeCode);
// ES411 low-pass choices (mHz) allowed at `rate` Hz, in list order.
std::vector<std::uint32_t> ES411LowPassChoices(double rate);
// The entry before the choices: "Default (<first allowed> Hz)", standing for 0.
std::string ES411DefaultLowPassText(double rate);
bool ES411LowPassAllowed(std::uint32_t mHz, double rate);

}  // namespace zentap
