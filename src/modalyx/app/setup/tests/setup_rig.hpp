// The setup classes on the replacement host, as the main window puts them together, with an
// owner that records what it was asked to do and a message service that answers as told.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error_report.hpp"
#include "common/message_service.hpp"
#include "modalyx/app/setup/frf_grid.hpp"
#include "modalyx/app/setup/frf_setup_frame.hpp"
#include "modalyx/app/setup/measure_setup.hpp"
#include "modalyx/engine/frf_items.hpp"
#include "modalyx/project/frf_project.hpp"
#include "modalyx/project/measurement_setup.hpp"
#include "simhost/app.hpp"

namespace appsetup::testing {

// The replacement host, remembering the trigger calls as the host receives them.
class TriggerRecordingApp : public simhost::SimApp {
 public:
  // Built with default simulation options, so the default channel setup described in SetupRig
  // applies.
  TriggerRecordingApp() : simhost::SimApp(simhost::Options{}) {}
  // One trigger call as received. A null channel is kept as an empty name.
  struct Trigger {
    double preMs = 0;
    double postMs = 0;
    std::string channel;
    float level = 0;
  };
  std::vector<Trigger> triggers;

  // Records the call first and then forwards it, so the simulated host still applies the trigger
  // and tests can check both.
  void SetTrigger(double preMs, double postMs, const std::shared_ptr<host::IChannel>& channel,
                  float level) override {
    triggers.push_back({preMs, postMs, channel ? channel->Name() : std::string(), level});
    simhost::SimApp::SetTrigger(preMs, postMs, channel, level);
  }
};

// Turns every owner callback into a string in calls. Numeric arguments are formatted with
// std::to_string, for example "ScopeTimeAxisChanged 312.500000".
class RecordingOwner : public SetupOwner {
 public:
  bool measurePage = false;
  std::vector<std::string> calls;
  // Runs after "TriggerChanged" is recorded, so a test can react in the middle of a handler.
  std::function<void()> onTriggerChanged;

  // Tests set measurePage to decide whether the span and lines handlers stop and restart the test.
  bool MeasurePageShown() const override { return measurePage; }
  void StopTest() override { calls.push_back("StopTest"); }
  void StartTest() override { calls.push_back("StartTest"); }
  void ParameterApplied() override { calls.push_back("ParameterApplied"); }
  void TriggerChanged() override {
    calls.push_back("TriggerChanged");
    if (onTriggerChanged) onTriggerChanged();
  }
  void TrigTypeChanged(bool triggered) override {
    calls.push_back(triggered ? "TrigTypeChanged triggered" : "TrigTypeChanged free run");
  }
  void StopOptionsChanged() override { calls.push_back("StopOptionsChanged"); }
  void SpanAxisChanged(int span) override {
    calls.push_back("SpanAxisChanged " + std::to_string(span));
  }
  void ScopeTimeAxisChanged(double maxMs) override {
    calls.push_back("ScopeTimeAxisChanged " + std::to_string(maxMs));
  }
  void ClearInfoTag() override { calls.push_back("ClearInfoTag"); }
  void OfferClearAnalysis() override { calls.push_back("OfferClearAnalysis"); }

  // Exact string matches only, so the argument must be part of the text searched for.
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

// Members are built in declaration order, not in the order of the initializer list. calc, owner
// and messages therefore exist before project, grid, frame and setup take references to them, and
// reordering the members would hand over references to objects not yet built.
class SetupRig : public ::testing::Test {
 protected:
  SetupRig()
      : app(std::make_shared<TriggerRecordingApp>()),
        project(app, calc, "/tmp"),
        grid(calc, app),
        frame(calc, project, grid, owner, messages),
        setup(app, calc, project, grid, owner, messages) {}

  // Resets the process-wide FRF options so that no test sees the estimator left by an earlier one.
  // It also collects the text of each reported exception in reported.
  void SetUp() override {
    engine::FRFOptions() = engine::TFRFOptions{};
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reported.push_back(e.what()); });
  }
  // The handler captures this, so it must be removed before the fixture is destroyed.
  void TearDown() override { common::ClearApplicationExceptionHandler(); }

  // The host's channels by position (the default setup: force hammer, seven accelerometers,
  // rotor channels, then the sine and noise generators at -10 … 10 V).
  std::shared_ptr<host::IChannel> Channel(int index) const {
    return app->Data()->Channels()->Item(index);
  }
  // Clears the used flag of every channel before setting the listed ones, so exactly these
  // channels count as used.
  void Use(std::initializer_list<int> indexes) {
    for (int i = 0; i < app->Data()->Channels()->Count(); ++i) Channel(i)->SetUsed(false);
    for (int i : indexes) Channel(i)->SetUsed(true);
  }
  // Unbound entries show as "-", so an entry that lost its channel is visible in comparisons.
  std::vector<std::string> Names(const std::vector<std::unique_ptr<engine::TChListEntry>>& list) {
    std::vector<std::string> names;
    for (const auto& entry : list) names.push_back(entry->Channel ? entry->Channel->Name() : "-");
    return names;
  }
  // Keys compare by their hex text, so two entries bound to the same channel give equal strings.
  std::vector<std::string> Keys(const std::vector<std::unique_ptr<engine::TChListEntry>>& list) {
    std::vector<std::string> keys;
    for (const auto& entry : list) keys.push_back(entry->Key.ToHex());
    return keys;
  }

  std::shared_ptr<TriggerRecordingApp> app;
  engine::TAveFRFCalc calc;
  project::TFRFProject project;
  RecordingOwner owner;
  common::ScriptedMessageService messages;
  TFRFGrid grid;
  TFRFSetupFrame frame;
  MeasureSetup setup;
  std::vector<std::string> reported;
};

}  // namespace appsetup::testing
