// The plot's memory: the scale follows upwards at once and downwards only after a big drop; the
// trace keeps the last 200 points and skips repeats.
#include <gtest/gtest.h>

#include "plot_state.hpp"

namespace gyrobal::vc {
namespace {

TEST(PlotScale, FollowsUpAtOnceAndDownOnlyAfterABigDrop) {
  struct Step {
    double largest, expected;
  };
  const Step steps[] = {
      {0.2, 0.5},   // below 0.5
      {0.7, 1},     {1.5, 2},   {3.0, 5},   {7.0, 10},  {43.0, 50},
      {38.0, 50},   // not below 10·ceil(43/10) − 13 = 37: the scale stays at 43
      {31.0, 40},   // below 37: taken
      {36.9, 40},   // above the last one: taken
      {25.0, 30},   // below 10·ceil(36.9/10) − 13 = 27: taken
      {4.5, 5},     // b = 25: 30 − 13 = 17, taken
      {2.0, 5},     // b = 4.5 ≤ 5.1: 2 is not below 1.7, stays at 4.5 → 5
      {1.6, 2},
  };
  PlotScale scale;
  for (const Step& s : steps) EXPECT_EQ(scale.Next(s.largest), s.expected) << s.largest;
}

TEST(TraceRing, KeepsTheLast200PointsInOrderAndSkipsRepeats) {
  TraceRing ring;
  ring.Append({1, 1});
  ring.Append({1, 1});
  EXPECT_EQ(ring.Size(), 1u);
  for (int i = 2; i <= 250; ++i) ring.Append({double(i), 0});
  EXPECT_TRUE(ring.Full());
  const auto points = ring.Points();
  ASSERT_EQ(points.size(), 200u);
  EXPECT_EQ(points.front(), Complex(51, 0));
  EXPECT_EQ(points.back(), Complex(250, 0));
  ring.Clear();
  ring.AppendPair({1, 0}, {2, 0});
  ring.AppendPair({1, 0}, {2, 0});
  ring.AppendPair({1, 0}, {3, 0});
  EXPECT_EQ(ring.Size(), 4u);
}

}  // namespace
}  // namespace gyrobal::vc
