/*
 * Runs the poll for timer ticks and direct RunOnce calls alike; a shared busy flag stops polls
 * from nesting.
 */
#include "poll_timer.hpp"

namespace pluginfw {

PollTimer::PollTimer(const std::string& name, int intervalMs, std::function<void()> poll)
    : poll_(std::move(poll)), timer_(name, intervalMs, [this] { RunOnce(); }) {}

void PollTimer::RunOnce() noexcept {
  if (busy_) return;
  busy_ = true;
  try {
    poll_();
  } catch (...) {
  }
  busy_ = false;
}

}  // namespace pluginfw
