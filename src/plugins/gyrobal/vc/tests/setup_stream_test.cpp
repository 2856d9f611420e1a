// The stored setup: a dual-plane round trip, streams without the trailing link fields, a newer
// version, and damaged streams that change nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "common/message_service.hpp"
#include "gyrobal_control.hpp"
#include "setup_stream.hpp"
#include "suite_runtime.hpp"

namespace gyrobal::vc {
namespace {

// Builds a dual-plane setup at step 6 with nearly every stored field away from its default, so a
// round trip shows each one surviving; the two link flags are set opposite to what a stream
// without them yields (trial weights unlinked, instances linked).
ControlSetup DualAtStep6() {
  ControlSetup setup;
  StoredProcedure& p = setup.procedure;
  p.DualPlane = true;
  p.AutoStopSeconds = 2.5;
  p.TrialMass1 = "12.5";
  p.TrialMass2 = "8";
  p.InfluenceMagnitude = {0.8, 0.25, 0.3, 0.7};
  p.InfluenceAngle = {320, 240, 260, 335};
  p.Step = 6;
  p.DivideCount = {8, 6};
  p.DivideEnabled = {true, false};
  p.CharacteristicsValid = true;
  p.Table = RunTable(kDualColumns);
  p.Table.SetRows(5);
  // Rows 1 to 4 get text and value r·10 + c, so row 2, column 3 holds "23" and 23, which the round
  // trip checks on the second control.
  for (int r = 1; r < 5; ++r)
    for (int c = 1; c <= 5; ++c) p.Table.Set(r, c, std::to_string(r * 10 + c), r * 10 + c);
  setup.showNames = true;
  setup.traceCurrent = true;
  setup.linkTrialWeights = true;
  setup.linkInstances = false;
  return setup;
}

class SetupStreamTest : public ::testing::Test {
 protected:
  // Refusals go to a scripted message service, which records their text, and TearDown removes it
  // so no later test sees it.
  void SetUp() override {
    messages_ = std::make_shared<common::ScriptedMessageService>();
    runtime::InstallMessageService(messages_);
  }
  void TearDown() override { runtime::InstallMessageService(nullptr); }
  std::shared_ptr<common::ScriptedMessageService> messages_;
  GyrobalControl control_{{}, /*useLink=*/false};
};

TEST_F(SetupStreamTest, DualPlaneRoundTripAtStep6) {
  control_.LoadSetup(WriteSetupStream(DualAtStep6()));
  const auto& s = control_.Procedure().State();
  EXPECT_TRUE(s.DualPlane);
  EXPECT_EQ(s.Step, 6);
  EXPECT_EQ(s.TrialMass1, "12.5");
  EXPECT_EQ(s.DivideCount[1], 6);
  EXPECT_TRUE(s.DivideEnabled[0]);
  EXPECT_NEAR(std::abs(s.Kaa), 0.8, 1e-12);
  EXPECT_TRUE(control_.ShowNames());
  EXPECT_TRUE(control_.LinkTrialWeights());
  EXPECT_FALSE(control_.LinkInstances());
  // A second control loaded from these bytes must save exactly the same bytes, so loading and
  // saving together change nothing.
  const std::vector<std::uint8_t> saved = control_.SaveSetup();
  GyrobalControl other({}, false);
  other.LoadSetup(saved);
  EXPECT_EQ(other.SaveSetup(), saved);
  EXPECT_EQ(other.Procedure().Table().Text(2, 3), "23");
}

TEST_F(SetupStreamTest, StreamsWithoutTheLinkFieldsKeepBothLinks) {
  std::vector<std::uint8_t> bytes = WriteSetupStream(DualAtStep6());
  // Dropping the last two bytes removes the trailing link fields: reading leaves both unset, and
  // loading then keeps trial weights unlinked and instances linked while the rest still loads.
  bytes.resize(bytes.size() - 2);
  const ControlSetup read = ReadSetupStream(bytes);
  EXPECT_FALSE(read.linkTrialWeights.has_value());
  EXPECT_FALSE(read.linkInstances.has_value());
  control_.LoadSetup(bytes);
  EXPECT_FALSE(control_.LinkTrialWeights());
  EXPECT_TRUE(control_.LinkInstances());
  EXPECT_EQ(control_.Procedure().State().Step, 6);
}

TEST_F(SetupStreamTest, ANewerVersionIsRefusedWithItsMessage) {
  std::vector<std::uint8_t> bytes = WriteSetupStream(DualAtStep6());
  // The first byte is the version; 2 is newer than this reader, so the load throws
  // NewerSetupVersion, shows exactly one message and leaves the saved setup byte-equal to before.
  bytes[0] = 2;
  const auto before = control_.SaveSetup();
  EXPECT_THROW(control_.LoadSetup(bytes), NewerSetupVersion);
  ASSERT_EQ(messages_->messages.size(), 1u);
  EXPECT_EQ(messages_->messages[0].text, "Never version of Gyrobal setup");
  EXPECT_EQ(control_.SaveSetup(), before);
}

TEST_F(SetupStreamTest, DamagedStreamsChangeNothing) {
  const std::vector<std::uint8_t> good = WriteSetupStream(DualAtStep6());
  // Offsets: version 0, bytes 4–6, seconds 7, UseTrialWeight 15, mass 1 "12.5" at 16, mass 2
  // "8" at 24, the influence values at 29, the step at 93, R at 108 and C at 112.
  const std::size_t mass1 = 16;
  const std::size_t table = 108;
  // Copies the good stream and overwrites four bytes at `at` with `v` in host byte order.
  auto with = [&](std::size_t at, std::int32_t v) {
    std::vector<std::uint8_t> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // Each case damages one thing: a cut stream, a length field that is negative or too long, a
  // table size far too large, negative or fitting the other plane mode, and a step outside its
  // range.
  const Case cases[] = {
      {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"empty", {}},
      {"negative string length", with(mass1, -5)},
      {"string longer than the stream", with(mass1, 1 << 30)},
      {"absurd row count", with(table, 100000000)},
      {"absurd column count", with(table + 4, 100000000)},
      {"negative row count", with(table, -7)},
      {"columns of the other mode", with(table + 4, 5)},
      {"step out of range", with(93, 123456)},
  };
  // Loading a default setup first gives a known baseline to compare against after every refused
  // load.
  control_.LoadSetup(WriteSetupStream(ControlSetup()));
  const auto before = control_.SaveSetup();
  for (const Case& c : cases) {
    // Every damaged stream must throw invalid_argument and leave the setup exactly as the
    // baseline.
    EXPECT_THROW(control_.LoadSetup(c.bytes), std::invalid_argument) << c.name;
    EXPECT_EQ(control_.SaveSetup(), before) << c.name;
  }
}

}  // namespace
}  // namespace gyrobal::vc
