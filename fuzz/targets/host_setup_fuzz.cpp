// The replacement host's setup file: parsed, applied to a host, and a few blocks produced from
// it. A bad file raises HostError naming its line; a good one runs without overflow, hang or
// unbounded memory.
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "small_host.hpp"
#include "simhost/setup_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  simhost::Setup setup;
  try {
    setup = simhost::ParseSetup(text, "fuzz.qls");
  } catch (const host::HostError&) {
    return 0;
  }
  static const auto app = SmallHost();
  try {
    app->GetEngine().ApplySetup(setup);
  } catch (const host::HostError&) {
    return 0;
  }
  // Setups that read back must format to what they read.
  if (simhost::FormatSetup(simhost::ParseSetup(simhost::FormatSetup(setup), "again")) !=
      simhost::FormatSetup(setup)) {
    std::abort();
  }
  app->SetRunMode(host::kRunModeScope);
  for (int block = 0; block < 3; ++block) app->AdvanceSamples(256);
  app->Stop();
  return 0;
}
