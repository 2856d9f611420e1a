// Texts and numbers shown on the pages: rate entries, chain tabs, tree lines and the
// number formats they use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plugins/zentap/es_model.hpp"

namespace zentap::pages {

// Shortest form with 15 significant digits (the rate combos).
std::string FloatText(double value);
// General format with `digits` significant digits.
std::string GeneralText(double value, int digits);
// A number typed with "." or "," as decimal separator; none for anything else.
std::optional<double> ParseNumber(std::string_view text);

// FloatText(10,000,000 / period).
std::string RateText(std::uint32_t period);
// "Chain " + index + " (IP:" + address + ")".
std::string ChainTabText(const TES4xxChain& chain);

// Hardware tree lines.
std::string ChainNodeText(const TES4xxChain& chain);
std::string ModuleNodeText(const TES4xxDevice& device);
std::string ChannelNodeText(const TES4xxChannel& channel);
// "ZENTAP-V4" or "ZENTAP-TH8" by module type ("" for others).
std::string ModuleKindText(std::uint32_t type);
// The unit of the module range: "V" or degree Celsius.
std::string ModuleUnit(const TES4xxChannel& channel);

}  // namespace zentap::pages
