// The replacement host's data file: read whole, then opened for replay and played through in
// blocks. A bad file raises HostError; replay memory stays within its documented limit.
#include <cstdlib>

#include "fuzz_support.hpp"
#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "small_host.hpp"
#include "simhost/data_file.hpp"
#include "simhost/engine.hpp"
#include "simhost/replay_session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile file("data.qld");
  const std::string& path = file.Write(data, size);
  simhost::StoredData stored;
  try {
    stored = simhost::ReadDataFile(path);
  } catch (const host::HostError&) {
    return 0;
  }
  if (stored.samples.size() != stored.channels.size()) std::abort();
  static const auto app = SmallHost();
  try {
    app->OpenDataFile(path);
  } catch (const host::HostError&) {
    return 0;
  }
  simhost::ReplaySession& replay = *app->GetEngine().Replay();
  const std::int64_t frames = stored.SampleCount();
  replay.Prepare(0, frames, 0, frames, 256);
  for (int block = 0; block < 64 && replay.NextBlock(); ++block) {
  }
  app->CloseDataFile();
  return 0;
}
