// One output entry of Outvane (a Tessel analog output module and what drives it), the output
// ranges, the mapping of a source value onto a range and the texts of the module commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace outvane {

inline constexpr const char* kNoChannel = " ";
inline constexpr const char* kConstantChannel = "set predefined as constant";
inline constexpr const char* kDirect = "Direct";
inline constexpr const char* kConstant = "Constant";
// The six source buffers in the order the page offers them.
inline constexpr const char* kSourceBuffers[] = {"Direct",      "Reduced RMS", "Reduced AVE",
                                                 "Reduced MIN", "Reduced MAX", "Constant"};
inline constexpr std::int16_t kAnalogOutputKind = 5;
inline constexpr std::int32_t kModuleTimeout = 50;

struct TAOut {
  std::int32_t ModuleNumber = 0;
  std::string ModuleName;
  std::string ChannelName;
  std::string SourceBuffer;
  std::int32_t RangeCode = 0;
  float MinRange = 0;
  float MaxRange = 0;
  std::string ChannelUnit;
  std::int64_t ChannelColor = 0;
  float LastSent = -1;
  float Predefined = 0;
  friend bool operator==(const TAOut&, const TAOut&) = default;
};

// An output range: bottom and top in range units, its text and unit.
struct OutputRange {
  float bottom;
  float top;
  const char* text;
  const char* unit;
};
// The range of '0', '1' or '2'; nothing for any other code.
std::optional<OutputRange> RangeOf(std::int32_t rangeCode);

// True when the entry drives its module from a host channel (a source channel chosen and a
// source other than Constant) and belongs to a module.
bool HasSource(const TAOut& entry);

// The module's output for source value x: the range mapping in single precision, clamped into
// the range. Nothing for an unknown range, an empty source interval or a non-finite result.
std::optional<float> MapToRange(const TAOut& entry, float x);
// `value` clamped into the range of `rangeCode` (unchanged for an unknown code or NaN).
float ClampToRange(std::int32_t rangeCode, float value);

// The bus address: two upper-case hex digits, module 0 as "FF".
std::string ModuleAddress(std::int32_t moduleNumber);
// The value field of "#": integer part with at least two digits, ".", three truncated decimals.
std::string FormatValue(float value);
std::string SetValueCommand(std::int32_t moduleNumber, float value);
std::string StatusCommand(std::int32_t moduleNumber);
std::string ResetStatusCommand(std::int32_t moduleNumber);
std::string TakeSafeValueCommand(std::int32_t moduleNumber);
std::string WatchdogCommand(std::int32_t moduleNumber, bool arm, const std::string& timeHex);
inline constexpr const char* kHeartbeatCommand = "~**\r";
// The fifth character of a status reply: '4' when the module's watchdog has tripped. A shorter
// reply counts as not tripped.
bool ReportsTripped(const std::string& statusReply);
inline bool Accepted(const std::string& reply) { return reply == ">\r"; }

// A new entry for module `position` with range `rangeCode`.
TAOut NewEntry(std::int32_t position, std::int32_t rangeCode, std::int64_t color);

// The watchdog time text: empty or two hex digits; the tenths of a second it holds.
bool ValidWatchdogHex(const std::string& text);
std::optional<int> WatchdogTenths(const std::string& text);

}  // namespace outvane
