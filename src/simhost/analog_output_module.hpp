// A simulated Tessel analog output module on the host's module bus: the ASCII commands it
// answers, its present output, its safe value and its host watchdog, which runs on the bus's
// clock (docs/simhost.md, "Module bus").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace simhost {

class AnalogOutputModule {
 public:
  // `rangeCode` '0' 0..20 mA, '1' 4..20 mA, '2' 0..10 V; the output starts at `safeValue`.
  AnalogOutputModule(std::int32_t position, std::int16_t rangeCode, double safeValue);

  std::int32_t Position() const { return position_; }
  // Two upper-case hex digits; position 0 answers to "FF".
  const std::string& Address() const { return address_; }
  std::int16_t RangeCode() const { return rangeCode_; }
  double RangeLow() const;
  double RangeHigh() const;
  const char* RangeText() const;

  // One command addressed to this module ('#' or '~' then the address, then `body`), handled
  // at bus time `now`; answers the reply with its carriage return.
  std::string Handle(char lead, std::string_view body, double now);
  // "~**": restarts the timer when armed and not tripped.
  void Kick(double now);
  // Trips the watchdog when its time has run out by `now`.
  void Update(double now);

  double Output() const { return output_; }
  double SafeValue() const { return safe_; }
  bool Tripped() const { return tripped_; }
  bool Armed() const { return armed_; }
  // The watchdog time in tenths of a second (0 until one was set).
  std::int32_t WatchdogTenths() const { return tenths_; }
  // Bus time of the last start of the timer, and of the last trip (−1: none yet).
  double LastKick() const { return lastKick_; }
  double TripTime() const { return tripTime_; }
  // How many "#" values it took.
  std::int64_t ValuesTaken() const { return taken_; }

 private:
  std::string Reply(char lead, const std::string& rest = {}) const;
  bool ParseValue(std::string_view text, double& value) const;

  std::int32_t position_;
  std::string address_;
  std::int16_t rangeCode_;
  double safe_;
  double output_;
  bool tripped_ = false;
  bool armed_ = false;
  std::int32_t tenths_ = 0;
  double lastKick_ = 0;
  double tripTime_ = -1;
  std::int64_t taken_ = 0;
};

// The range of a range code: bottom, top and text; false for an unknown code.
bool RangeOfCode(std::int16_t code, double& low, double& high, const char** text = nullptr);

}  // namespace simhost
