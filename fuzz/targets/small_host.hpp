// One replacement host for all inputs of a target (making a host per input would cost more
// than reading the input): small rings, since the run's memory is not what is tested; each
// input replaces its setup or data file, so nothing of an earlier input is read.
#pragma once

#include <memory>

#include "simhost/app.hpp"

inline std::shared_ptr<simhost::SimApp> SmallHost() {
  simhost::Options options;
  options.historySeconds = 0.1;
  return simhost::CreateApp(options);
}
