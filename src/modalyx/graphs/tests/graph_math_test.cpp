#include "modalyx/graphs/graph_math.hpp"

#include <gtest/gtest.h>

namespace graphs {
namespace {
TEST(GraphMath, Placeholder) { EXPECT_EQ(Trunc(-1.7), -1); }
}  // namespace
}  // namespace graphs
