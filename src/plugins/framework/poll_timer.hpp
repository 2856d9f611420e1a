// The poll timer of a plugin: a user-interface timer whose ticks run the engine's poll at most
// once at a time (a poll that processes messages must not start another one) and swallow every
// failure of it, since a tick has nobody to report to.
#pragma once

#include <functional>
#include <string>

#include "suite_runtime.hpp"

namespace pluginfw {

class PollTimer {
 public:
  PollTimer(const std::string& name, int intervalMs, std::function<void()> poll);

  void Start() { timer_.Start(); }
  void Stop() { timer_.Stop(); }
  bool IsActive() const { return timer_.IsActive(); }
  int Interval() const { return timer_.Interval(); }
  bool Busy() const { return busy_; }

  // One guarded poll, as a tick runs it; notifications that poll the engine use it too.
  void RunOnce() noexcept;

 private:
  std::function<void()> poll_;
  bool busy_ = false;
  runtime::UiTimer timer_;
};

}  // namespace pluginfw
