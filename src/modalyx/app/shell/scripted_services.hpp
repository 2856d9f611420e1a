// Scripted desktop services for tests: every request is recorded, and answers come from
// queues the test fills (an empty queue answers "cancelled").
#pragma once

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "modalyx/app/shell/services.hpp"

namespace appshell {

// Each of the three dialog calls appends a Request and then takes its answer from the front of
// `answers`. An empty queue gives nullopt, which is the same answer a cancelled dialog gives.
class ScriptedFileDialogs : public FileDialogs {
 public:
  struct Request {
    std::string kind;  // "open", "save", "folder"
    std::string title;
    std::string filter;
    std::string folder;
    std::string fileName;
  };

  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder,
                                      const std::string& fileName) override {
    requests.push_back({"open", title, filter, folder, fileName});
    return Next();
  }
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& folder, const std::string& fileName,
                                      const std::string& defaultSuffix) override {
    requests.push_back({"save", title, filter, folder, fileName});
    auto answer = Next();
    // Keeps the SaveFile contract: an answer without an extension gets "." plus the suffix, so "a"
    // with suffix "vfs" becomes "a.vfs". An answer that already has an extension, or an empty
    // suffix, leaves the answer unchanged.
    if (answer && std::filesystem::path(*answer).extension().empty() && !defaultSuffix.empty()) {
      *answer += "." + defaultSuffix;
    }
    return answer;
  }
  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& folder) override {
    // A folder request has no filter or file name, so those fields are recorded empty.
    requests.push_back({"folder", title, "", folder, ""});
    return Next();
  }

  // Consumed front first, one entry per dialog call; a nullopt entry scripts a cancel at that
  // point in the sequence.
  std::deque<std::optional<std::string>> answers;
  // Every call in call order, cancelled ones included, so a test can check that a dialog was shown
  // even when nothing was chosen.
  std::vector<Request> requests;

 private:
  std::optional<std::string> Next() {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class ScriptedHelpViewer : public HelpViewer {
 public:
  // The page is recorded before it is checked, so `opened` also lists pages that do not exist; the
  // result is true only for a regular file.
  bool Open(const std::filesystem::path& page) override {
    opened.push_back(page);
    return std::filesystem::is_regular_file(page);
  }
  std::vector<std::filesystem::path> opened;
};

class ScriptedPrinter : public Printer {
 public:
  // The job is recorded whatever `accept` says; setting `accept` to false scripts a cancelled or
  // failed print.
  bool PrintLines(const std::string& jobName, const std::vector<std::string>& lines) override {
    jobs.push_back({jobName, lines});
    return accept;
  }
  struct Job {
    std::string name;
    std::vector<std::string> lines;
  };
  std::vector<Job> jobs;
  bool accept = true;
};

// Answers prompts from a queue; an empty queue answers "cancelled".
class ScriptedTextInput : public TextInput {
 public:
  struct Request {
    std::string title;
    std::string prompt;
    std::string defaultText;
  };
  // Follows the same queue rule as ScriptedFileDialogs: every prompt is recorded, and an empty
  // queue answers nullopt.
  std::optional<std::string> InputQuery(const std::string& title, const std::string& prompt,
                                        const std::string& defaultText) override {
    requests.push_back({title, prompt, defaultText});
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<std::string>> answers;
  std::vector<Request> requests;
};

// `depth` is the current nesting of waits and `waits` counts every BeginWait. After balanced
// WaitCursor scopes, `depth` is back at 0 while `waits` keeps the total, for example 0 and 2 after
// two saves.
class CountingBusyIndicator : public BusyIndicator {
 public:
  void BeginWait() override {
    ++depth;
    ++waits;
  }
  void EndWait() override { --depth; }
  int depth = 0;
  int waits = 0;
};

}  // namespace appshell
