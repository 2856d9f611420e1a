/*
 * Keeps two bounded deques, log and errors, behind one mutex; each Add stamps a line and, when its
 * list is full, drops the oldest line and counts it.
 */
#include "simhost/host_log.hpp"

#include <algorithm>

namespace simhost {

// A capacity of 0 becomes 1.
HostLog::HostLog(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void HostLog::Add(LogKind kind, const std::string& text) {
  // The text is copied before the lock is taken.
  LogEntry entry{{}, 0, kind, text};
  std::lock_guard guard(lock_);
  // Stamped under the lock, so time and sequence agree on the order of lines.
  entry.time = std::chrono::system_clock::now();
  entry.sequence = ++sequence_;
  List& list = Of(kind);
  if (list.entries.size() == capacity_) {
    list.entries.pop_front();
    ++list.dropped;
  }
  list.entries.push_back(std::move(entry));
}

std::vector<LogEntry> HostLog::Entries(LogKind kind) const {
  std::lock_guard guard(lock_);
  const List& list = Of(kind);
  return {list.entries.begin(), list.entries.end()};
}

std::vector<std::string> HostLog::Texts(LogKind kind) const {
  std::lock_guard guard(lock_);
  std::vector<std::string> texts;
  for (const auto& e : Of(kind).entries) texts.push_back(e.text);
  return texts;
}

std::uint64_t HostLog::Dropped(LogKind kind) const {
  std::lock_guard guard(lock_);
  return Of(kind).dropped;
}

void HostLog::Clear() {
  std::lock_guard guard(lock_);
  // Empties both lists and their drop counts; sequence_ keeps counting, so sequence numbers stay
  // unique after a clear.
  log_ = {};
  errors_ = {};
}

}  // namespace simhost
