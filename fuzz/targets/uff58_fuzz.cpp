// Measured functions as universal-file dataset 58: every dataset read by ReadUffFunction gives
// a function or UnvError / ConversionError; ImportUFF of the whole file reports what it cannot
// take and keeps the rest, within its documented limits.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/error_report.hpp"
#include "common/number_format.hpp"
#include "fuzz_support.hpp"
#include "modalyx/geometry/uff_functions.hpp"
#include "modalyx/geometry/unv_text.hpp"

namespace {

void ReadEveryDataset(const std::string& text) {
  const auto lines = geometry::SplitLines(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (geometry::TrimView(lines[i]) != "58" || !geometry::IsDelimiter(lines[i - 1])) continue;
    std::size_t index = i + 1;
    try {
      const geometry::UffFunction f = geometry::ReadUffFunction(lines, index);
      if (f.re.size() != static_cast<std::size_t>(f.count) || f.im.size() != f.re.size())
        std::abort();
    } catch (const geometry::UnvError&) {
    } catch (const common::ConversionError&) {
    }
    if (index < i) std::abort();
    i = std::max(i, index);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file("functions.unv");
  static const bool quiet = [] {
    common::SetApplicationExceptionHandler([](const std::exception&) {});
    return true;
  }();
  (void)quiet;
  ReadEveryDataset(std::string(reinterpret_cast<const char*>(data), size));
  project::TFRFData results;
  float start = -1, end = -1;
  geometry::ImportUFF(results, start, end, file.Write(data, size));
  return 0;
}
