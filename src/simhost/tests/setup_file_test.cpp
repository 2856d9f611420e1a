/*
 * Tests the setup file: saving and loading through the app, reading version 1 text, and refusing
 * malformed or oversized setups while the current setup stays unchanged. The SetupFiles fixture
 * gives each test its own temporary directory and a fresh app. Current() formats the engine's
 * setup as text, so two setups are compared through their formatted text. MalformedSetup edits one
 * snippet of a valid default setup per case and expects an error naming a line and a given
 * message.
 */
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
    // The directory name joins the process id and the test name, so concurrent processes and tests
    // never share files. TearDown removes it.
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
  // Quotes, a backslash and a newline check that names and descriptions are escaped on save and
  // restored on load.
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

  // NewSetup must change the formatted setup and return the rate to 2560, so only loading can
  // restore the saved values.
  app_->NewSetup();
  EXPECT_NE(Current(), saved);
  EXPECT_EQ(app_->SampleRate(), 2560.0);
  app_->LoadSetup(Path("a.qls"));
  EXPECT_EQ(Current(), saved);
  // The channel is looked up by the key it had before saving, so keys must survive the round trip.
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
  // Loading the file just saved hands back the same channel object for a key, and no two channels
  // may share a key.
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
  // Changing the header to version 1 and deleting the clock line makes a version 1 file. It must
  // read with no host clock and no plugins, and format back to the original setup's text.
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
  // Only the first occurrence of from is replaced. The case fails at once if that text is missing
  // from the default setup.
  const auto at = text.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  text.replace(at, c.from.size(), c.to);
  std::ofstream(Path("bad.qls")) << text;
  // Renaming a channel makes the current setup differ from the default, so a failed load that
  // reset to defaults would show in the comparison.
  app_->Data()->InputChannels()->Item(5)->SetName("kept");
  const std::string before = Current();
  try {
    app_->LoadSetup(Path("bad.qls"));
    // FAIL returns from the test, so an accepted bad file skips the final comparison.
    FAIL() << c.name << " was accepted";
  } catch (const host::HostError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find("line "), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
  }
  EXPECT_EQ(Current(), before);
}

// Each case gives its test name, the text to replace, its replacement and part of the expected
// message. A second plugin whose class differs only in letter case still counts as given twice, so
// class comparison ignores case. Plugin sections in a version 1 file ask for version 2.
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
        BadSetup{"header", "[setup]", "[set]", "[setup]"},
        // Values the lab's models cannot run with: each would schedule without end, overflow a
        // sample or take the run's memory.
        BadSetup{"first_hit", "hammer_first_hit_s = 0.5", "hammer_first_hit_s = -1e300",
                 "'hammer_first_hit_s' must be in 0 .. 86400"},
        BadSetup{"width", "hammer_width_ms = 1", "hammer_width_ms = 1e-9",
                 "'hammer_width_ms' must be in"},
        BadSetup{"interval", "hammer_interval_s = 2", "hammer_interval_s = 0.0005",
                 "'hammer_interval_s' must be in 0.001 .. 86400"},
        BadSetup{"height", "hammer_height = 200", "hammer_height = 1e300", "'hammer_height'"},
        BadSetup{"mode_frequency", "frequency = 38", "frequency = 1e12", "'frequency' must be"},
        BadSetup{"shape_coefficient", "1X:0.00125", "1X:1e200", "shape coefficient 1X"},
        BadSetup{"cycle_period", "source = \"force\"", "source = \"cycle period=1e-9\"",
                 "Cycle period must be in"},
        BadSetup{"ramp_period", "source = \"force\"", "source = \"ramp period=0.5\"",
                 "Ramp period must be in"},
        BadSetup{"rpm", "rpm = 1500", "rpm = 1e300", "'rpm' must be in 0 .. 1e+06"},
        BadSetup{"force_noise", "force_noise = 0.02", "force_noise = 1e30", "'force_noise'"},
        BadSetup{"unbalance", "unbalance_1 = 40", "unbalance_1 = -1e200", "'unbalance_1'"}),
    [](const auto& info) { return std::string(info.param.name); });

// Memory follows a bound, not the file: too many modes, or channels × rate × history beyond
// what one run may hold, are refused before anything is applied.
TEST_F(SetupFiles, SetupsAskingForTooMuchAreRefusedAndTheSetupStays) {
  // Captured first, so both refused loads in this test can be checked against it.
  const std::string before = Current();
  std::string modes = FormatSetup(DefaultSetup());
  const std::string mode = "[mode]\nfrequency = 50\ndamping = 0.01\n\n";
  std::string many;
  // Inserting 257 modes before the first existing one exceeds the limit of 256, whatever the
  // default holds.
  for (int i = 0; i < 257; ++i) many += mode;
  modes.insert(modes.find("[mode]"), many);
  std::ofstream(Path("modes.qls")) << modes;
  try {
    app_->LoadSetup(Path("modes.qls"));
    FAIL() << "257 more modes were accepted";
  } catch (const host::HostError& error) {
    EXPECT_NE(std::string(error.what()).find("at most 256 modes"), std::string::npos)
        << error.what();
  }

  EXPECT_EQ(Current(), before);

  // Forty channels: fine at 2560 samples/s; at 1e6 samples/s (10 s of history, 40 MB a
  // channel) neither a setup nor a rate change may ask for 1.6 GB.
  simhost::Setup wide = DefaultSetup();
  while (wide.channels.size() < 40) {
    ChannelProperties c = wide.channels.back();
    // Each copy gets a distinct value in word 2 of its key, because a key used twice would be
    // refused.
    c.key.SetWord(2, static_cast<std::int16_t>(wide.channels.size() + 100));
    wide.channels.push_back(c);
  }
  SaveSetupFile(Path("wide.qls"), wide);
  app_->LoadSetup(Path("wide.qls"));
  const std::string loaded = Current();
  // With forty channels loaded, a rate of 1e6 is refused and the rate stays 2560.
  EXPECT_THROW(app_->GetEngine().SetSampleRate(1e6), host::HostError);
  EXPECT_EQ(app_->GetEngine().CurrentSetup().sampleRate, 2560);
  // The same forty channels at 1e6 samples/s, loaded from a file, must fail with the history
  // message and leave the loaded setup untouched.
  wide.sampleRate = 1e6;
  SaveSetupFile(Path("wide-fast.qls"), wide);
  try {
    app_->LoadSetup(Path("wide-fast.qls"));
    FAIL() << "1.6 GB of history were accepted";
  } catch (const host::HostError& error) {
    EXPECT_NE(std::string(error.what()).find("MB of sample history; one run may hold at most 1024"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(Current(), loaded);
}

TEST_F(SetupFiles, MissingFileAndUnwritablePathAreErrors) {
  // A missing file and a path under a directory that does not exist both raise HostError.
  EXPECT_THROW(app_->LoadSetup(Path("none.qls")), host::HostError);
  EXPECT_THROW(app_->SaveSetup((dir_ / "no" / "x.qls").string()), host::HostError);
  std::ofstream(Path("keep.qls")) << "old";
  std::filesystem::create_directory(Path("keep.qls.tmp"));  // the temporary cannot be written
  // The save goes through keep.qls.tmp. When that cannot be written, the save fails and keep.qls
  // keeps its old content.
  EXPECT_THROW(app_->SaveSetup(Path("keep.qls")), host::HostError);
  std::ifstream in(Path("keep.qls"));
  std::string text;
  in >> text;
  EXPECT_EQ(text, "old");
}

}  // namespace
}  // namespace simhost
