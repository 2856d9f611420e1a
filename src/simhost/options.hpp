// How a host instance is created.
#pragma once

#include <cstdint>
#include <string>

#include "host/app.hpp"
#include "simhost/setup.hpp"

namespace simhost {

struct Options {
  host::HostVersion version{6, 5, 2};
  // The setup the host starts with and that NewSetup restores.
  Setup defaultSetup = DefaultSetup();
  // Samples per chunk = RefreshInterval · sample rate; new-data is raised after each chunk.
  std::int32_t refreshIntervalMs = 100;
  // Each channel holds this many seconds of samples (at least 4096 samples); a block
  // connection that falls further behind loses data.
  double historySeconds = 10;
  // Folder of the host's data files (IApp::DataPath); empty = the client path + "data/".
  std::string dataPath;
};

}  // namespace simhost
