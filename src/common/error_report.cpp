/*
 * Keeps one process-wide exception handler behind a mutex and forwards place-tagged exceptions to
 * it, and appends timestamped error lines to a log file in a program folder while passing each
 * report to a caption sink. HandleException copies the handler under the lock and calls it
 * outside, so a handler may itself install or clear handlers. Before each report ErrorLog checks
 * the write bits of the log file, then of the folder; when either has none it shows the matching
 * protection caption and writes nothing.
 */
#include "common/error_report.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

namespace common {

namespace {

struct HandlerSlot {
  std::mutex lock;
  ApplicationExceptionHandler handler;
};

HandlerSlot& Slot() {
  static HandlerSlot slot;
  return slot;
}

// Read-only means: the object exists and has no write bit for anyone. The permission bits
// decide, not a failed open, so the rule also holds for a process running as root.
bool ExistsWithoutWriteBits(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Any one of the three write bits counts as writable, e.g. mode 0444 is protected and 0644 is
  // not.
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string DateText(const LogDateTime& t) {
  return TwoDigits(t.day) + "." + TwoDigits(t.month) + "." + std::to_string(t.year);
}

std::string TimeText(const LogDateTime& t) {
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

}  // namespace

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
  std::lock_guard guard(Slot().lock);
  Slot().handler = std::move(handler);
}

void ClearApplicationExceptionHandler() { SetApplicationExceptionHandler(nullptr); }

void HandleException(const std::exception& e, std::string_view place) {
  const ReportedError reported(std::string(e.what()) + " in module \"" + std::string(place) + "\"");
  ApplicationExceptionHandler handler;
  {
    std::lock_guard guard(Slot().lock);
    handler = Slot().handler;
  }
  // Without a handler the ReportedError itself is thrown, so a caller of GuardedCall sees the
  // extended message propagate out of it.
  if (!handler) throw reported;
  handler(reported);
}

bool GuardedCall(std::string_view place, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    HandleException(e, place);
    return false;
  }
}

LogDateTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r fills the caller's tm rather than shared static storage; tm_year counts from 1900
  // and tm_mon from 0, hence the two offsets.
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

ErrorLog::ErrorLog(std::filesystem::path programFolder, CaptionSink caption, Clock clock)
    : folder_(std::move(programFolder)), caption_(std::move(caption)), clock_(std::move(clock)) {}

void ErrorLog::SetStackTextProvider(StackTextProvider provider) {
  stack_texts_ = std::move(provider);
}

bool ErrorLog::HandleExc(std::string_view message) {
  if (WriteProtected()) return false;
  // The trailing space makes stack entries join as "boom , f1, f2" for message "boom" and entries
  // f1 and f2.
  std::string text = std::string(message) + " ";
  if (stack_texts_) {
    for (const std::string& entry : stack_texts_()) {
      if (!entry.empty()) text += ", " + entry;
    }
  }
  return Report("Modalyx !!ERROR!!: ", text);
}

bool ErrorLog::VortaGetError(std::string_view message) {
  if (WriteProtected()) return false;
  return Report("Quillon !!ERROR!!: ", std::string(message));
}

bool ErrorLog::WriteProtected() {
  if (ExistsWithoutWriteBits(LogPath())) {
    SetCaption(std::string(kFileProtectedCaption));
    return true;
  }
  if (ExistsWithoutWriteBits(folder_)) {
    SetCaption(std::string(kFolderProtectedCaption));
    return true;
  }
  return false;
}

void ErrorLog::SetCaption(const std::string& caption) {
  if (caption_) caption_(caption);
}

bool ErrorLog::Report(std::string_view captionPrefix, const std::string& text) {
  SetCaption(std::string(captionPrefix) + text);
  const LogDateTime now = clock_();
  std::ofstream out(LogPath(), std::ios::binary | std::ios::app);
  out << "Error: " << text << " Date: " << DateText(now) << " Time: " << TimeText(now) << '\n';
  out.close();
  // close flushes the stream, so testing it afterwards catches failures of opening, writing and
  // flushing alike.
  return static_cast<bool>(out);
}

}  // namespace common
