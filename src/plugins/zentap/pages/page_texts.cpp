/*
 * Builds the strings the pages show from model objects and numbers, with numeric formatting and
 * parsing going through common's FormatGeneral and StrToFloatP.
 */
#include "page_texts.hpp"

#include <string>

#include "common/number_format.hpp"

namespace zentap::pages {

std::string FloatText(double value) { return common::FormatGeneral(value); }

std::string GeneralText(double value, int digits) { return common::FormatGeneral(value, digits); }

std::optional<double> ParseNumber(std::string_view text) {
  try {
    // A ConversionError from StrToFloatP becomes an empty result, so the caller just sees no
    // number.
    return common::StrToFloatP(text);
  } catch (const common::ConversionError&) {
    return std::nullopt;
  }
}

std::string RateText(std::uint32_t period) {
  // A zero period is divided as 1; otherwise period 1000 gives 10,000,000 / 1000 = 10000.
  return FloatText(1e7 / static_cast<double>(period == 0 ? 1 : period));
}

std::string ChainTabText(const TES4xxChain& chain) {
  return "Chain " + std::to_string(chain.index) + " (IP:" + chain.ipAddress + ")";
}

std::string ChainNodeText(const TES4xxChain& chain) { return "IP: " + chain.ipAddress; }

std::string ModuleKindText(std::uint32_t type) {
  if (type == kTypeES411) return "ZENTAP-V4";
  if (type == kTypeES420) return "ZENTAP-TH8";
  // An unknown type gives an empty kind, so ModuleNodeText then starts directly with " (SN:".
  return {};
}

std::string ModuleNodeText(const TES4xxDevice& device) {
  return ModuleKindText(device.type) + " (SN:" + std::to_string(device.serial) + ")";
}

std::string ChannelNodeText(const TES4xxChannel& channel) {
  // Both range bounds use 5 significant digits, each followed by the channel's own unit.
  return "Channel " + std::to_string(channel.index) + "  (" +
         GeneralText(channel.RangeMinimum(), 5) + channel.unit + " ... " +
         GeneralText(channel.RangeMaximum(), 5) + channel.unit + ")";
}

std::string ModuleUnit(const TES4xxChannel& channel) {
  return channel.IsES411() ? "V" : std::string("\xB0") + "C";
}

}  // namespace zentap::pages
