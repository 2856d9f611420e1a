// Universal-file data types of channel units: the code and axis label a measured
// function carries for its response and its excitation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace project {

std::int32_t GetSpecDataType(std::string_view units, bool isExcitation);
std::string GetAxisLabel(std::string_view units, bool isExcitation);

}  // namespace project
