// The engine's private run-time state, shared by its translation units.
#pragma once

#include <deque>
#include <string>

#include "engine/benchor_engine.hpp"

namespace benchor {

struct BenchorEngine::State {
  LinkFactory linkFactory = MakeLink;
  // IndiMaster result lines still to send, and whether every bound output has its line.
  std::deque<std::string> lines;
  bool resultsComplete = false;
  // Statistics window end in the cycle-count channel's ring (-1 / -1.0: no window).
  std::int64_t windowEnd = -1;
  double windowEndTime = -1.0;
  double busyStart = 0;
  std::string rigFileName;  // UTF-8, already checked
  bool storeFlag = false;
  std::string setupPath;  // for command 5
  std::string dataPath;   // for commands 6 and 8
  // Replies queued for command 7, one per posted 7, so two requests answered before the host
  // runs the commands each get their own reply.
  std::deque<std::string> replies;
};

// The IndiMaster settings of the serial link (defaults for any other link).
struct BenchorEngine::IndiMasterOptions {
  char endChars[6] = {'a', 'm', 'n', 'x', 's', 'v'};
  bool scopeAfterStore = true;
  bool scopeOnRem = true;
  bool scopeOnReset = true;
};

}  // namespace benchor
