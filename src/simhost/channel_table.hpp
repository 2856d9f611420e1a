// The logic of the setup screen's channel table: one row per input channel with the columns
// used flag, name, unit, range minimum, range maximum and signal source, read and edited as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace simhost {

class Engine;

class ChannelTable {
 public:
  enum Column : std::int32_t { kUsed, kName, kUnit, kRangeMin, kRangeMax, kSource, kColumns };
  static const std::vector<std::string>& Headers();

  explicit ChannelTable(Engine& engine) : engine_(engine) {}
  std::int32_t Rows() const;
  std::string Cell(std::int32_t row, std::int32_t column) const;
  bool Used(std::int32_t row) const;
  // Applies an edit; returns an empty text when taken, else the reason (nothing changes then).
  std::string Edit(std::int32_t row, std::int32_t column, const std::string& text);

 private:
  Engine& engine_;
};

// The settings of the hardware-setup dialog.
struct HardwareSettings {
  double sampleRate = 0;
  std::string excitation;  // "hammer" or "shaker"
  double hammerHeight = 0;
  double hammerIntervalS = 0;
  double shakerRms = 0;
  double rotorRpm = 0;
  std::uint64_t seed = 0;
};

HardwareSettings ReadHardwareSettings(const Engine& engine);
// Validates and applies as one setup change; raises HostError and changes nothing on a fault.
void ApplyHardwareSettings(Engine& engine, const HardwareSettings& settings);

}  // namespace simhost
