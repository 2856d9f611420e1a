/*
 * Checks the batch command-line parser. One call that sets every option must fill each field. Each
 * of several bad argument lists must raise UsageError, while the minimal list of setup, geometry
 * and points parses.
 */
#include "modalyx/batch/batch_options.hpp"

#include <gtest/gtest.h>

namespace batch {
namespace {

TEST(BatchOptions, ReadsEveryOption) {
  // The trigger level "12,5" uses a comma as the decimal separator and comes out as 12.5.
  // --keep-double-hits clears rejectDoubleHits, while rejectOverload keeps its default of true.
  const auto o = ParseArguments(
      {"--setup",      "lab.qls", "--geometry",      "g.unv", "--points",           "1,2,5Z-",
       "--span",       "500",     "--lines",         "1600",  "--estimator",        "Hv",
       "--averages",   "3",       "--trigger-level", "12,5",  "--pretrigger",       "5",
       "--resonances", "42,97.5", "--fit-points",    "9",     "--keep-double-hits", "--responses",
       "a,b"});
  EXPECT_EQ(o.setupFile, "lab.qls");
  EXPECT_EQ(o.points, (std::vector<std::string>{"1", "2", "5Z-"}));
  EXPECT_EQ(*o.span, 500);
  EXPECT_EQ(*o.lines, 1600);
  EXPECT_EQ(*o.estimator, "Hv");
  EXPECT_EQ(o.averages, 3);
  EXPECT_FLOAT_EQ(*o.triggerLevel, 12.5f);
  EXPECT_EQ(o.resonances, (std::vector<double>{42, 97.5}));
  EXPECT_EQ(o.fitPoints, 9);
  EXPECT_FALSE(o.rejectDoubleHits);
  EXPECT_TRUE(o.rejectOverload);
  EXPECT_EQ(o.responses, (std::vector<std::string>{"a", "b"}));
}

TEST(BatchOptions, RefusesWhatItCannotTake) {
  const std::vector<std::string> base = {"--setup", "l", "--geometry", "g", "--points", "1"};
  // Each case leaves out one of the three required options, leaves off or garbles a value, gives a
  // fit-point count of 8 (9 is accepted above), names an unknown estimator, combines --record with
  // --replay, or passes an unknown option.
  const std::vector<std::vector<std::string>> bad = {
      {"--geometry", "g", "--points", "1"},
      {"--setup", "l", "--points", "1"},
      {"--setup", "l", "--geometry", "g"},
      {"--setup", "l", "--geometry", "g", "--points", "1", "--span"},
      {"--setup", "l", "--geometry", "g", "--points", "1", "--span", "lots"},
      {"--setup", "l", "--geometry", "g", "--points", "1", "--fit-points", "8"},
      {"--setup", "l", "--geometry", "g", "--points", "1", "--estimator", "H3"},
      {"--setup", "l", "--geometry", "g", "--points", "1", "--record", "a", "--replay", "b"},
      {"--setup", "l", "--geometry", "g", "--points", "1", "--colour", "red"},
  };
  EXPECT_NO_THROW(ParseArguments(base));
  // The argument count printed on failure tells which case failed to throw.
  for (const auto& args : bad) EXPECT_THROW(ParseArguments(args), UsageError) << args.size();
}

}  // namespace
}  // namespace batch
