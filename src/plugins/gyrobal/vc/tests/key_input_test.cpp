// Keystrokes into the focused field: replace on the first digit, the decimal separator rules,
// backspace and Enter, and nothing at all while the host does not acquire.
#include <gtest/gtest.h>

#include "gyrobal_control.hpp"
#include "steady_channels.hpp"

namespace gyrobal::vc {
namespace {

class KeyInput : public ::testing::Test {
 protected:
  void SetUp() override {
    control_.SetChannels(&channels_);
    ClickOn(HitKind::kNext);  // initial measurement page
    ClickOn(HitKind::kTableCell, 1);
    ASSERT_EQ(control_.Focus(), 3);
    ASSERT_TRUE(control_.ReplaceOnNextKey());
  }
  void ClickOn(HitKind kind, int parameter = 0) {
    const DisplayList list = control_.Paint({0, 0, 700, 500}, 1.0, false);
    const HitArea* hit = list.FindHit(kind, parameter);
    ASSERT_NE(hit, nullptr);
    control_.Click(hit->rect.x + 1, hit->rect.y + 1);
  }
  void Keys(const std::string& keys) {
    for (char c : keys) control_.Key(c);
  }
  std::string Cell() const { return control_.Procedure().Table().Text(1, 1); }

  testing::SteadyChannels channels_;
  GyrobalControl control_{{}, /*useLink=*/false};
};

TEST_F(KeyInput, DigitsSeparatorBackspaceAndEnter) {
  const char dot = control_.Procedure().Numbers().Separator();
  control_.Key(dot);  // into an empty text: not appended, the flag is cleared
  EXPECT_EQ(Cell(), "");
  EXPECT_FALSE(control_.ReplaceOnNextKey());
  Keys("12");
  control_.Key(dot);
  Keys("5");
  control_.Key(dot);  // a second separator changes nothing
  Keys("x");          // other keys are ignored
  EXPECT_EQ(Cell(), std::string("12") + dot + "5");
  EXPECT_DOUBLE_EQ(control_.Procedure().Table().Value(1, 1), 12.5);
  control_.Key(8);
  control_.Key(8);
  EXPECT_EQ(Cell(), "12");
  control_.Key(13);
  EXPECT_EQ(control_.Focus(), 0);
  Keys("9");
  EXPECT_EQ(Cell(), "12") << "no field focused";

  ClickOn(HitKind::kTableCell, 1);
  Keys("7");  // replaces the whole text
  EXPECT_EQ(Cell(), "7");
}

TEST_F(KeyInput, NothingIsTakenWhileTheHostDoesNotAcquire) {
  class Analysing : public testing::SteadyChannels {
    bool Acquiring() const override { return false; }
  } analysing;
  control_.SetChannels(&analysing);
  Keys("5");
  EXPECT_EQ(Cell(), "");
}

}  // namespace
}  // namespace gyrobal::vc
