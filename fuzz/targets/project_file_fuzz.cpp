// The project file read by a project on the replacement host: measurement parameters, exported
// file names, the geometry file name, the host setup it embeds (loaded into the host), the
// calculator's channel settings and the display section (the five graphs). A damaged file
// raises StreamError, HostError or ConversionError and nothing else.
#include <memory>
#include <vector>

#include "common/number_format.hpp"
#include "common/stream.hpp"
#include "display_graphs.hpp"
#include "fuzz_support.hpp"
#include "host/host_error.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/project/frf_project.hpp"
#include "simhost/app.hpp"
#include "small_host.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile scratch("project-folder");
  static const auto app = SmallHost();
  engine::TAveFRFCalc calc;
  project::TFRFProject project(app, calc, scratch.Folder());
  DisplayGraphs displays;
  project.OnReadExtra = [&](common::Stream& s) { displays.Read(s); };
  common::MemoryStream stream(std::vector<std::uint8_t>(data, data + size));
  try {
    project.ReadFromStream(stream);
  } catch (const common::StreamError&) {
  } catch (const host::HostError&) {
  } catch (const common::ConversionError&) {
  }
  return 0;
}
