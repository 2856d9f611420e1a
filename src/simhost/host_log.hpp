// The host's log and error list: bounded, time-stamped and safe to write from any thread.
// It is shared (not owned by any plugin), so a line a plugin wrote stays readable after the
// plugin is gone.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace simhost {

enum class LogKind { kLog, kError };

struct LogEntry {
  std::chrono::system_clock::time_point time;
  std::uint64_t sequence = 0;  // counts every line ever added, across both lists
  LogKind kind = LogKind::kLog;
  std::string text;
};

class HostLog {
 public:
  // Each list keeps its newest `capacity` lines; older ones are dropped and counted.
  explicit HostLog(std::size_t capacity = 10000);

  void Add(LogKind kind, const std::string& text);
  void Log(const std::string& text) { Add(LogKind::kLog, text); }
  void Error(const std::string& text) { Add(LogKind::kError, text); }

  std::vector<LogEntry> Entries(LogKind kind) const;
  std::vector<std::string> Texts(LogKind kind) const;
  // Lines dropped from the list because it was full.
  std::uint64_t Dropped(LogKind kind) const;
  std::size_t Capacity() const { return capacity_; }
  void Clear();

 private:
  struct List {
    std::deque<LogEntry> entries;
    std::uint64_t dropped = 0;
  };
  const List& Of(LogKind kind) const { return kind == LogKind::kLog ? log_ : errors_; }
  List& Of(LogKind kind) { return kind == LogKind::kLog ? log_ : errors_; }

  std::size_t capacity_;
  mutable std::mutex lock_;
  List log_;
  List errors_;
  std::uint64_t sequence_ = 0;
};

}  // namespace simhost
