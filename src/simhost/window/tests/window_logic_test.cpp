// The window program's plain logic: the session's start setup and last setup, the commands'
// file handling and failures, the channel watch and the rotor masses against the rotor model.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <complex>
#include <deque>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "../../tests/test_support.hpp"
#include "plugins/runtime/suite_runtime.hpp"
#include "simhost/setup_file.hpp"
#include "simhost/window/channel_watch.hpp"
#include "simhost/window/host_commands.hpp"
#include "simhost/window/host_session.hpp"
#include "simhost/window/rotor_masses.hpp"
#include "simhost/window/scripted_files.hpp"

namespace simhost::window {
namespace {
namespace fs = std::filesystem;


// Keeps only the latest status, command states and title that it was sent, and counts SetupChanged
// calls, so a test can see what HostCommands last pushed to the window.
class RecordingView : public HostWindowView {
 public:
  void ShowStatus(const StatusLine& s) override { status = s; }
  void EnableCommands(const CommandStates& s) override { states = s; }
  void ShowTitle(const std::string& t) override { title = t; }
  void SetupChanged() override { ++setupChanges; }
  StatusLine status;
  CommandStates states;
  std::string title;
  int setupChanges = 0;
};

class WindowLogic : public ::testing::Test {
 protected:
  // The folder name includes the process id and the test name, so every test starts from an empty
  // host folder and registry. The scripted message service records messages instead of showing
  // them.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("simhost_window_logic_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    messages_ = std::make_shared<common::ScriptedMessageService>();
    runtime::InstallMessageService(messages_);
  }
  void TearDown() override {
    // The message service is removed before the folder is deleted, so the next test cannot inherit
    // the recorded messages.
    runtime::InstallMessageService(nullptr);
    fs::remove_all(dir_);
  }
  // The folder and registry options are put in front, so extra arguments such as "--start" follow
  // them. The session is started before it is returned.
  std::unique_ptr<HostSession> Session(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--folder", (dir_ / "host").string(), "--registry",
                                         (dir_ / "registry").string()});
    auto session = std::make_unique<HostSession>(ParseProgramOptions(arguments));
    session->Start();
    return session;
  }
  fs::path Last() const { return dir_ / "host" / "Setups" / "last.qls"; }

  fs::path dir_;
  std::shared_ptr<common::ScriptedMessageService> messages_;
};

TEST_F(WindowLogic, TheLastSetupIsWrittenAtExitAndLoadedAtTheNextStart) {
  {
    auto session = Session();
    EXPECT_FALSE(session->SetupPath());
    session->App().SetSampleRate(5120);
    // Exit writes the present setup to last.qls, which is what the second session reads.
    session->Exit();
  }
  ASSERT_TRUE(fs::exists(Last()));
  {
    auto session = Session({"--start"});
    EXPECT_EQ(session->App().SampleRate(), 5120);
    EXPECT_TRUE(session->Running());
    // last.qls is the program's own file: Save still asks for a name.
    EXPECT_FALSE(session->SetupPath());
  }
  // An unreadable last setup is kept aside, reported, and the default setup is used.
  { std::ofstream(Last()) << "[broken"; }
  // The unreadable text is still in last.qls at this point. Starting moves it aside and falls back
  // to the default setup.
  auto session = Session();
  EXPECT_EQ(session->App().SampleRate(), DefaultSetup().sampleRate);
  ASSERT_EQ(session->App().ErrorMessages().size(), 1u);
  EXPECT_NE(session->App().ErrorMessages()[0].find("kept as last.unreadable.qls"),
            std::string::npos)
      << session->App().ErrorMessages()[0];
  std::ifstream aside(dir_ / "host" / "Setups" / "last.unreadable.qls");
  std::string text;
  std::getline(aside, text);
  EXPECT_EQ(text, "[broken");
}

