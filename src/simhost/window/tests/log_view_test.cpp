// The log dock's lists: new lines with their time, the unseen-error counter, lines the log
// dropped, and Clear.
#include "simhost/window/log_view.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace simhost::window {
namespace {

// Only the texts of the rows, for comparing whole lists.
std::vector<std::string> Texts(const std::vector<LogRow>& rows) {
  std::vector<std::string> texts;
  for (const auto& r : rows) texts.push_back(r.text);
  return texts;
}

TEST(LogView, TakesNewLinesOnceAndCountsUnseenErrors) {
  auto log = std::make_shared<HostLog>();
  LogView view(log);
  // With an empty log, Refresh reports false: nothing new was taken.
  EXPECT_FALSE(view.Refresh());
  log->Log("started");
  log->Error("Plugin A not loaded: x");
  log->Error("Plugin B not loaded: y");
  EXPECT_TRUE(view.Refresh());
  EXPECT_FALSE(view.Refresh());  // nothing new: nothing doubled, counter unchanged
  EXPECT_EQ(Texts(view.Rows(LogKind::kLog)), std::vector<std::string>{"started"});
  EXPECT_EQ(Texts(view.Rows(LogKind::kError)),
            (std::vector<std::string>{"Plugin A not loaded: x", "Plugin B not loaded: y"}));
  EXPECT_EQ(view.UnseenErrors(), 2u);
  // Each row's time has the form hh:mm:ss.mmm.
  EXPECT_TRUE(
      std::regex_match(view.Rows(LogKind::kLog)[0].time, std::regex(R"(\d\d:\d\d:\d\d\.\d\d\d)")))
      << view.Rows(LogKind::kLog)[0].time;

  // Only errors that arrive after this count as unseen.
  view.MarkErrorsSeen();
  log->Log("more");  // log lines do not count
  log->Error("third");
  view.Refresh();
  EXPECT_EQ(view.UnseenErrors(), 1u);
  EXPECT_EQ(view.Rows(LogKind::kError).size(), 3u);
  EXPECT_EQ(view.Rows(LogKind::kLog).size(), 2u);
}

TEST(LogView, ClearEmptiesTheLogTheListsAndTheCounter) {
  auto log = std::make_shared<HostLog>();
  LogView view(log);
  log->Log("a");
  log->Error("b");
  view.Refresh();
  view.Clear();
  EXPECT_TRUE(view.Rows(LogKind::kLog).empty());
  EXPECT_TRUE(view.Rows(LogKind::kError).empty());
  EXPECT_EQ(view.UnseenErrors(), 0u);
  // Clear also empties the HostLog itself, not just the view's lists.
  EXPECT_TRUE(log->Entries(LogKind::kError).empty());
  EXPECT_FALSE(view.Refresh());  // cleared lines do not come back
  log->Error("after");
  view.Refresh();
  EXPECT_EQ(Texts(view.Rows(LogKind::kError)), std::vector<std::string>{"after"});
  EXPECT_EQ(view.UnseenErrors(), 1u);
}

TEST(LogView, LinesTheFullLogDroppedLeaveTheList) {
  // This log keeps at most 2 entries.
  auto log = std::make_shared<HostLog>(2);
  LogView view(log);
  log->Error("1");
  log->Error("2");
  view.Refresh();
  log->Error("3");
  log->Error("4");
  log->Error("5");
  view.Refresh();
  EXPECT_EQ(Texts(view.Rows(LogKind::kError)), (std::vector<std::string>{"4", "5"}));
  // The counter reaches 5 while the list holds 2. It counts every error the log received,
  // including "3", which was dropped before the second Refresh.
  EXPECT_EQ(view.UnseenErrors(), 5u);
}

}  // namespace
}  // namespace simhost::window
