// The setup exchange of a plugin: SaveSetup, LoadSetup and NewSetup through the loaded test
// plugin.
#include <gtest/gtest.h>

#include "common/stream.hpp"
#include "plugin_test_support.hpp"

namespace pluginfw::testing {
namespace {

using SetupExchange = PluginFixture;

// Wraps raw bytes so the cases can build blobs that are cut short or corrupt.
host::SetupBlob Blob(std::vector<std::uint8_t> bytes) { return host::SetupBlob(std::move(bytes)); }

// Framework version, engine version, label, threshold: the test plugin's standard layout.
host::SetupBlob StandardBlob(std::int32_t framework, std::int32_t engine, const std::string& label,
                             std::int32_t threshold) {
  common::MemoryStream s;
  common::WriteInt32(s, framework);
  common::WriteInt32(s, engine);
  // Each integer takes four bytes, low byte first, as the hand-written cases below rely on. The
  // label length therefore sits at offsets 8 to 11, after the two versions.
  common::WriteInt32(s, static_cast<std::int32_t>(label.size()));
  common::WriteBytes(s, label.data(), label.size());
  common::WriteInt32(s, threshold);
  return Blob(s.Data());
}

// A save has bounds 0 to size minus 1 and the standard layout: framework version 0, engine version
// 1 and the default threshold 10. A second instance loads it and saves the same bytes, with no
// report.
TEST_F(SetupExchange, SavedSetupLoadsIntoAnotherInstance) {
  SetLabel("rig 7");
  host::SetupBlob blob;
  ASSERT_EQ(plugin_->SaveSetup(blob), host::kOk);
  ASSERT_FALSE(blob.IsNull());
  EXPECT_EQ(blob.LowerBound(), 0);
  EXPECT_EQ(blob.UpperBound(), static_cast<std::int32_t>(blob.Bytes().size()) - 1);
  EXPECT_EQ(blob.Bytes(), StandardBlob(0, 1, "rig 7", 10).Bytes());

  auto other = std::dynamic_pointer_cast<host::IPlugin>(Module().Create(kTestPluginGuid));
  ASSERT_EQ(other->Initiate(app_), host::kOk);
  ASSERT_EQ(other->LoadSetup(blob), host::kOk);
  host::SetupBlob again;
  ASSERT_EQ(other->SaveSetup(again), host::kOk);
  EXPECT_EQ(again.Bytes(), blob.Bytes());
  EXPECT_TRUE(Log().empty());
}

// A null blob takes the NewSetup path. The label set just before goes back to "default", the
// status channel is created and the poll timer starts.
TEST_F(SetupExchange, NullBlobRunsNewSetupAndStartsThePollTimer) {
  SetLabel("changed");
  ASSERT_FALSE(PollActive());
  ASSERT_EQ(plugin_->LoadSetup(host::SetupBlob::Null()), host::kOk);
  EXPECT_EQ(Query().label, "default");
  EXPECT_EQ(app_->CountChannels(kStatusChannelName), 1);
  EXPECT_TRUE(PollActive());
  EXPECT_TRUE(Log().empty());
}

// Framework version 1 is newer than the framework accepts, so the load is refused with one report.
// The plugin falls back to the defaults, replacing the "kept?" label and ignoring threshold 99.
TEST_F(SetupExchange, NewerFrameworkVersionIsRefusedWithExactlyItsMessage) {
  SetLabel("kept?");
  ASSERT_EQ(plugin_->LoadSetup(StandardBlob(1, 1, "newer", 99)), host::kOk);
  EXPECT_EQ(Log(), Reported("TPlugin.LoadSetup: Setup was created with a newer version."));
  EXPECT_EQ(Query().label, "default");
  EXPECT_EQ(Query().threshold, 10);
  EXPECT_TRUE(PollActive());
}

// Framework version 0 passes, but engine version 2 exceeds kEngineVersion 1. ReadEngine answers
// kNewerVersion, and the report names the engine read.
TEST_F(SetupExchange, EngineRefusingItsPartFallsBackToNewSetup) {
  SetLabel("kept?");
  ASSERT_EQ(plugin_->LoadSetup(StandardBlob(0, 2, "newer", 99)), host::kOk);
  EXPECT_EQ(Log(), Reported("TPlugin.LoadSetup(FTB.ReadFromStream): Setup was created with a "
                            "newer version."));
  EXPECT_EQ(Query().label, "default");
  EXPECT_TRUE(PollActive());
}

TEST_F(SetupExchange, UnreadableBlobsAreReportedAndLeaveTheDefaultSetup) {
  auto longLabel = StandardBlob(0, 1, "abc", 1).Bytes();
  // Offset 8 is the low byte of the label length. "abc" leaves only its 3 bytes plus the 4 of the
  // threshold, so a length of 200 fails the Remaining check.
  longLabel[8] = 200;  // label length beyond the data
  const struct {
    const char* what;
    host::SetupBlob blob;
  } cases[] = {
      {"empty", Blob({})},
      {"shorter than the version", Blob({0, 0})},
      {"version only", Blob({0, 0, 0, 0})},
      {"label length too big", Blob(longLabel)},
      {"threshold cut off", Blob({0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    SetLabel("before");
    ASSERT_EQ(plugin_->LoadSetup(c.blob), host::kOk);
    ASSERT_EQ(Log().size(), 2u);
    // Only the prefix is fixed, since the rest is the stream error's own text; rfind at position 0
    // is a starts-with test.
    EXPECT_EQ(Log()[0].rfind("log: Test(1.00) TPlugin.LoadSetup: ", 0), 0u) << Log()[0];
    // substr(5) drops "log: ", so the error line must repeat the log line's text exactly.
    EXPECT_EQ(Log()[1], "error: " + Log()[0].substr(5));
    EXPECT_EQ(Query().label, "default");
    EXPECT_TRUE(PollActive());
    EXPECT_EQ(app_->CountChannels(kStatusChannelName), 1);
  }
}

TEST_F(SetupExchange, FailingSaveGivesAFailureResultAndNoBlob) {
  // A null blob with success would make the host drop the part it holds.
  ArmFault("SaveSetup");
  // Pre-filled so the check proves a failed save nulls the blob.
  host::SetupBlob blob = Blob({1, 2, 3});
  EXPECT_EQ(plugin_->SaveSetup(blob), host::kUnexpected);
  EXPECT_TRUE(blob.IsNull());
  EXPECT_EQ(Log(), Reported("TPlugin.SaveSetup: fault in SaveSetup"));

  Log().clear();
  // Without a message the failure is not reported, yet the result is still kUnexpected.
  ArmFault("SaveSetup", false);
  EXPECT_EQ(plugin_->SaveSetup(blob), host::kUnexpected);
  EXPECT_TRUE(blob.IsNull());
  EXPECT_TRUE(Log().empty());

  // Both faults were one-shot, so this save succeeds and fills the blob.
  EXPECT_EQ(plugin_->SaveSetup(blob), host::kOk);
  EXPECT_FALSE(blob.IsNull());
}

// ResetSetup trips before resetting anything. NewSetup still answers kOk with one report, and the
// poll timer is running afterwards.
TEST_F(SetupExchange, FailingNewSetupIsReportedAndThePollTimerStillRestarts) {
  ArmFault("NewSetup");
  EXPECT_EQ(plugin_->NewSetup(), host::kOk);
  EXPECT_EQ(Log(), Reported("TPlugin.NewSetup: fault in NewSetup"));
  EXPECT_TRUE(PollActive());
}

// The fault trips at the start of ReadEngine, and the report carries the plain LoadSetup name.
TEST_F(SetupExchange, FailureInsideTheEngineReadIsReportedAsLoadSetup) {
  ArmFault("LoadSetup");
  EXPECT_EQ(plugin_->LoadSetup(StandardBlob(0, 1, "fine", 3)), host::kOk);
  EXPECT_EQ(Log(), Reported("TPlugin.LoadSetup: fault in LoadSetup"));
  EXPECT_EQ(Query().label, "default");
}

// NewSetup and the two loads each recreate the plugin's channels. At least 2 removals with one
// channel left shows the old channels are removed first. The survivor has the asynchronous flag
// and the "-" unit that CreateOwnChannels sets.
TEST_F(SetupExchange, OwnChannelsAreRecreatedWithoutDuplicates) {
  ASSERT_EQ(plugin_->NewSetup(), host::kOk);
  ASSERT_EQ(plugin_->LoadSetup(host::SetupBlob::Null()), host::kOk);
  host::SetupBlob blob;
  ASSERT_EQ(plugin_->SaveSetup(blob), host::kOk);
  ASSERT_EQ(plugin_->LoadSetup(blob), host::kOk);
  EXPECT_EQ(app_->CountChannels(kStatusChannelName), 1);
  EXPECT_EQ(app_->pluginData->channels->Count(), 1);
  EXPECT_GE(app_->pluginData->group->removed, 2);
  auto channel = app_->pluginData->channels->Item(0);
  EXPECT_TRUE(channel->IsAsync());
  EXPECT_EQ(channel->Unit(), "-");
}

}  // namespace
}  // namespace pluginfw::testing
