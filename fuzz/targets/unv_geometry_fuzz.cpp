// The geometry of a universal file (coordinate systems, nodes 15 / 2411, trace lines 82 /
// 2416): read whole, or refused with UnvError / ConversionError; what was read is consistent.
#include <cstdlib>

#include "common/number_format.hpp"
#include "fuzz_support.hpp"
#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/geometry/unv_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file("geometry.unv");
  geometry::TUNVImport geometry;
  try {
    geometry.StartImport(file.Write(data, size));
  } catch (const geometry::UnvError&) {
  } catch (const common::ConversionError&) {
  }
  // Every trace line refers to nodes of the table or to none.
  if (static_cast<std::int64_t>(geometry.Nodes.size()) != geometry.MaxLabel + 1) std::abort();
  for (const auto& line : geometry.TraceLines) {
    for (const auto& node : line.Nodes) {
      if (node && node->Label.empty()) std::abort();
    }
  }
  geometry.Centre();
  return 0;
}
