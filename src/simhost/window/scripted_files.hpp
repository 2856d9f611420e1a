// A file chooser that answers from a script instead of asking a person: tests, the benchmark
// and the screenshot tool use it. Without answers left every dialog is cancelled.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "simhost/window/host_commands.hpp"

namespace simhost::window {

class ScriptedFileChooser : public FileChooser {
 public:
  std::optional<std::string> OpenFile(const std::string& title, const std::string&,
                                      const std::string& folder) override {
    return Answer(title, folder);
  }
  std::optional<std::string> SaveFile(const std::string& title, const std::string&,
                                      const std::string& folder, const std::string&) override {
    return Answer(title, folder);
  }

  // The next answers, oldest first; nullopt cancels.
  std::deque<std::optional<std::string>> answers;
  // "<title> in <folder>" of every dialog asked, and the folders alone.
  std::vector<std::string> asked;
  std::vector<std::string> folders;

 private:
  std::optional<std::string> Answer(const std::string& title, const std::string& folder) {
    asked.push_back(title + " in " + folder);
    folders.push_back(folder);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace simhost::window
