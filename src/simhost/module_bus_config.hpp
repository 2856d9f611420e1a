// The module bus as a setup describes it: how many positions the bus has and which modules are
// fitted where (docs/simhost.md, "Module bus").
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace simhost {

// Module kinds the bus knows; only analog output modules answer commands.
inline constexpr std::int16_t kModuleKindAnalogOutput = 5;

struct FittedModule {
  std::int32_t position = 0;
  std::int16_t kind = kModuleKindAnalogOutput;
  // Character code of the output range: '0' 0..20 mA, '1' 4..20 mA, '2' 0..10 V.
  std::int16_t rangeCode = '0';
  // The safe value a fresh module holds (and outputs at power-up), in range units.
  double safeValue = 0;
  friend bool operator==(const FittedModule&, const FittedModule&) = default;
};

struct ModuleBusConfig {
  // Positions 0 .. positions − 1; position p is bus address p ("FF" for 0). At most 255.
  std::int32_t positions = 0;
  std::vector<FittedModule> modules;  // ascending positions, each at most once
  friend bool operator==(const ModuleBusConfig&, const ModuleBusConfig&) = default;
};

// The bus address of a position: two upper-case hex digits, "FF" for position 0.
inline std::string BusAddress(std::int32_t position) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", position == 0 ? 0xFF : position & 0xFF);
  return text;
}

}  // namespace simhost
