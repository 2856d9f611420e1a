// Application-wide error reporting without any window: HandleException routes an exception
// with its place name to the installed handler, GuardedCall wraps a routine body, and
// ErrorLog writes "ErrorLog.txt" lines and the error caption. Used by the window program,
// the engine and every routine that reports with a place name.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The exception raised by HandleException when no application handler is installed.
class ReportedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using ApplicationExceptionHandler = std::function<void(const std::exception&)>;

void SetApplicationExceptionHandler(ApplicationExceptionHandler handler);
void ClearApplicationExceptionHandler();

// Extends e's message by " in module \"<place>\"" and hands a ReportedError with that message
// to the application handler; raises it when no handler is installed.
void HandleException(const std::exception& e, std::string_view place);

// Runs body; a std::exception escaping it goes to HandleException(e, place).
// Returns true when body completed without an exception.
bool GuardedCall(std::string_view place, const std::function<void()>& body);

struct LogDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The current local date and time.
LogDateTime LocalNow();

// Writes the error log in a program folder and reports each error in the window caption.
// Dates are written as dd.mm.yyyy, times as hh:nn:ss (24 hours).
class ErrorLog {
 public:
  using CaptionSink = std::function<void(const std::string&)>;
  using Clock = std::function<LogDateTime()>;
  using StackTextProvider = std::function<std::vector<std::string>()>;

  static constexpr std::string_view kFileName = "ErrorLog.txt";
  static constexpr std::string_view kFileProtectedCaption =
      "!!ERROR!!: Can not write to ErrorLog.txt. File is write protected !";
  static constexpr std::string_view kFolderProtectedCaption =
      "!!ERROR!!: Can not create ErrorLog.txt. path is write protected !";

  ErrorLog(std::filesystem::path programFolder, CaptionSink caption, Clock clock = LocalNow);

  // Texts of the last call stack, appended to each reported exception (empty texts skipped).
  void SetStackTextProvider(StackTextProvider provider);

  // Report of an exception of this program. Returns true when the log line was written.
  bool HandleExc(std::string_view message);
  bool HandleExc(const std::exception& e) { return HandleExc(std::string_view(e.what())); }
  // Report of an error the host signalled. Returns true when the log line was written.
  bool VortaGetError(std::string_view message);

  std::filesystem::path LogPath() const { return folder_ / kFileName; }

 private:
  bool Report(std::string_view captionPrefix, const std::string& text);
  bool WriteProtected();
  void SetCaption(const std::string& caption);

  std::filesystem::path folder_;
  CaptionSink caption_;
  Clock clock_;
  StackTextProvider stack_texts_;
};

}  // namespace common
