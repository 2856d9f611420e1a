/*
 * Mirrors the host log's two streams, normal lines and errors, into row lists with formatted local
 * timestamps, and counts errors the user has not yet seen. Refresh compares both streams against
 * one shared lastSequence_ mark and per-stream counts of dropped lines. Clear empties both the
 * source and this view.
 */
#include "simhost/window/log_view.hpp"

#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace simhost::window {

LogView::LogView(std::shared_ptr<HostLog> log) : source_(std::move(log)) {
  // A null log is refused at once, so source_ is never null later.
  if (!source_) throw std::invalid_argument("LogView needs a host log");
}

std::string LogView::FormatTime(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis < 0 ? millis + 1000 : millis));
  return text;
}

bool LogView::Refresh() {
  bool changed = false;
  // lastSequence_ is updated only after both kinds are read, so both compare against the same
  // earlier mark.
  std::uint64_t newest = lastSequence_;
  for (LogKind kind : {LogKind::kLog, LogKind::kError}) {
    const std::uint64_t dropped = source_->Dropped(kind);
    const std::vector<LogEntry> entries = source_->Entries(kind);
    std::vector<LogRow>& rows = kind == LogKind::kLog ? log_ : errors_;
    std::uint64_t& droppedBefore = kind == LogKind::kLog ? droppedLog_ : droppedErrors_;
    // A dropped count that went backwards means the source was reset, so counting starts again
    // from 0.
    if (dropped < droppedBefore) droppedBefore = 0;  // the log was cleared meanwhile
    const std::uint64_t newlyDropped = dropped - droppedBefore;
    droppedBefore = dropped;
    // The log keeps its newest lines only: rows of lines it dropped go too.
    std::size_t kept = 0;
    for (const LogEntry& e : entries) {
      // Entries at or below the mark are lines the view already holds. Any older rows beyond that
      // count belong to lines the log has dropped and are removed from the front. Example: 5 rows
      // but 3 old entries left removes 2.
      if (e.sequence <= lastSequence_) ++kept;
    }
    const std::size_t removed = kept < rows.size() ? rows.size() - kept : 0;
    if (removed > 0) {
      rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(removed));
      changed = true;
    }
    // An error dropped before this view took it still happened: it counts as unseen.
    if (kind == LogKind::kError && newlyDropped > removed) {
      unseen_ += static_cast<std::size_t>(newlyDropped - removed);
      changed = true;
    }
    for (const LogEntry& e : entries) {
      if (e.sequence <= lastSequence_) continue;
      rows.push_back({FormatTime(e.time), e.text});
      if (kind == LogKind::kError) ++unseen_;
      if (e.sequence > newest) newest = e.sequence;
      changed = true;
    }
  }
  lastSequence_ = newest;
  return changed;
}

void LogView::Clear() {
  source_->Clear();
  log_.clear();
  errors_.clear();
  // The dropped counters restart along with the source's own cleared log.
  unseen_ = 0;
  droppedLog_ = droppedErrors_ = 0;
}

}  // namespace simhost::window
