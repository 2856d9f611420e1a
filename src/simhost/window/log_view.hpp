// The Log and Errors lists of the log dock: the host log's lines with their time, the number of
// error lines not seen yet (the Errors tab's badge) and Clear.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simhost/host_log.hpp"

namespace simhost::window {

struct LogRow {
  std::string time;  // local time "HH:MM:SS.mmm"
  std::string text;
};

class LogView {
 public:
  explicit LogView(std::shared_ptr<HostLog> log);

  // Takes the lines added since the last call; true when either list changed. Lines the log
  // dropped because it was full leave the lists too.
  bool Refresh();
  const std::vector<LogRow>& Rows(LogKind kind) const {
    return kind == LogKind::kLog ? log_ : errors_;
  }
  // Error lines that arrived since the errors were last seen, those the full log dropped before
  // this view took them included.
  std::size_t UnseenErrors() const { return unseen_; }
  // The Errors list was shown.
  void MarkErrorsSeen() { unseen_ = 0; }
  // Empties the host log and both lists.
  void Clear();

  static std::string FormatTime(std::chrono::system_clock::time_point time);

 private:
  std::shared_ptr<HostLog> source_;
  std::vector<LogRow> log_;
  std::vector<LogRow> errors_;
  std::uint64_t lastSequence_ = 0;
  std::size_t unseen_ = 0;
  // The log's dropped counts at the last Refresh.
  std::uint64_t droppedLog_ = 0;
  std::uint64_t droppedErrors_ = 0;
};

}  // namespace simhost::window