TEST_F(WindowLogic, CommandsAskForFilesInTheirFoldersAndReportFailuresWithoutChanges) {
  auto session = Session();
  ScriptedFileChooser files;
  RecordingView view;
  HostCommands commands(*session, files, view);

  // Save without a file asks where (in "Setups"); cancelling writes nothing.
  commands.SaveSetup();
  // No answer is queued, so the chooser cancels. The single folder it recorded shows that Save
  // asked for a name in "Setups".
  ASSERT_EQ(files.folders.size(), 1u);
  EXPECT_EQ(fs::path(files.folders[0]), dir_ / "host" / "Setups");
  EXPECT_FALSE(session->SetupPath());

  const fs::path file = dir_ / "host" / "Setups" / "rig.qls";
  files.answers.push_back(file.string());
  commands.SaveSetupAs();
  EXPECT_EQ(session->SetupPath(), file);
  // The title is the program name, an en dash, and the setup file's name.
  EXPECT_EQ(view.title, "Replacement host \u2013 rig.qls");

  // A broken setup file: one message, the present setup and its file name stay.
  const fs::path broken = dir_ / "broken.qls";
  { std::ofstream(broken) << "[host]\nversion = 2\nsample_rate = fast\n"; }
  session->App().SetSampleRate(1280);
  files.answers.push_back(broken.string());
  commands.OpenSetup();
  ASSERT_EQ(messages_->messages.size(), 1u);
  EXPECT_EQ(messages_->messages[0].text.rfind("Open setup: ", 0), 0u);
  EXPECT_EQ(session->App().SampleRate(), 1280);
  EXPECT_EQ(session->SetupPath(), file);
  EXPECT_EQ(view.setupChanges, 0);

  // rig.qls was saved before the sample rate was set to 1280, so opening it brings back the
  // default rate and notifies the view once.
  files.answers.push_back(file.string());
  commands.OpenSetup();
  EXPECT_EQ(session->App().SampleRate(), DefaultSetup().sampleRate);
  EXPECT_EQ(view.setupChanges, 1);

  // Storing runs on its own while stopped; setups and data files wait until it ends.
  files.answers.push_back((dir_ / "out" / "a.qld").string());
  commands.StoreToFile();
  EXPECT_TRUE(session->Storing());
  EXPECT_FALSE(view.states.setups);
  EXPECT_FALSE(view.states.openData);
  EXPECT_TRUE(view.states.stop);
  // 0.25 s shows as "0:00:00.2" because tenths are cut off, not rounded.
  commands.Tick(0.25);
  EXPECT_EQ(view.status.state, "Storing");
  EXPECT_EQ(view.status.elapsed, "0:00:00.2");
  commands.Stop();
  EXPECT_TRUE(fs::exists(dir_ / "out" / "a.qld"));
  EXPECT_EQ(view.status.state, "Stopped");
  EXPECT_TRUE(view.states.setups);
  // The count is still 1, so stopping a store reports nothing new.
  EXPECT_EQ(messages_->messages.size(), 1u);
}

TEST(StatusLineText, ElapsedTimeIsHoursMinutesSecondsAndTenths) {
  EXPECT_EQ(HostSession::FormatElapsed(0), "0:00:00.0");
  // Tenths are truncated: 0.29999 s is shown as .2, and 59.96 s does not carry over into
  // 4:00:00.0.
  EXPECT_EQ(HostSession::FormatElapsed(0.29999), "0:00:00.2");
  EXPECT_EQ(HostSession::FormatElapsed(61.5), "0:01:01.5");
  EXPECT_EQ(HostSession::FormatElapsed(3 * 3600 + 59 * 60 + 59.96), "3:59:59.9");
  // Negative and NaN times are both shown as zero.
  EXPECT_EQ(HostSession::FormatElapsed(-2), "0:00:00.0");
  EXPECT_EQ(HostSession::FormatElapsed(std::nan("")), "0:00:00.0");
}

TEST(ChannelWatchRows, NewestValueAndReducedRecordFollowEveryChunkAndTheScopeItsChannel) {
  simhost::Setup setup = testing::RampSetup(1000);
  // An unused channel keeps its row, with used set to false.
  setup.channels[1].used = false;
  auto app = testing::MakeApp(setup);
  ChannelWatch watch(app->GetEngine());
  // Refresh returns true when the rows were rebuilt and false when only their values changed.
  EXPECT_TRUE(watch.Refresh());
  ASSERT_EQ(watch.Rows().size(), 3u);
  // Before any sample has arrived, the newest value is shown as an em dash.
  EXPECT_EQ(watch.Rows()[0].newest, "\u2014");
  EXPECT_FALSE(watch.Rows()[1].used);
  EXPECT_EQ(watch.Rows()[0].name, "Count");
  watch.ChooseScope(0);

  app->SetRunMode(host::kRunModeScope);
  app->AdvanceSamples(250);  // chunks of 100: samples 0 … 249, the last chunk 200 … 249
  EXPECT_FALSE(watch.Refresh());
  EXPECT_EQ(watch.Rows()[0].newest, "249");
  // The reduced record describes the last chunk: 200 to 249 has a mean of (200 + 249) / 2 = 224.5.
  EXPECT_EQ(watch.Rows()[0].reduced.rfind("200 \u2026 249  mean 224.5", 0), 0u)
      << watch.Rows()[0].reduced;
  // The scope returns the newest samples, so 10 of them run from 240 to 249. Asking for more than
  // is held returns all 250.
  const std::vector<float> scope = watch.ScopeSamples(10);
  ASSERT_EQ(scope.size(), 10u);
  EXPECT_EQ(scope.front(), 240);
  EXPECT_EQ(scope.back(), 249);
  EXPECT_EQ(watch.ScopeSamples(100000).size(), 250u);

  // A plugin channel joins: the rows are rebuilt and the scope stays on its channel.
  auto& store = app->GetEngine().LiveStore();
  store.AddPluginChannel(5, true, 16, ChannelOwner{1, host::Guid()});
  // A new channel makes Refresh rebuild the rows, and the scope stays on row 0.
  EXPECT_TRUE(watch.Refresh());
  ASSERT_EQ(watch.Rows().size(), 4u);
  EXPECT_FALSE(watch.Rows()[2].plugin);
  EXPECT_TRUE(watch.Rows()[3].plugin);
  EXPECT_TRUE(watch.Rows()[3].async);
  EXPECT_EQ(watch.ScopeRow(), 0);
}

