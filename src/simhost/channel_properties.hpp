// Everything a setup stores about one channel.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/channel_key.hpp"

namespace simhost {

// IChannel::TypeCode values.
inline constexpr std::int32_t kTypeAnalogInput = 1;
inline constexpr std::int32_t kTypePluginValue = 5;
// A plugin channel that holds one current value (HasSingleValue) instead of a ring.
inline constexpr std::int32_t kTypeSingleValue = 6;

struct ChannelProperties {
  host::ChannelKey key;
  std::string name;
  std::string description;
  std::string unit;
  std::string comment;
  std::string note;
  bool used = false;
  std::int32_t color = 0x0000FF;
  double rangeMin = -10;
  double rangeMax = 10;
  float displayMin = -10;
  float displayMax = 10;
  double scale = 1;
  double offset = 0;
  std::int32_t typeCode = kTypeAnalogInput;
  bool async = false;
  std::array<bool, 16> flags{};
  // Signal source, e.g. "accel", "force", "sine frequency=50 amplitude=1" (see SourceSpec).
  std::string source = "none";
  // Explicit test point ("3Z+"); empty = read it from the name or the description.
  std::string point;
};

}  // namespace simhost
