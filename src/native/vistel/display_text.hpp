// The texts the host shows for a feature value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vistel {

// "Auto", "Oneshot", "%d" or the shutter time as "%1.2f ms"; none for an unknown feature.
std::optional<std::string> DisplayText(std::int32_t feature, double value);

}  // namespace vistel
