#include "modalyx/project/mode_indicator.hpp"

#include <gtest/gtest.h>

namespace project {
namespace {

void AddResult(TFRFData& data, std::vector<float> re, std::vector<float> im) {
  auto& r = data.AddItem();
  r.SetSize(static_cast<std::int32_t>(re.size()), false);
  r.Re = std::move(re);
  r.Im = std::move(im);
}

TEST(ModeIndicator, SmallTable) {
  TFRFData data;
  // Line 0: both purely real → MIF 0. Line 1: both purely imaginary (resonance) → MIF 1.
  // Line 2: (3,4) and (0,0) → 1 − 5·3/25 = 0.4. Line 3: all zero → 0.
  AddResult(data, {1, 0, 3, 0}, {0, 2, 4, 0});
  AddResult(data, {-2, 0, 0, 0}, {0, 1, 0, 0});
  const auto m = ComputeModeIndicator(data);
  ASSERT_EQ(m.MIF.size(), 4u);
  EXPECT_FLOAT_EQ(m.MIF[0], 0);
  EXPECT_FLOAT_EQ(m.MIF[1], 1);
  EXPECT_FLOAT_EQ(m.MIF[2], 0.4f);
  EXPECT_FLOAT_EQ(m.MIF[3], 0);
  // Significance √Σ|H|²/2: √5/2, √5/2, 5/2, 0 → scaled by 5/2.
  EXPECT_FLOAT_EQ(m.Significance[2], 1);
  EXPECT_NEAR(m.Significance[0], std::sqrt(5.0) / 5, 1e-6);
  EXPECT_FLOAT_EQ(m.Significance[3], 0);
}

TEST(ModeIndicator, ShorterResultsAndEmptySets) {
  EXPECT_TRUE(ComputeModeIndicator(TFRFData()).MIF.empty());
  TFRFData data;
  AddResult(data, {0, 0, 0}, {1, 1, 1});
  AddResult(data, {5}, {0});  // shorter than the first: only line 0
  const auto m = ComputeModeIndicator(data);
  ASSERT_EQ(m.MIF.size(), 3u);
  EXPECT_NEAR(m.MIF[0], 1 - 25.0 / 26.0, 1e-6);
  EXPECT_FLOAT_EQ(m.MIF[2], 1);
  // All lines silent: significance stays 0 instead of dividing by zero.
  TFRFData silent;
  AddResult(silent, {0, 0}, {0, 0});
  EXPECT_FLOAT_EQ(ComputeModeIndicator(silent).Significance[1], 0);
}

}  // namespace
}  // namespace project
