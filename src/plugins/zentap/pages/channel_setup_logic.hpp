// The channel setup dialog without widgets: what it loads, which inputs it marks red and
// what "Ok" does, in its order, through the module control.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_control.hpp"

namespace zentap::pages {

inline constexpr std::uint32_t kRangeValues[] = {60000, 10000, 1000, 100};
inline constexpr std::uint32_t kThermocoupleCodes[] = {'B', 'E', 'J', 'K', 'N', 'R', 'S', 'T'};
inline constexpr const char* kAutomatic = "Automatic";
inline constexpr const char* kDefault = "Default";

// The dialog's fields as texts, indices and flags.
struct ChannelSetupFields {
  std::string name, description, unit;
  std::int32_t color = 0;
  std::string minimum, maximum, k, n;
  // ES411
  int rangeIndex = -1;
  std::string supplyVoltage;  // V
  bool firFilter = false;
  bool aaFilter = false;
  std::vector<std::string> lowPassItems;     // Hz
  std::vector<std::uint32_t> lowPassValues;  // mHz, 0 for the default entry
  int lowPassIndex = -1;
  // ES420
  int thermocoupleIndex = -1;
  std::string lowPassMilliHertz;
};

// Input checks behind the red marks.
bool MinMaxValid(const std::string& text);         // "Automatic" or a number
bool FactorValid(const std::string& text);         // a number
bool SupplyVoltageValid(const std::string& text);  // 0 or 3.5 .. 15
bool ES420LowPassValid(const std::string& text);   // "Default", 0 or 50 .. 5000

// What "Ok" makes of the typed values.
std::uint32_t SupplyVoltageMv(const std::string& text);  // 0 unless 3500 .. 15000 mV
std::uint32_t ES420LowPassMHz(const std::string& text);  // 0 unless 50 .. 5000 mHz

std::vector<std::string> RangeItems();
std::vector<std::string> ThermocoupleItems();

class ChannelSetupLogic {
 public:
  ChannelSetupLogic(ModuleControl& control, TES4xxChannel& channel)
      : control_(control), channel_(channel) {}

  std::string Caption() const { return "Channel setup for " + channel_.name; }
  bool IsES411() const { return channel_.IsES411(); }
  TES4xxChannel& Channel() { return channel_; }

  ChannelSetupFields Load() const;
  // "Ok": stops the modules, hands the sensor values to the driver, takes the channel
  // values, applies the chain configurations and starts the preview again.
  void Accept(const ChannelSetupFields& fields);

 private:
  void AcceptES411(TES411Channel& channel, const ChannelSetupFields& fields);
  void AcceptES420(TES420Channel& channel, const ChannelSetupFields& fields);

  ModuleControl& control_;
  TES4xxChannel& channel_;
};

}  // namespace zentap::pages