TEST(RotorMassPanel, MassesAddAsVectorsAndMoveTheVibrationByTheInfluenceCoefficients) {
  auto app = CreateApp();
  Engine& engine = app->GetEngine();
  RotorMasses masses(engine);
  const RotorConfig config = engine.Lab().Rotor().Config();
  // Builds a complex number from a magnitude and an angle in degrees.
  auto polar = [](double a, double deg) { return std::polar(a, deg * std::numbers::pi / 180); };
  const std::complex<double> initial0 =
      polar(config.unbalanceAmplitude[0], config.unbalancePhase[0]);

  // 10 g at 0° and 10 g at 90° on plane 1 act as 14.14 g at 45°.
  masses.Attach(0, 10, 0);
  masses.Attach(0, 10, 450);  // 450° is 90°
  ASSERT_EQ(masses.Masses(0).size(), 2u);
  EXPECT_DOUBLE_EQ(masses.Masses(0)[1].angleDegrees, 90);
  // 10∠0° + 10∠90° = 10 + 10i, which has magnitude 10√2 ≈ 14.14 g at 45°.
  const RotorMass sum = masses.Resultant(0);
  EXPECT_NEAR(sum.grams, 10 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(sum.angleDegrees, 45, 1e-9);
  // The expected vibration is the plane's initial unbalance plus plane 0's own influence
  // coefficient times the resultant mass.
  const std::complex<double> expected =
      initial0 + polar(config.influenceAmplitude[0][0], config.influencePhase[0][0]) *
                     polar(sum.grams, sum.angleDegrees);
  EXPECT_NEAR(masses.Amplitude(0), std::abs(expected), 1e-6);

  // Bad input changes nothing.
  for (double grams : {0.0, -1.0, 20000.0, std::nan("")}) {
    EXPECT_THROW(masses.Attach(1, grams, 0), RotorInputError) << grams;
  }
  EXPECT_THROW(masses.Attach(1, 5, std::numeric_limits<double>::infinity()), RotorInputError);
  EXPECT_THROW(masses.Attach(2, 5, 0), RotorInputError);
  EXPECT_THROW(masses.Remove(1, 0), RotorInputError);
  EXPECT_TRUE(masses.Masses(1).empty());

  // Two masses that cancel leave the rotor as it was.
  masses.RemoveAll(0);
  masses.Attach(0, 7, 30);
  // 7∠30° and 7∠210° point in opposite directions, so they sum to exactly 0 g.
  masses.Attach(0, 7, 210);
  EXPECT_EQ(masses.Resultant(0).grams, 0);
  EXPECT_NEAR(masses.Amplitude(0), std::abs(initial0), 1e-9);

  // The resultant is what a saved setup keeps; after a reload the plane shows it as one mass.
  masses.RemoveAll(0);
  masses.Attach(0, 3, 10);
  masses.Attach(0, 4, 100);
  // 3 g at 10° and 4 g at 100° are 90° apart, so after the reload they show as one mass of √(9 +
  // 16) = 5 g.
  masses.Reload();
  ASSERT_EQ(masses.Masses(0).size(), 1u);
  EXPECT_NEAR(masses.Masses(0)[0].grams, 5, 1e-9);
}

}  // namespace
}  // namespace simhost::window
