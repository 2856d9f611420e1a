// Parts of the framework used directly (linked into this test, not through a plugin library):
// the poll timer's guard, the status channel, the host folder and the blob conversions.
#include <gtest/gtest.h>

#include <stdexcept>

#include "host_folder.hpp"
#include "plugin.hpp"
#include "plugin_test_support.hpp"
#include "setup_blob.hpp"

namespace pluginfw::testing {
namespace {

TEST(PollTimerGuard, FailingPollIsSwallowedAndTheNextTickRunsAgain) {
  runtime::SetScriptedTimers(true);
  int polls = 0;
  PollTimer timer("Failing", 10, [&] {
    ++polls;
    throw std::runtime_error("engine down");
  });
  timer.Start();
  EXPECT_EQ(runtime::FireTimers("Failing"), 1);
  EXPECT_EQ(runtime::FireTimers("Failing"), 1);
  EXPECT_EQ(polls, 2);
  EXPECT_FALSE(timer.Busy());
  runtime::SetScriptedTimers(false);
}

// A plugin whose status is set by the test, to see what reaches the status channel.
class StatusPlugin : public TPluginBase {
 public:
  StatusPlugin()
      : TPluginBase({"Status",
                     "2.00",
                     host::Guid::Parse(kTestPluginGuid),
                     "Status",
                     "Software\\Quillon\\Plugins\\Status",
                     {}},
                    {}) {}
  void Report(double value) { ReportStatus(value); }
  void Recreate() { RecreateOwnChannels(); }

 protected:
  void CreateOwnChannels() override { AddOwnChannel(5, true); }
};

TEST(StatusChannel, OnlyChangedValuesAreReportedAndANewChannelGetsTheCurrentOne) {
  auto app = std::make_shared<PluginHostApp>();
  StatusPlugin plugin;
  ASSERT_EQ(plugin.Initiate(app), host::kOk);
  EXPECT_EQ(plugin.StatusValue(), -1);
  plugin.Report(0);  // nothing to report on yet
  plugin.Recreate();
  auto first = std::dynamic_pointer_cast<host::testing::FakeChannel>(plugin.OwnChannels().at(0));
  plugin.Report(0);
  plugin.Report(0);
  app->clock->time = 4;
  plugin.Report(1);
  EXPECT_EQ(first->asyncValues_, (std::vector<std::pair<double, double>>{{0, 2.5}, {1, 4}}));

  plugin.Recreate();
  auto second = std::dynamic_pointer_cast<host::testing::FakeChannel>(plugin.OwnChannels().at(0));
  plugin.Report(1);
  EXPECT_EQ(second->asyncValues_, (std::vector<std::pair<double, double>>{{1, 4}}));
  EXPECT_EQ(app->pluginData->channels->Count(), 1);
}

TEST(StatusChannel, OwnChannelsNeedAHost) {
  StatusPlugin plugin;
  EXPECT_EQ(plugin.NewSetup(), host::kOk);  // reported on stderr: no host to report to
  EXPECT_NE(plugin.LastFailure().find("Initiate"), std::string::npos);
  EXPECT_TRUE(plugin.OwnChannels().empty());
}

TEST(HostFolder, EnvironmentWinsElseTheUserDataFolder) {
  {
    TempFolderEnv folder("SUITE_HOST_FOLDER");
    EXPECT_EQ(HostFolder(), folder.Path());
    EXPECT_EQ(AddonIniPath("Benchor"), folder.Path() / "Addons" / "Benchor.ini");
  }
  const char* set = std::getenv("SUITE_HOST_FOLDER");
  const std::string saved = set ? set : "";
  unsetenv("SUITE_HOST_FOLDER");
  const auto fallback = HostFolder();
  if (set) setenv("SUITE_HOST_FOLDER", saved.c_str(), 1);
  EXPECT_EQ(fallback.filename(), "host");
  EXPECT_EQ(fallback.parent_path().filename(), "measurement-suite");
}

TEST(SetupBlobs, ConversionsKeepTheBytesAndRefuseWhatIsNoData) {
  common::MemoryStream s;
  common::WriteInt32(s, 0x01020304);
  s.Seek(2);  // the position does not matter: the whole stream goes
  const host::SetupBlob blob = StreamToBlob(s);
  EXPECT_EQ(blob.Bytes(), (host::ByteArray{4, 3, 2, 1}));
  common::MemoryStream back = BlobToStream(blob);
  EXPECT_EQ(back.Position(), 0);
  EXPECT_EQ(common::ReadInt32(back), 0x01020304);
  EXPECT_EQ(VariantToStream(StreamToVariant(s)).Data(), s.Data());

  EXPECT_THROW(BlobToStream(host::SetupBlob::Null()), common::StreamError);
  EXPECT_THROW(VariantToStream(host::Variant(std::int32_t{4})), common::StreamError);
  EXPECT_THROW(VariantToStream(host::Variant()), common::StreamError);
}

}  // namespace
}  // namespace pluginfw::testing
