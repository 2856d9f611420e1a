// The table of NI data-acquisition boards the plugin knows (TMXBoardProps): a model name and 16
// properties per row. The plugin reads three of them: the analog input count (property 2), the
// analog output count (property 13) and the board class code (property 16).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace anvolt {

struct TMXBoardProps {
  const char* model;
  std::array<std::int32_t, 16> props;  // property n is props[n - 1]

  std::int32_t AIChannels() const { return props[1]; }
  std::int32_t AOChannels() const { return props[12]; }
  std::int32_t ClassCode() const { return props[15]; }
  // Offered for output: at least one output, and not a low-class board with inputs.
  bool OffersOutput() const {
    return AOChannels() >= 1 && !(ClassCode() <= 3 && AIChannels() != 0);
  }
};

std::span<const TMXBoardProps> BoardTable();
// The row whose model equals `productType` exactly, or none.
std::optional<std::size_t> FindBoard(const std::string& productType);

}  // namespace anvolt
