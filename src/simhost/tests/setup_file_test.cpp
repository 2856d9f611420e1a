#include "simhost/setup_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/host_error.hpp"
#include "simhost/app.hpp"
#include "test_support.hpp"

namespace simhost {
namespace {

using testing::ChannelNamed;

class SetupFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("simhost_setup_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    app_ = CreateApp();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Current() const { return FormatSetup(app_->GetEngine().CurrentSetup()); }

  std::filesystem::path dir_;
  std::shared_ptr<SimApp> app_;
};

TEST_F(SetupFiles, RoundTripRestoresChannelsRateModelsAndKeys) {
  auto channel = app_->Data()->InputChannels()->Item(3);
  const host::ChannelKey key = channel->Key();
  channel->SetName("Tip \"left\"\\x");
  channel->SetUnit("g");
  channel->SetDescription("line one\nline two");
  channel->SetUsed(true);
  channel->SetRange(-50, 25.5);
  channel->ColorSet(0x123456);
  app_->Data()->InputChannels()->Item(0)->SetUsed(false);
  app_->SetSampleRate(5120);
  app_->GetEngine().SetRotorMass(1, 12.5, 90);
  const std::string saved = Current();
  app_->SaveSetup(Path("a.qls"));

  app_->NewSetup();
  EXPECT_NE(Current(), saved);
  EXPECT_EQ(app_->SampleRate(), 2560.0);
  app_->LoadSetup(Path("a.qls"));
  EXPECT_EQ(Current(), saved);
  auto found = app_->Data()->FindChannel(key);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Name(), "Tip \"left\"\\x");
  EXPECT_EQ(found->Description(), "line one\nline two");
  EXPECT_EQ(found->RangeMax(), 25.5);
  EXPECT_EQ(app_->SampleRate(), 5120.0);
  EXPECT_EQ(app_->Lab().Rotor().Config().massGrams[1], 12.5);
}

TEST_F(SetupFiles, KeysStayUniqueAndChannelsKeepTheirObjects) {
  auto before = app_->Data()->InputChannels()->Item(2);
  app_->SaveSetup(Path("b.qls"));
  app_->LoadSetup(Path("b.qls"));
  EXPECT_EQ(app_->Data()->FindChannel(before->Key()), before);
  const auto list = app_->Data()->Channels();
  for (std::int32_t i = 0; i < list->Count(); ++i) {
    for (std::int32_t j = 0; j < i; ++j) EXPECT_NE(list->Item(i)->Key(), list->Item(j)->Key());
  }
}

TEST_F(SetupFiles, VersionOneFilesAreStillReadAndAnyTypeCodeRoundTrips) {
  simhost::Setup setup = DefaultSetup();
  setup.channels[2].typeCode = -9999;  // a cycle-count channel
  std::string text = FormatSetup(setup);
  const std::string header = "version = 2";
  text.replace(text.find(header), header.size(), "version = 1");
  const std::string clock = "clock = \"plugin\"\n";
  text.erase(text.find(clock), clock.size());
  const simhost::Setup read = ParseSetup(text, "v1");
  EXPECT_EQ(read.channels[2].typeCode, -9999);
  EXPECT_FALSE(read.hostClock);
  EXPECT_TRUE(read.plugins.empty());
  EXPECT_EQ(FormatSetup(read), FormatSetup(setup));
}

struct BadSetup {
  const char* name;
  std::string from;  // text replaced in a valid setup
  std::string to;
  const char* message;
};

class MalformedSetup : public SetupFiles, public ::testing::WithParamInterface<BadSetup> {};

TEST_P(MalformedSetup, IsRejectedWithItsLineAndTheSetupStays) {
  const BadSetup c = GetParam();
  std::string text = FormatSetup(DefaultSetup());
  const auto at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  text.replace(at, c.from.size(), c.to);
  std::ofstream(Path("bad.qls")) << text;
  app_->Data()->InputChannels()->Item(5)->SetName("kept");
  const std::string before = Current();
  try {
    app_->LoadSetup(Path("bad.qls"));
    FAIL() << c.name << " was accepted";
  } catch (const host::HostError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("line "), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
  }
  EXPECT_EQ(Current(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedSetup,
    ::testing::Values(
        BadSetup{"version", "version = 2", "version = 3", "not supported"},
        BadSetup{"clock", "clock = \"plugin\"", "clock = \"wall\"", "clock must be"},
        BadSetup{"plugin_class", "[rotor]", "[plugin]\nclass = \"{1A2}\"\nblob = null\n[rotor]",
                 "'class'"},
        BadSetup{"plugin_blob_hex", "[rotor]",
                 "[plugin]\nclass = \"{1A219CA0-9403-4CCF-953E-73EE14F226F0}\"\nblob = \"0G\"\n"
                 "[rotor]",
                 "no hex digit"},
        BadSetup{"plugin_blob_odd", "[rotor]",
                 "[plugin]\nclass = \"{1A219CA0-9403-4CCF-953E-73EE14F226F0}\"\nblob = \"012\"\n"
                 "[rotor]",
                 "even number"},
        BadSetup{"plugin_without_blob", "[rotor]",
                 "[plugin]\nclass = \"{1A219CA0-9403-4CCF-953E-73EE14F226F0}\"\n[rotor]",
                 "lacks 'blob'"},
        BadSetup{"plugin_twice", "[rotor]",
                 "[plugin]\nclass = \"{1A219CA0-9403-4CCF-953E-73EE14F226F0}\"\nblob = null\n"
                 "[plugin]\nclass = \"{1a219ca0-9403-4ccf-953e-73ee14f226f0}\"\nblob = \"\"\n"
                 "[rotor]",
                 "given twice"},
        BadSetup{"display_key", "[rotor]",
                 "[display]\ncontrol = \"{03B846A5-A9E5-4EC8-8DDE-A06DDCE2A604}\"\n"
                 "channels = \"0102\"\nstream = null\n[rotor]",
                 "hex"},
        BadSetup{"parts_in_version_1",
                 "version = 2\nsample_rate = 2560\nseed = 1\nclock = \"plugin\"",
                 "version = 1\nsample_rate = 2560\nseed = 1\n[plugin]\nclass = "
                 "\"{1A219CA0-9403-4CCF-953E-73EE14F226F0}\"\nblob = null",
                 "needs setup version 2"},
        BadSetup{"rate", "sample_rate = 2560", "sample_rate = fast", "needs a number"},
        BadSetup{"negative_rate", "sample_rate = 2560", "sample_rate = -5", "sample rate"},
        BadSetup{"unknown_key", "hammer_jitter", "hammer_jiter", "unknown name"},
        BadSetup{"unknown_section", "[rotor]", "[motor]", "unknown section"},
        BadSetup{"damping", "damping = 0.02", "damping = 1.5", "damping"},
        BadSetup{"shape", "1X:", "1Q:", "shape entries"},
        BadSetup{"range", "range = -1000 1000", "range = 1000 -1000", "range"},
        BadSetup{"source", "source = \"force\"", "source = \"laser\"", "Unknown signal source"},
        BadSetup{"point", "point = \"\"", "point = \"3W+\"", "point"},
        BadSetup{"quote", "unit = \"N\"", "unit = N", "quoted text"},
        BadSetup{"key", "key = \"0100000000005348", "key = \"01000100000053", "hex"},
        BadSetup{"duplicate_key", "key = \"0100010000005348", "key = \"0100000000005348",
                 "key used twice"},
        BadSetup{"no_equals", "rpm = 1500", "rpm 1500", "name = value"},
        BadSetup{"twice", "rpm = 1500", "rpm = 1500\nrpm = 1600", "given twice"},
        BadSetup{"excitation", "excitation = \"hammer\"", "excitation = \"drum\"", "excitation"},
        BadSetup{"header", "[setup]", "[set]", "[setup]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupFiles, MissingFileAndUnwritablePathAreErrors) {
  EXPECT_THROW(app_->LoadSetup(Path("none.qls")), host::HostError);
  EXPECT_THROW(app_->SaveSetup((dir_ / "no" / "x.qls").string()), host::HostError);
  std::ofstream(Path("keep.qls")) << "old";
  std::filesystem::create_directory(Path("keep.qls.tmp"));  // the temporary cannot be written
  EXPECT_THROW(app_->SaveSetup(Path("keep.qls")), host::HostError);
  std::ifstream in(Path("keep.qls"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
}

}  // namespace
}  // namespace simhost
