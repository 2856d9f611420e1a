/*
 * Tests TController against a fake host that records its calls. Binding must call SetClientPath,
 * Initialize, store mode off and Advise in that order; destruction calls Stop and Unadvise with
 * the cookie Advise returned. Further tests check the version text, that an old or missing host
 * makes the controller terminate with a message, how the advised sink routes host events, and that
 * a throwing start callback leaves the test stopped and is reported.
 */
#include "modalyx/app/session/controller.hpp"

#include <gtest/gtest.h>

#include "common/error_report.hpp"
#include "host/testing/fake_app.hpp"

namespace session {
namespace {

using host::testing::FakeApp;

// Each host call is logged as text so tests can compare the exact order; Advise keeps the sink so
// a test can fire host events and returns cookie 77, which Unadvise must get back.
class RecordingApp : public FakeApp {
 public:
  std::vector<std::string> calls;
  std::shared_ptr<host::IAppEvents> sink;
  void SetClientPath(const std::string& p) override { calls.push_back("SetClientPath " + p); }
  void Initialize() override { calls.push_back("Initialize"); }
  void SetStoreMode(bool v) override {
    calls.push_back(std::string("StoreMode ") + (v ? "1" : "0"));
  }
  void Stop() override { calls.push_back("Stop"); }
  std::int32_t Advise(const std::shared_ptr<host::IAppEvents>& s) override {
    sink = s;
    calls.push_back("Advise");
    return 77;
  }
  void Unadvise(std::int32_t cookie) override {
    calls.push_back("Unadvise " + std::to_string(cookie));
  }
};

struct Harness {
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  common::ScriptedMessageService messages;
  int terminated = 0;
  std::vector<std::string> errors;
  int dataLost = 0;
  std::string versionShown;

  // createFails makes the factory throw a HostError instead of returning the fake host.
  TController::Environment Env(bool createFails = false) {
    TController::Environment env;
    env.programFolder = "/opt/modalyx";
    env.createApp = [this, createFails]() -> std::shared_ptr<host::IApp> {
      if (createFails) throw host::HostError("class not registered");
      return app;
    };
    env.messages = &messages;
    env.terminate = [this] { ++terminated; };
    env.onHostError = [this](const std::string& m) { errors.push_back(m); };
    env.onDataLost = [this] { ++dataLost; };
    env.showVersion = [this](const std::string& t) { versionShown = t; };
    return env;
  }
};

// A minor version of 0 shows as major.x with no revision; otherwise as major.minor REV. revision.
TEST(HostVersionText, MinorZeroShowsX) {
  EXPECT_EQ(HostVersionText({6, 3, 7}), "6.3 REV. 7");
  EXPECT_EQ(HostVersionText({7, 0, 2}), "7.x");
}

TEST(TController, BindsAndPreparesTheHost) {
  Harness h;
  h.app->version = {6, 3, 7};
  {
    TController controller(h.Env());
    ASSERT_TRUE(controller.Bound());
    // 6.3.7 packs as 6·10000 + 3·100 + 7 = 60307.
    EXPECT_EQ(controller.VersionNumber(), 60307);
    EXPECT_EQ(h.versionShown, "Quillon version: 6.3 REV. 7");
    EXPECT_EQ(HostApp(), h.app);
    const std::vector<std::string> expected = {"SetClientPath /opt/modalyx/", "Initialize",
                                               "StoreMode 0", "Advise"};
    EXPECT_EQ(h.app->calls, expected);
    // Cleared so that the check after the scope sees only the calls made on destruction.
    h.app->calls.clear();
  }
  const std::vector<std::string> atEnd = {"Stop", "Unadvise 77"};
  EXPECT_EQ(h.app->calls, atEnd);
  EXPECT_EQ(HostApp(), nullptr);
  EXPECT_EQ(h.terminated, 0);
}

TEST(TController, RefusesAnOldHostAndAMissingOne) {
  Harness old;
  // 6.3.6 is refused, while 6.3.7 in the test above is accepted.
  old.app->version = {6, 3, 6};
  TController refused(old.Env());
  EXPECT_FALSE(refused.Bound());
  EXPECT_EQ(old.terminated, 1);
  ASSERT_EQ(old.messages.messages.size(), 1u);
  EXPECT_EQ(old.messages.messages[0].text,
            "Version of Quillon is too old (6.3 REV. 6). Please install new version.");

  Harness missing;
  TController none(missing.Env(true));
  EXPECT_FALSE(none.Bound());
  EXPECT_EQ(missing.terminated, 1);
  EXPECT_EQ(missing.messages.messages.at(0).text, kHostNotFoundWarning);
}

TEST(TController, StartStopAndTheEventSink) {
  Harness h;
  TController controller(h.Env());
  int data = 0;
  controller.OnGetData = [&] { ++data; };
  controller.StartTest();
  EXPECT_TRUE(controller.Running());
  auto sink = h.app->sink;
  ASSERT_TRUE(sink);
  sink->Invoke(host::kEventNewData, {});
  // The error text is passed on unchanged, format signs included.
  sink->Invoke(host::kEventError, {"disk %s full %d"});
  sink->Invoke(host::kEventDataLost, {});
  // An unknown event id is ignored, so every count stays at one.
  sink->Invoke(999, {"ignored"});
  EXPECT_EQ(data, 1);
  EXPECT_EQ(h.errors, std::vector<std::string>{"disk %s full %d"});
  EXPECT_EQ(h.dataLost, 1);
  int stopped = 0;
  controller.OnStopTest = [&] { ++stopped; };
  controller.StopTest();
  EXPECT_FALSE(controller.Running());
  EXPECT_EQ(stopped, 1);
}

TEST(TController, FailingStartLeavesTheTestStopped) {
  Harness h;
  std::vector<std::string> reported;
  // Installed before the controller exists, so the exception swallowed in StartTest reaches it; it
  // is removed after the scope.
  common::SetApplicationExceptionHandler(
      [&](const std::exception& e) { reported.push_back(e.what()); });
  {
    TController controller(h.Env());
    controller.OnStartTest = [] { throw std::runtime_error("no channels"); };
    controller.StartTest();
    EXPECT_FALSE(controller.Running());
  }
  common::ClearApplicationExceptionHandler();
  ASSERT_EQ(reported.size(), 1u);
  // The report adds the module name to the exception text.
  EXPECT_EQ(reported[0], "no channels in module \"Controller.StartTest\"");
}

}  // namespace
}  // namespace session
