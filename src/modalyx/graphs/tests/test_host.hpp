// A graph window stand-in: records repaints and cursor ids and answers value questions.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "modalyx/graphs/panels.hpp"

namespace graphs::testing {

class TestHost : public GraphHost {
 public:
  void Invalidate() override { ++invalidations; }
  void SetCursorId(int id) override { cursor = id; }
  int CursorId() const override { return cursor; }
  std::optional<std::string> InputValue(int, int, const std::string& text) override {
    asked.push_back(text);
    if (answers.empty()) return std::nullopt;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }

  int invalidations = 0;
  int cursor = 0;
  std::deque<std::optional<std::string>> answers;
  std::deque<std::string> asked;
};

}  // namespace graphs::testing
