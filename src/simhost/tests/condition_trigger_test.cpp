/*
 * Checks ConditionFires against a table of condition kinds, giving for each case the previous and
 * current value around a level of 5 and whether the condition should fire.
 */
#include "simhost/condition_trigger.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace simhost {
namespace {

// The firing rule of every condition kind at a level of 5, for the values around it.
TEST(ConditionFires, EveryKindAtAndAroundTheLevel) {
  struct Case {
    std::int32_t kind;
    std::optional<double> previous;
    double value;
    bool fires;
  };
  // Per the table, rises and falls need a previous value strictly on the far side of 5 and fire
  // when the value reaches or passes 5. Crosses fires in either direction. Reaches fires on a
  // value of exactly 5, even with no previous value. Kinds 3 and -1 never fire.
  const Case cases[] = {
      {kConditionRises, 4, 5, true},     {kConditionRises, 4, 6, true},
      {kConditionRises, 5, 6, false},    {kConditionRises, 6, 4, false},
      {kConditionRises, std::nullopt, 6, false},
      {kConditionFalls, 6, 5, true},     {kConditionFalls, 6, 4, true},
      {kConditionFalls, 5, 4, false},    {kConditionFalls, 4, 6, false},
      {kConditionFalls, std::nullopt, 4, false},
      {kConditionCrosses, 4, 6, true},   {kConditionCrosses, 6, 4, true},
      {kConditionCrosses, 6, 7, false},  {kConditionCrosses, 3, 4, false},
      {kConditionReaches, 4, 5, true},   {kConditionReaches, std::nullopt, 5, true},
      {kConditionReaches, 5, 6, false},  {kConditionReaches, 4, 4.5, false},
      {3, 4, 6, false},                  {-1, 6, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionFires(c.kind, 5, c.previous, c.value), c.fires)
        << "kind " << c.kind << " previous " << (c.previous ? *c.previous : -999) << " value "
        << c.value;
  }
}

}  // namespace
}  // namespace simhost
