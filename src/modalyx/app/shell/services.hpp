// The services through which the window program's logic reaches the desktop: file and folder
// dialogs, the help viewer, the printer and the wait cursor. The window program installs Qt
// implementations; tests install scripted ones (scripted_services.hpp). Message boxes go
// through common::MessageService.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace appshell {

// Filters are written "Description|*.ext" pairs, several pairs joined by '|'
// ("Quillon FRF project|*.vfs").
class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // The chosen existing file, or nullopt when cancelled.
  virtual std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                              const std::string& folder,
                                              const std::string& fileName) = 0;
  // The chosen file name (with `defaultSuffix` added when it has none), or nullopt. Never
  // asks whether an existing file may be replaced: the program asks that itself.
  virtual std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                              const std::string& folder,
                                              const std::string& fileName,
                                              const std::string& defaultSuffix) = 0;
  virtual std::optional<std::string> ChooseFolder(const std::string& title,
                                                  const std::string& folder) = 0;
};

class HelpViewer {
 public:
  virtual ~HelpViewer() = default;
  // Shows a help page; false when it cannot be shown.
  virtual bool Open(const std::filesystem::path& page) = 0;
};

class Printer {
 public:
  virtual ~Printer() = default;
  // Prints text lines on pages of the chosen printer; false when the user cancelled or
  // the printer failed.
  virtual bool PrintLines(const std::string& jobName, const std::vector<std::string>& lines) = 0;
};

// One line of text asked from the user (title, prompt, default answer).
class TextInput {
 public:
  virtual ~TextInput() = default;
  // The text entered, or nullopt when the user cancelled.
  virtual std::optional<std::string> InputQuery(const std::string& title,
                                                const std::string& prompt,
                                                const std::string& defaultText) = 0;
};

// The wait cursor while a file is opened, saved or imported.
class BusyIndicator {
 public:
  virtual ~BusyIndicator() = default;
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;
};

class WaitCursor {
 public:
  explicit WaitCursor(BusyIndicator& busy) : busy_(busy) { busy_.BeginWait(); }
  ~WaitCursor() { busy_.EndWait(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  BusyIndicator& busy_;
};

// "Description|*.ext|…" → the patterns (["*.ext", …]).
std::vector<std::string> FilterPatterns(const std::string& filter);

}  // namespace appshell
