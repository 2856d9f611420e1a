/*
 * Drives MeasureDisplays against fake hosts and checks its graphs number by number. DisplaysRig
 * wires one hammer and two accelerometers into a real TAveFRFCalc and a project. Offer feeds
 * blocks with known cosine amplitudes and runs Calculate; the tests then refresh the displays and
 * compare curve points, axis ranges and trigger-line positions with values worked out by hand.
 * RecordingOwner stands in for the window and keeps every callback, so checks can see repaints,
 * option panels, shown texts and the host update depth during SetScopeParams. DisplaySettings
 * round-trips the stored settings and cuts them at every byte, and LiveMeasurement runs the same
 * displays inside the session workflow on the simulated host.
 */
#include "modalyx/app/displays/measure_displays.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "common/error_report.hpp"
#include "common/message_service.hpp"
#include "common/stream.hpp"
#include "host/testing/fake_app.hpp"
#include "host/testing/fake_block_connection.hpp"
#include "modalyx/app/session/controller.hpp"
#include "modalyx/app/session/measurement_workflow.hpp"
#include "modalyx/graphs/recording_painter.hpp"
#include "modalyx/project/measurement_setup.hpp"
#include "simhost/app.hpp"

namespace appdisplays {
namespace {

namespace fs = std::filesystem;
using graphs::TSimpleGraph;
using host::testing::FakeApp;
using host::testing::FakeSignal;

// A host whose acquisition rate (IApp) differs from the rate of its data (IData), so the
// tests see which one a display takes.
class TwoRateApp : public FakeApp {
 public:
  // Returned as IApp.SampleRate while SetUp gives the data a rate of 1000, so a 2000 in a result
  // marks the live path.
  double appRate = 2000;
  double SampleRate() const override { return appRate; }
};

// Records every owner callback instead of drawing. Its public fields are both the inputs the
// displays read (app, version, running, fromMeasure) and the outputs checked afterwards.
class RecordingOwner : public DisplaysOwner {
 public:
  void Repaint(DisplayId display) override { repaints.push_back(display); }
  void RepaintLiveGrid() override { ++gridRepaints; }
  void LiveGridEdits(graphs::TSimpleVC* display, DisplayItems items) override {
    gridDisplay = display;
    gridItems = items;
  }
  void ShowFrfOptions(const FrfOptions& options) override {
    // Each panel clears the other's optional, so after GraphActivate only the panel shown last
    // holds a value.
    frfOptions = options;
    scopeOptions.reset();
  }
  void ShowScopeOptions(const ScopeOptions& options) override {
    scopeOptions = options;
    frfOptions.reset();
  }
  void ShowAutoScaleY(bool checked) override { autoScaleShown.push_back(checked); }
  void ShowTriggerLevel(const std::string& text) override { levelText = text; }
  void ShowPretrigger(const std::string& text) override { pretriggerText = text; }
  // Counts the calls, then runs the hook. SetUp installs a hook that records the host update
  // depth, and one test swaps in a hook that throws.
  void SetScopeParams() override {
    ++scopeParamsCalls;
    if (setScopeParams) setScopeParams();
  }
  void SavedRangeChanged() override { ++savedRangeChanges; }
  bool TestRunning() const override { return running; }
  bool FromMeasure() const override { return fromMeasure; }
  std::shared_ptr<host::IApp> HostApp() const override { return app; }
  std::int32_t HostVersionNumber() const override { return version; }

  // Counts how often one display was asked to repaint, repeats included.
  int RepaintsOf(DisplayId id) const {
    return static_cast<int>(std::count(repaints.begin(), repaints.end(), id));
  }

  std::shared_ptr<host::IApp> app;
  // Above 60301, the host version up to which the trigger tests expect no update bracket around
  // SetScopeParams.
  std::int32_t version = 60502;
  bool running = false;
  bool fromMeasure = true;
  std::function<void()> setScopeParams;
  std::vector<DisplayId> repaints;
  int gridRepaints = 0;
  graphs::TSimpleVC* gridDisplay = nullptr;
  DisplayItems gridItems = DisplayItems::kFrfs;
  std::optional<FrfOptions> frfOptions;
  std::optional<ScopeOptions> scopeOptions;
  std::vector<bool> autoScaleShown;
  std::string levelText, pretriggerText;
  int scopeParamsCalls = 0;
  int savedRangeChanges = 0;
};

// One hammer and two accelerometers on a fake host; n = 8 lines (blocks of 16 samples) at
// IData.SampleRate 1000 Hz, so scope points are 1 ms and spectrum lines 62.5 Hz apart.
class DisplaysRig : public ::testing::Test {
 protected:
  static constexpr int kLines = 8;

  void SetUp() override {
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reported.push_back(e.what()); });
    // The calculator options live in a shared global; resetting them keeps one test's changes out
    // of the next.
    engine::FRFOptions() = engine::TFRFOptions{};
    // Each test name gets its own folder, so tests never share project files; TearDown removes it.
    folder = fs::temp_directory_path() /
             ("appdisplays_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(folder);
    // IData runs at 1000 Hz against TwoRateApp's 2000 Hz.
    app->data->sampleRate = 1000;
    const struct {
      const char* name;
      const char* unit;
      double min, max;
      std::int32_t color;
    } channels[] = {{"1Z+", "N", -500, 500, 0x0000FF},
                    {"2Z+", "g", -50, 50, 0x00A000},
                    {"3Z+", "m/s^2", -200, 300, 0xFF0000}};
    for (const auto& c : channels) {
      // Signal ids are the position plus one, 1 to 3.
      signals.emplace_back(c.name, static_cast<std::int16_t>(signals.size() + 1));
      auto& channel = *signals.back().channel;
      channel.unit_ = c.unit;
      channel.SetRange(c.min, c.max);
      channel.color_ = c.color;
      app->data->channels->channels.push_back(signals.back().channel);
      // After emplace_back the size is 1 only for the first channel, so the entry of channel 1
      // goes to ExcEntries and the other two go to RespEntries.
      auto entry = std::make_unique<engine::TChListEntry>();
      entry->Key = channel.Key();
      (signals.size() == 1 ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
    }
    // The calculator is connected and sized before the project and the displays are built on it.
    Connect();
    project = std::make_unique<project::TFRFProject>(app, calc, folder);
    // With live data, Span 400 is the upper clamp for a user frequency range.
    project->Span = 400;
    owner.app = app;
    // Hands the trigger to the fake host as the window would. It first notes the host update
    // depth, so the trigger tests see whether the call ran inside a bracket.
    owner.setScopeParams = [this] {
      bracketDepths.push_back(app->data->updateDepth);
      project::SetScopeParams(*app, calc.ExcEntries.front()->Channel, app->data->SampleRate(),
                              calc.LineCount, project->Pretrigger, project->TriggerLevel);
    };
    displays = std::make_unique<MeasureDisplays>(calc, *project, owner);
  }
  void TearDown() override {
    common::ClearApplicationExceptionHandler();
    fs::remove_all(folder);
  }

  void Connect() {
    // Also called in the middle of a test to get fresh FFT items with no block yet; Reset(true)
    // leaves AvgCount at 0.
    calc.EstablishConnections(app->data);
    calc.SetLines(kLines);
    calc.Reset(true);
  }

  // One block per channel: the excitation a + b·cos(2πj/16) + c·cos(2π·6j/16) with four
  // samples beyond the 2n of a block, the responses a short pulse.
  void Offer(double a, double b, double c) {
    // The buffer is filled with 99 so the four samples past 2n stand out: a scope range of ±5.5
    // shows they were not taken.
    std::vector<float> force(2 * kLines + 4, 99.0f);
    for (int j = 0; j < 2 * kLines; ++j)
      force[j] = static_cast<float>(a + b * std::cos(2 * std::numbers::pi * j / 16) +
                                    c * std::cos(2 * std::numbers::pi * 6 * j / 16));
    signals[0].connection->blocks.push_back(force);
    for (std::size_t s = 1; s < signals.size(); ++s) {
      // Responses are 0.1 with a pulse of −7·s at sample 3: −7 for the first response and −14 for
      // the second.
      std::vector<float> response(2 * kLines, 0.1f);
      response[3] = -7.0f * static_cast<float>(s);
      signals[s].connection->blocks.push_back(response);
    }
    // One Calculate per block, so three Offer calls leave AvgCount at 3.
    calc.Calculate();
  }

  // Goes through SimpleGraph, which throws for the FRF display.
  TSimpleGraph& Graph(DisplayId id) { return displays->SimpleGraph(id); }

  std::vector<std::string> reported;
  fs::path folder;
  std::shared_ptr<TwoRateApp> app = std::make_shared<TwoRateApp>();
  std::vector<FakeSignal> signals;
  engine::TAveFRFCalc calc;
  std::unique_ptr<project::TFRFProject> project;
  RecordingOwner owner;
  std::unique_ptr<MeasureDisplays> displays;
  std::vector<int> bracketDepths;
};

TEST_F(DisplaysRig, GraphsAreSetUpAsTheMeasurePageShowsThem) {
  // Only the excitation scope has the horizontal level line, and each scope has one pretrigger
  // line. The spectra use a log y axis with one division.
  const struct {
    DisplayId id;
    const char* title;
    const char* xName;
    const char* xUnits;
    const char* caption;
    bool log;
    int yDivisions;
    std::size_t verLines, horLines;
    int channels;
  } rows[] = {
      {DisplayId::kExcitationScope, "Excitation scope", "t", "ms", "t [ms]", false, 2, 1, 1, 1},
      {DisplayId::kResponseScope, "Response scope", "t", "ms", "t [ms]", false, 2, 1, 0, 2},
      {DisplayId::kInstantSpectrum, "Excitation INST FFT", "f", "Hz", "f [Hz]", true, 1, 0, 0, 1},
      {DisplayId::kAveragedSpectrum, "Excitation AVERAGED FFT", "f", "Hz", "f [Hz]", true, 1, 0, 0,
       1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.title);
    const TSimpleGraph& g = Graph(r.id);
    EXPECT_EQ(g.TopPanel.Title, r.title);
    EXPECT_EQ(g.XAxis.Name, r.xName);
    EXPECT_EQ(g.XAxis.Units, r.xUnits);
    EXPECT_EQ(g.RightPanel.Caption, r.caption);
    EXPECT_EQ(g.YAxis.Count, 1);
    EXPECT_EQ(g.YAxis.ChannelName[1], "Amplitude");
    EXPECT_EQ(g.YAxis.ChannelDecimals[1], 4);
    EXPECT_EQ(g.YAxis.LogScale, r.log);
    EXPECT_EQ(g.YAxis.Divisions, r.yDivisions);
    ASSERT_EQ(g.VerLines.size(), r.verLines);
    ASSERT_EQ(g.HorLines.size(), r.horLines);
    // Every trigger line starts hidden with a grab tolerance of 0.02.
    const auto hiddenWithTolerance = [](const graphs::TBLine& l) {
      EXPECT_FALSE(l.Visible);
      EXPECT_FLOAT_EQ(l.Tolerance, 0.02f);
    };
    for (const auto& l : g.VerLines) hiddenWithTolerance(*l);
    for (const auto& l : g.HorLines) hiddenWithTolerance(*l);
    EXPECT_TRUE(g.Focusable);
    EXPECT_TRUE(g.AutoScaleY);
    EXPECT_EQ(g.ChannelCount(), r.channels) << "the list is the calculator's entry list";
  }
  EXPECT_EQ(displays->FrfGraph().ChannelCount(), 2) << "one FRF per excitation/response pair";
  EXPECT_TRUE(displays->FrfGraph().XAxis.Editable);
  EXPECT_NE(displays->FrfGraph().FRFCalc, nullptr);
}

// The curves of a refresh after three blocks whose line-1 amplitudes are 2, 4 and 4.
TEST_F(DisplaysRig, RefreshCurvesFollowTheDisplayFormulas) {
  // InitiateDisplays comes first, so every graph shows its channels before the refresh.
  displays->InitiateDisplays();
  // Level 2.75 lies inside the ±5.5 scope range this refresh produces, so the line lands at (5.5 −
  // 2.75)/11 = 0.25.
  project->TriggerLevel = 2.75f;
  // Line-1 amplitudes are 2, 4 and 4. The instantaneous spectrum shows only the last block; the
  // averaged one shows all three.
  Offer(1, 2, 0.5);
  Offer(1, 4, 0.5);
  Offer(1, 4, 0.5);
  ASSERT_EQ(calc.AvgCount, 3);
  displays->RefreshDisplays();

  const DisplayId exc = DisplayId::kExcitationScope, resp = DisplayId::kResponseScope,
                  inst = DisplayId::kInstantSpectrum, ave = DisplayId::kAveragedSpectrum;
  // Worked with n = 8 and fs = 1000. S[0] = 16, so k = 0 gives 16/8/2 = 1. Averaged k = 1 sums
  // |S[1]|² = 16² + 32² + 32² = 2304, divides by 3 to get 768, takes the root 27.71 and divides by
  // 8 to get √12 ≈ 3.464. Line k = 6 sits at 375 Hz with 32·0.5/4/8 = 0.5.
  const struct {
    const char* what;
    DisplayId id;
    int curve, point;
    double x, y;
  } points[] = {
      {"scope t = 1000/fs·j", exc, 1, 1, 1.0,
       1 + 4 * std::cos(std::numbers::pi / 8) + 0.5 * std::cos(6 * std::numbers::pi / 8)},
      {"scope shows 2n values, not the extra samples", exc, 1, 15, 15.0,
       1 + 4 * std::cos(15 * std::numbers::pi / 8) + 0.5 * std::cos(90 * std::numbers::pi / 8)},
      {"response scope", resp, 2, 3, 3.0, -14.0},
      {"instantaneous k = 0: abs(S[0])/n/2", inst, 1, 0, 0.0, 1.0},
      {"instantaneous k = 1: abs(S[1])/n", inst, 1, 1, 62.5, 4.0},
      {"instantaneous k = n-2", inst, 1, 6, 375.0, 0.5},
      {"averaged k = 0: sqrt(G[0]/AvgCount)/n", ave, 1, 0, 0.0, 2.0},
      {"averaged k = 1 over the three blocks", ave, 1, 1, 62.5, std::sqrt(12.0)},
      {"averaged k = n-1", ave, 1, 7, 437.5, 0.0},
      {"window preview starts at 0", exc, 2, 0, 0.0, 1.0},
      {"window preview ends at 199/200 of the block", exc, 2, 199, 16.0 * 199 / 200, 1.0},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(p.what);
    // Curves are indexed from 1: the channel curves come first and a scope's window preview
    // follows them.
    const graphs::TGraphData& d = *Graph(p.id).Data[p.curve];
    ASSERT_LT(p.point, d.Length);
    EXPECT_NEAR(d.XValues[p.point], p.x, 1e-4);
    EXPECT_NEAR(d.YValues[p.point], p.y, 1e-4);
  }

  // Scope limits are ± the largest magnitude of the 2n shown values, 1 + 4 + 0.5 = 5.5 at j = 0.
  // Spectrum limits run from max/1e4 to max.
  const struct {
    const char* what;
    DisplayId id;
    int curves, length;
    double min, max;
    const char* unit;
    graphs::Color color;
  } graphs[] = {
      {"scope: ±largest magnitude of the 2n shown values", exc, 2, 16, -5.5, 5.5, "N", 0x0000FF},
      {"response scope: both responses, second unit ignored", resp, 3, 16, -14, 14, "g", 0x00A000},
      {"instantaneous: n-1 points, free run (max/1e4, max)", inst, 1, 7, 4e-4, 4, "N", 0x0000FF},
      {"averaged: n points, (max/1e4, max)", ave, 1, 8, std::sqrt(12.0) / 1e4, std::sqrt(12.0), "N",
       0x0000FF},
  };
  for (const auto& g : graphs) {
    SCOPED_TRACE(g.what);
    const TSimpleGraph& graph = Graph(g.id);
    EXPECT_EQ(graph.CurveCount, g.curves);
    EXPECT_EQ(graph.Data[1]->Length, g.length);
    EXPECT_NEAR(graph.YAxis.MinVal[1], g.min, 1e-6);
    EXPECT_NEAR(graph.YAxis.MaxVal[1], g.max, 1e-5);
    EXPECT_EQ(graph.YAxis.ChannelUnits[1], g.unit);
    EXPECT_EQ(graph.Data[1]->Color, g.color);
    EXPECT_EQ(graph.Data[1]->AxisIndex, 1);
  }
  // The preview sits on axis 0, fixed at −1 … 1, apart from the channel axis.
  const graphs::TGraphData& preview = *Graph(exc).Data[2];
  EXPECT_EQ(preview.Length, kPreviewPoints);
  EXPECT_EQ(preview.Color, 0xC0C0C0u);
  EXPECT_EQ(preview.AxisIndex, 0);
  EXPECT_EQ(Graph(exc).YAxis.MinVal[0], -1);
  EXPECT_EQ(Graph(exc).YAxis.MaxVal[0], 1);
  EXPECT_FLOAT_EQ(displays->LevelLine().Position, 0.25f) << "2.75 within ±5.5 keeps its value";
  // One refresh repaints the FRF display once and each filled graph once.
  EXPECT_EQ(owner.RepaintsOf(DisplayId::kFrf), 1);
  EXPECT_EQ(owner.RepaintsOf(ave), 1);
  EXPECT_TRUE(reported.empty()) << reported.front();
}

TEST_F(DisplaysRig, AfterAResetOnlyTheInstantaneousSpectrumGoesBlankAndAnEmptyTimeCopyClearsAll) {
  displays->InitiateDisplays();
  Offer(1, 2, 0.5);
  displays->RefreshDisplays();
  // Kept to show that a reset leaves the averaged curve as it was.
  const std::vector<float> averaged = Graph(DisplayId::kAveragedSpectrum).Data[1]->YValues;

  // With AvgCount back at 0, only the instantaneous spectrum is blanked; the scopes still show the
  // last time data.
  calc.Reset(true);
  ASSERT_EQ(calc.AvgCount, 0);
  displays->RefreshDisplays();
  EXPECT_EQ(Graph(DisplayId::kInstantSpectrum).CurveCount, 0);
  EXPECT_EQ(Graph(DisplayId::kAveragedSpectrum).CurveCount, 1);
  EXPECT_EQ(Graph(DisplayId::kAveragedSpectrum).Data[1]->YValues, averaged);
  EXPECT_EQ(Graph(DisplayId::kExcitationScope).CurveCount, 2);

  Connect();  // a new test: fresh FFT items without a block yet
  // Without time data in the fresh items, every scope and spectrum is cleared.
  displays->RefreshDisplays();
  for (DisplayId id : {DisplayId::kExcitationScope, DisplayId::kResponseScope,
                       DisplayId::kInstantSpectrum, DisplayId::kAveragedSpectrum})
    EXPECT_EQ(Graph(id).CurveCount, 0);
}

TEST_F(DisplaysRig, WindowPreviewShowsTheWindowsOfTheFirstTwoFFTItems) {
  // Sets up a 10 % force window and a response decay down to 10 % in triggered mode, so both
  // previews differ from the flat window of the refresh test.
  calc.EWindowLength = 10;
  calc.RespDecay = 10;
  calc.SetTrigType(engine::kTriggered);
  displays->InitiateDisplays();
  Offer(1, 2, 0.5);
  displays->RefreshDisplays();
  const graphs::TGraphData& force = *Graph(DisplayId::kExcitationScope).Data[2];
  const graphs::TGraphData& decay = *Graph(DisplayId::kResponseScope).Data[3];
  const struct {
    const char* what;
    const graphs::TGraphData& curve;
    int i;
    double w;
  } rows[] = {
      {"force window: 10 % of 200 points open", force, 19, 1.0},
      {"force window closed after them", force, 20, 0.0},
      {"force window closed at the end", force, 199, 0.0},
      {"decay window starts at 1", decay, 0, 1.0},
      {"decay window falls towards 10 %", decay, 199, std::pow(0.1, 199.0 / 200)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.curve.Color, kPreviewColor);
    EXPECT_NEAR(r.curve.YValues[r.i], r.w, 1e-5);
  }
  EXPECT_DOUBLE_EQ(Graph(DisplayId::kInstantSpectrum).YAxis.MaxVal[1], 500)
      << "triggered: the instantaneous spectrum keeps the starting range";
}

TEST_F(DisplaysRig, InitiateDisplaysShowsTheFirstChannelsAndWidensTheStartingRanges) {
  TSimpleGraph& exc = Graph(DisplayId::kExcitationScope);
  // One valid and one out-of-list index. The valid one is kept rather than being replaced by the
  // default selection.
  exc.SelChannels = {0, 5};
  exc.SelCount = 2;
  // The live case takes IApp's 2000 Hz and stored data takes IData's 1000 Hz. RangeMax is
  // round(fs/2/1.28): 781 and 391.
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "stored");
    owner.fromMeasure = live;
    displays->InitiateDisplays();
    const double fs = live ? 2000 : 1000;
    EXPECT_FLOAT_EQ(displays->FrfGraph().SampleRate, fs);
    EXPECT_DOUBLE_EQ(displays->FrfGraph().RangeMax, std::nearbyint(fs / 2 / 1.28));
  }
  EXPECT_EQ(exc.SelChannels, (std::vector<std::int32_t>{0})) << "index 5 is beyond the list";
  // Nothing was shown on the response scope, so it gets the first min(4, 2) = 2 channels.
  EXPECT_EQ(Graph(DisplayId::kResponseScope).SelChannels, (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(displays->FrfGraph().SelChannels, (std::vector<std::int32_t>{0, 1}));
  // The scopes start at their channel's range (±500 and −200 … 300). Both spectra start at 0.005 …
  // 500 for the ±500 N excitation.
  const struct {
    DisplayId id;
    double min, max;
  } ranges[] = {{DisplayId::kExcitationScope, -500, 500},
                {DisplayId::kResponseScope, -200, 300},
                {DisplayId::kInstantSpectrum, 0.005, 500},
                {DisplayId::kAveragedSpectrum, 0.005, 500}};
  for (const auto& r : ranges) {
    EXPECT_DOUBLE_EQ(Graph(r.id).YAxis.MinVal[1], r.min);
    EXPECT_DOUBLE_EQ(Graph(r.id).YAxis.MaxVal[1], r.max);
  }
}

TEST_F(DisplaysRig, InitXAxisTakesTheSavedRangeOrTheWholeSpan) {
  // Without a saved range the frequency axes span 0 … fs/2/1.28 unrounded: 781.25 live and 390.625
  // stored. A negative saved minimum falls back to 0. The scopes show one block of 16 samples: 8
  // ms at 2000 Hz and 16 ms at 1000 Hz.
  const struct {
    bool live;
    float savedMin, savedMax;
    double min, max, scopeMs;
  } rows[] = {
      {true, -1, -1, 0, 2000 / 1.28 / 2, 8},
      {false, -1, -1, 0, 1000 / 1.28 / 2, 16},
      {true, 10, 300, 10, 300, 8},
      {true, -1, 300, 0, 300, 8},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.live << " " << r.savedMin << " " << r.savedMax);
    owner.fromMeasure = r.live;
    project->FreqMin = r.savedMin;
    project->FreqMax = r.savedMax;
    displays->InitXAxis();
    for (const graphs::TXAxis* axis :
         {&Graph(DisplayId::kInstantSpectrum).XAxis, &Graph(DisplayId::kAveragedSpectrum).XAxis,
          &displays->FrfGraph().XAxis}) {
      EXPECT_DOUBLE_EQ(axis->Min, r.min);
      EXPECT_DOUBLE_EQ(axis->Max, r.max);
    }
    for (DisplayId id : {DisplayId::kExcitationScope, DisplayId::kResponseScope}) {
      EXPECT_EQ(Graph(id).XAxis.Min, 0);
      EXPECT_EQ(Graph(id).XAxis.Max, r.scopeMs);
    }
  }
}

TEST_F(DisplaysRig, AUserFrequencyRangeIsClampedSharedAndSaved) {
  graphs::TXAxis& inst = Graph(DisplayId::kInstantSpectrum).XAxis;
  graphs::TXAxis& ave = Graph(DisplayId::kAveragedSpectrum).XAxis;
  // −5 … 500 becomes 0.0001 … 400 under Span 400. Stored data caps at round(1000/2/1.28) = 391
  // instead. On the analysis page only the project changes, and the other axes keep 1 … 2.
  const struct {
    const char* what;
    bool live, analysisPage;
    double min, max, wantMin, wantMax;
  } rows[] = {
      {"below 0 and above the span", true, false, -5, 500, 0.0001, 400},
      {"inside the span", true, false, 10, 300, 10, 300},
      {"stored data: round(fs/2/1.28)", false, false, 0, 1000, 0, 391},
      {"analysis page: only saved", true, true, -1, 9999, 0.0001, 400},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    owner.fromMeasure = r.live;
    owner.repaints.clear();
    owner.savedRangeChanges = 0;
    // Puts 1 … 2 on every shared axis, so each row can see whether they were overwritten.
    for (graphs::TXAxis* a : {&inst, &ave, &displays->FrfGraph().XAxis}) {
      a->Min = 1;
      a->Max = 2;
    }
    // A separate axis object, since an axis edited on the analysis page is none of the Measure
    // page's.
    graphs::TXAxis edited;
    edited.Min = r.min;
    edited.Max = r.max;
    if (r.analysisPage) {
      displays->NotifyXAxisChange(edited, true);
    } else {
      inst.Min = r.min;
      inst.Max = r.max;
      inst.OnAxisChange(inst);  // as the axis does after the user typed a limit
    }
    EXPECT_FLOAT_EQ(project->FreqMin, static_cast<float>(r.wantMin));
    EXPECT_FLOAT_EQ(project->FreqMax, static_cast<float>(r.wantMax));
    const double otherMin = r.analysisPage ? 1 : r.wantMin;
    const double otherMax = r.analysisPage ? 2 : r.wantMax;
    EXPECT_DOUBLE_EQ(ave.Min, otherMin);
    EXPECT_DOUBLE_EQ(ave.Max, otherMax);
    EXPECT_DOUBLE_EQ(displays->FrfGraph().XAxis.Min, otherMin);
    EXPECT_DOUBLE_EQ(displays->FrfGraph().XAxis.Max, otherMax);
    // Saving alone calls SavedRangeChanged; sharing the range repaints the FRF display once.
    EXPECT_EQ(owner.savedRangeChanges, r.analysisPage ? 1 : 0);
    EXPECT_EQ(owner.RepaintsOf(DisplayId::kFrf), r.analysisPage ? 0 : 1);
  }
  displays->SpanAxisChanged(200);
  EXPECT_DOUBLE_EQ(ave.Max, 200) << "a new span goes through the same path";
}

TEST_F(DisplaysRig, TheChosenGraphAloneIsActiveAndBringsItsOptions) {
  const struct {
    DisplayId id;
    DisplayItems items;
    bool frfOptions, logX;
  } rows[] = {
      {DisplayId::kExcitationScope, DisplayItems::kExcitations, false, false},
      {DisplayId::kResponseScope, DisplayItems::kResponses, false, false},
      {DisplayId::kInstantSpectrum, DisplayItems::kExcitations, false, true},
      {DisplayId::kAveragedSpectrum, DisplayItems::kExcitations, false, true},
      {DisplayId::kFrf, DisplayItems::kFrfs, true, false},
  };
  // Log x is set on the averaged spectrum only, so the panel's logX must follow the chosen graph.
  Graph(DisplayId::kAveragedSpectrum).XAxis.LogScale = true;
  // kShowReal reaches the FRF panel as displayMode 2.
  displays->FrfGraph().DisplayMode = graphs::kShowReal;
  for (const auto& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.id));
    displays->GraphActivate(r.id);
    EXPECT_EQ(owner.gridDisplay, &displays->Selection(r.id));
    EXPECT_EQ(owner.gridItems, r.items);
    EXPECT_EQ(owner.frfOptions.has_value(), r.frfOptions);
    if (r.frfOptions) {
      EXPECT_EQ(owner.frfOptions->displayMode, 2);
    } else {
      ASSERT_TRUE(owner.scopeOptions.has_value());
      EXPECT_EQ(owner.scopeOptions->logXAvailable, r.logX);
      EXPECT_EQ(owner.scopeOptions->logX, r.id == DisplayId::kAveragedSpectrum);
      EXPECT_TRUE(owner.scopeOptions->autoScaleY);
    }
    // Exactly one graph keeps the active mark after each activation.
    for (DisplayId other : {DisplayId::kExcitationScope, DisplayId::kResponseScope,
                            DisplayId::kInstantSpectrum, DisplayId::kAveragedSpectrum})
      EXPECT_EQ(Graph(other).Active, other == r.id);
    EXPECT_EQ(displays->FrfGraph().Activated, r.id == DisplayId::kFrf);
  }

  // A click on a graph activates it through its callback.
  graphs::RecordingPainter canvas;
  // MouseDown runs the activation callback the constructor installed.
  Graph(DisplayId::kResponseScope).MouseDown(graphs::MouseButton::kLeft, {}, 10, 10, canvas);
  EXPECT_EQ(displays->Chosen(), DisplayId::kResponseScope);
  EXPECT_FALSE(displays->FrfGraph().Activated);
  displays->FrfGraph().MouseDown(graphs::MouseButton::kLeft, {}, 10, 10, canvas);
  EXPECT_EQ(displays->Chosen(), DisplayId::kFrf);
  EXPECT_FALSE(Graph(DisplayId::kResponseScope).Active);
}

TEST_F(DisplaysRig, DraggedTriggerLinesSetTheProjectAndHandTheTriggerToTheHostOnce) {
  TSimpleGraph& exc = Graph(DisplayId::kExcitationScope);
  // With the scope at −π … π, a level position p gives π − 2π·p: 0.123 gives 2.36876, shown as
  // 2.3688. The pretrigger 0.12345 is rounded to 0.123 and shown in percent as 12.3, and position
  // 0.5 gives level 0.
  const struct {
    const char* what;
    std::int32_t version;
    bool level;
    float position;
    const char* text;
    int depthDuringCall;
  } rows[] = {
      {"level, 5 significant digits", 60502, true, 0.123f, "2.3688", 1},
      {"pretrigger rounded to 1/1000, 4 digits", 60502, false, 0.12345f, "12.3", 1},
      {"no bracket up to host version 60301", 60301, true, 0.5f, "0", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Host versions up to 60301 get no update bracket, so the recorded depth is 0 there and 1
    // above.
    owner.version = r.version;
    app->triggers.clear();
    bracketDepths.clear();
    exc.YAxis.MinVal[1] = -std::numbers::pi;
    exc.YAxis.MaxVal[1] = std::numbers::pi;
    // The level row drags the excitation scope's level line; the pretrigger rows drag the response
    // scope's pretrigger line.
    graphs::TBLine& line = r.level ? static_cast<graphs::TBLine&>(displays->LevelLine())
                                   : displays->ResponsePretriggerLine();
    line.Position = r.position;
    displays->ScopeGraphLineMoved(line);
    EXPECT_EQ(r.level ? owner.levelText : owner.pretriggerText, r.text);
    ASSERT_EQ(app->triggers.size(), 1u);
    EXPECT_EQ(bracketDepths, (std::vector<int>{r.depthDuringCall}));
    EXPECT_EQ(app->data->updateDepth, 0);
  }
  // The project keeps the rounded 0.123, while the excitation line takes the dragged 0.12345
  // unrounded.
  EXPECT_FLOAT_EQ(project->Pretrigger, 0.123f);
  EXPECT_FLOAT_EQ(displays->ExcitationPretriggerLine().Position, 0.12345f)
      << "the pretrigger lines move together";
  EXPECT_NEAR(project->TriggerLevel, 0, 1e-6);
  // The last row set the level to about 0, and the host received that same level.
  EXPECT_FLOAT_EQ(app->triggers.back().level, project->TriggerLevel);
  EXPECT_NEAR(app->triggers.back().preMs, -16 * 0.123, 1e-4) << "1000 Hz, blocks of 16 samples";
}

TEST_F(DisplaysRig, ADragThroughTheScopeReachesTheProjectAndAFailureStillEndsTheBracket) {
  TSimpleGraph& exc = Graph(DisplayId::kExcitationScope);
  exc.YAxis.MinVal[1] = -10;
  exc.YAxis.MaxVal[1] = 10;
  displays->ShowTriggerLines(true);
  graphs::RecordingPainter canvas;
  // Drawing once fixes PlotTop, PlotBottom and PlotLeft, which the mouse move needs to turn a
  // pixel into a line position.
  exc.DrawData(canvas, {0, 0, 400, 200}, graphs::kModeScreen);
  exc.DragLine = &displays->LevelLine();
  // A quarter of the way down the plot gives position ≈ 0.25, and over −10 … 10 a level of about
  // 10 − 20·0.25 = 5.
  const int y = exc.PlotTop + (exc.PlotBottom - exc.PlotTop) / 4;
  exc.MouseMove({.left = true}, exc.PlotLeft + 5, y, canvas);
  EXPECT_NEAR(project->TriggerLevel, 10 - 20 * displays->LevelLine().Position, 1e-5);
  EXPECT_NEAR(project->TriggerLevel, 5, 0.5);
  EXPECT_EQ(app->triggers.size(), 1u);

  // From here on the host refuses the trigger.
  owner.setScopeParams = [] { throw host::HostError("trigger refused"); };
  EXPECT_THROW(displays->ScopeGraphLineMoved(displays->LevelLine()), host::HostError);
  EXPECT_EQ(app->data->updateDepth, 0) << "the end call also runs on an error";
  // MouseMove does not rethrow a failure from a drag. It passes it to the application exception
  // handler, whose message names the place.
  exc.MouseMove({.left = true}, exc.PlotLeft + 5, y, canvas);
  ASSERT_EQ(reported.size(), 1u) << "a drag reports the failure with its place";
  EXPECT_NE(reported[0].find("MainForm.ScopeGraphLineMoved"), std::string::npos);

  // A line belonging to neither scope is refused before the project changes.
  graphs::TBVerLine stranger;
  const float level = project->TriggerLevel;
  EXPECT_THROW(displays->ScopeGraphLineMoved(stranger), std::invalid_argument);
  EXPECT_EQ(project->TriggerLevel, level);
}

TEST_F(DisplaysRig, TriggerLinesArePlacedFromTheProjectAndFollowTheCalculationType) {
  TSimpleGraph& exc = Graph(DisplayId::kExcitationScope);
  exc.YAxis.MinVal[1] = -10;
  exc.YAxis.MaxVal[1] = 10;
  // Positions over −10 … 10 are (10 − level)/20 clamped to 0 … 1: 5 → 0.25, 25 → 0, −30 → 1. The
  // pretrigger is clamped the same way: 1.5 → 1 and −0.5 → 0.
  const struct {
    float level, pretrigger;
    float levelPosition, pretriggerPosition;
  } rows[] = {{5, 0.2f, 0.25f, 0.2f}, {-10, 0, 1, 0}, {25, 1.5f, 0, 1}, {-30, -0.5f, 1, 0}};
  for (const auto& r : rows) {
    project->TriggerLevel = r.level;
    project->Pretrigger = r.pretrigger;
    displays->SetScopeParamsAndScope();
    EXPECT_FLOAT_EQ(displays->LevelLine().Position, r.levelPosition) << r.level;
    EXPECT_FLOAT_EQ(displays->ExcitationPretriggerLine().Position, r.pretriggerPosition);
    EXPECT_FLOAT_EQ(displays->ResponsePretriggerLine().Position, r.pretriggerPosition);
  }
  // Each SetScopeParamsAndScope hands the trigger to the host once.
  EXPECT_EQ(owner.scopeParamsCalls, 4);

  // ShowTriggerLines(true) shows the auto-scale check box as the excitation scope has it, false
  // here.
  exc.AutoScaleY = false;
  displays->ShowTriggerLines(true);
  EXPECT_TRUE(displays->LevelLine().Visible);
  EXPECT_TRUE(displays->ResponsePretriggerLine().Visible);
  EXPECT_EQ(owner.autoScaleShown, (std::vector<bool>{false}));
  displays->ShowTriggerLines(false);
  EXPECT_FALSE(displays->LevelLine().Visible);
  EXPECT_FALSE(displays->ExcitationPretriggerLine().Visible);
}

TEST_F(DisplaysRig, DisplayOptionsChangeTheChosenGraphAndRedrawOnlyWithoutATest) {
  graphs::TFRFGraph& frf = displays->FrfGraph();
  displays->InitiateDisplays();
  // While a test runs, the options change the graph but ask for no repaint. Otherwise each of the
  // three setters repaints the FRF display.
  for (bool running : {true, false}) {
    owner.running = running;
    owner.repaints.clear();
    displays->SetFrfDisplayMode(0);
    // Amplitude scale 2 shows dB and rescales the axis to −120 … 40.
    displays->SetFrfAmplitudeScale(2);
    displays->SetFrfFrequencyScale(1);
    EXPECT_EQ(owner.RepaintsOf(DisplayId::kFrf), running ? 0 : 3);
  }
  // Combo index 0 maps to kShowCoherence.
  EXPECT_EQ(frf.DisplayMode, graphs::kShowCoherence);
  EXPECT_EQ(frf.AmpScale, 2);
  EXPECT_EQ(frf.AmpAxis.ChannelUnits[1], "dB");
  EXPECT_DOUBLE_EQ(frf.AmpAxis.MaxVal[1], 40) << "the amplitude axis is rescaled";
  EXPECT_DOUBLE_EQ(frf.AmpAxis.MinVal[1], -120);
  EXPECT_TRUE(frf.XAxis.LogScale);
  const FrfOptions options = displays->CurrentFrfOptions();
  EXPECT_EQ(options.displayMode, 0);
  EXPECT_EQ(options.amplitudeScale, 2);
  EXPECT_EQ(options.frequencyScale, 1);

  // Indices beyond the combo boxes throw and leave the last valid settings in place.
  EXPECT_THROW(displays->SetFrfDisplayMode(4), std::out_of_range);
  EXPECT_THROW(displays->SetFrfAmplitudeScale(-1), std::out_of_range);
  EXPECT_THROW(displays->SetFrfFrequencyScale(2), std::out_of_range);
  EXPECT_EQ(frf.DisplayMode, graphs::kShowCoherence);
  EXPECT_EQ(frf.AmpScale, 2);

  // SetLogXAxis is ignored on a scope but SetAutoScaleY is not. On the instantaneous spectrum log
  // x is applied, and auto scale, never switched off there, stays on.
  displays->GraphActivate(DisplayId::kExcitationScope);
  displays->SetLogXAxis(true);
  displays->SetAutoScaleY(false);
  EXPECT_FALSE(Graph(DisplayId::kExcitationScope).XAxis.LogScale) << "no log x on a scope";
  EXPECT_FALSE(Graph(DisplayId::kExcitationScope).AutoScaleY);
  displays->GraphActivate(DisplayId::kInstantSpectrum);
  displays->SetLogXAxis(true);
  EXPECT_TRUE(Graph(DisplayId::kInstantSpectrum).XAxis.LogScale);
  EXPECT_TRUE(Graph(DisplayId::kInstantSpectrum).AutoScaleY);
}

TEST_F(DisplaysRig, ANewSelectionOfTheLiveGridIsShownWhenNoTestRuns) {
  displays->InitiateDisplays();
  Offer(1, 2, 0.5);
  displays->RefreshDisplays();
  displays->GraphActivate(DisplayId::kResponseScope);
  TSimpleGraph& resp = Graph(DisplayId::kResponseScope);
  // The response scope now shows only the second response, index 1.
  resp.RemoveChannel(0);

  // During a test the change waits for the next refresh, so the three curves stay.
  owner.running = true;
  displays->LiveFRFChangeChannels();
  EXPECT_EQ(owner.gridRepaints, 0);
  EXPECT_EQ(resp.CurveCount, 3) << "while a test runs the next refresh shows it";

  owner.running = false;
  owner.repaints.clear();
  displays->LiveFRFChangeChannels();
  EXPECT_EQ(owner.gridRepaints, 1);
  EXPECT_EQ(owner.repaints, (std::vector<DisplayId>{DisplayId::kResponseScope}));
  EXPECT_EQ(resp.CurveCount, 2) << "one response and the window preview";
  // The remaining curve is the second response, whose pulse is −14 at sample 3.
  EXPECT_FLOAT_EQ(resp.Data[1]->YValues[3], -14.0f);
}

// Describe reads the stored settings back: selection count and indices of all five graphs, auto
// scale of the four simple graphs, and the FRF mode, amplitude scale, log x and amplitude-axis
// minimum.
class DisplaySettings : public DisplaysRig {
 protected:
  // Sets the FRF selection, mode, amplitude scale and log x, a reordered response selection, and
  // auto scale off on the averaged spectrum.
  void Customise(MeasureDisplays& d) {
    d.FrfGraph().SelChannels = {1};
    d.FrfGraph().SelCount = 1;
    d.FrfGraph().DisplayMode = graphs::kShowImaginary;
    d.FrfGraph().AmpScale = 0;
    d.FrfGraph().XAxis.LogScale = true;
    d.ResponseScope().SelChannels = {1, 0};
    d.ResponseScope().SelCount = 2;
    d.AveragedSpectrum().AutoScaleY = false;
  }
  // What the stored settings of the five graphs hold.
  static std::string Describe(MeasureDisplays& d) {
    std::string text;
    for (DisplayId id : {DisplayId::kFrf, DisplayId::kExcitationScope, DisplayId::kResponseScope,
                         DisplayId::kInstantSpectrum, DisplayId::kAveragedSpectrum}) {
      const graphs::TSimpleVC& g = d.Selection(id);
      text += std::to_string(g.SelCount) + ":";
      for (std::int32_t i : g.SelChannels) text += std::to_string(i) + ",";
      // The FRF display has no AutoScaleY, so its entry holds only the selection.
      if (id != DisplayId::kFrf) text += d.SimpleGraph(id).AutoScaleY ? "A " : "- ";
    }
    const graphs::TFRFGraph& frf = d.FrfGraph();
    return text + std::to_string(frf.DisplayMode) + std::to_string(frf.AmpScale) +
           (frf.XAxis.LogScale ? "L" : "-") + std::to_string(frf.AmpAxis.MinVal[1]);
  }
};

TEST_F(DisplaySettings, RoundTripThroughTheProjectFile) {
  displays->InitiateDisplays();
  Customise(*displays);
  // The display section is written and read through the project's extra hooks, within the project
  // file.
  project->OnWriteExtra = [this](common::Stream& s) { displays->WriteDisplaySettings(s); };
  common::MemoryStream file;
  project->WriteToStream(file);

  RecordingOwner otherOwner;
  otherOwner.app = app;
  // A second display set on the same calculator and project, so equal descriptions after the read
  // come from the file.
  MeasureDisplays other(calc, *project, otherOwner);
  project->OnReadExtra = [&other](common::Stream& s) { other.ReadDisplaySettings(s); };
  file.Seek(0);
  project->ReadFromStream(file);
  displays->FrfGraph().AmpAxis.MinVal[1] = -9999;  // a read marks the amplitude axis for scaling
  EXPECT_EQ(Describe(other), Describe(*displays));
  EXPECT_EQ(other.FrfGraph().SelChannels, (std::vector<std::int32_t>{1}));
}

TEST_F(DisplaySettings, ADamagedSectionIsRefusedAndChangesNothing) {
  Customise(*displays);
  common::MemoryStream good;
  displays->WriteDisplaySettings(good);
  const std::vector<std::uint8_t> bytes = good.Data();

  MeasureDisplays other(calc, *project, owner);
  const std::string before = Describe(other);
  // Every cut short of the full length, from 0 on, must throw StreamError and leave the other
  // displays untouched.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    common::MemoryStream truncated;
    truncated.Write(bytes.data(), cut);
    truncated.Seek(0);
    EXPECT_THROW(other.ReadDisplaySettings(truncated), common::StreamError) << cut;
    ASSERT_EQ(Describe(other), before) << "cut at " << cut;
  }

  std::vector<std::uint8_t> badMode = bytes;
  // The FRF display's record: SIMPVC with one index (7 + 4 + 4 + 4 + 7 bytes), the record
  // version, then the display mode.
  badMode[26 + 4] = 9;
  // Mode 9 is outside the display modes, so the section is refused although it is complete.
  common::MemoryStream damaged;
  damaged.Write(badMode.data(), badMode.size());
  damaged.Seek(0);
  EXPECT_THROW(other.ReadDisplaySettings(damaged), common::StreamError);
  EXPECT_EQ(Describe(other), before);

  // The uncut bytes read without error and change the state, so the refusals above depend on the
  // damage.
  good.Seek(0);
  other.ReadDisplaySettings(good);
  EXPECT_NE(Describe(other), before);
}

// The displays in the window program's wiring, on the replacement host: the measurement
// workflow draws through them and hands the trigger back.
class LiveMeasurement : public ::testing::Test, public session::WorkflowView, public DisplaysOwner {
 protected:
  void SetUp() override {
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reported.push_back(e.what()); });
    engine::FRFOptions() = engine::TFRFOptions{};
    folder = fs::temp_directory_path() / "appdisplays_live";
    fs::create_directories(folder);
    // The controller binds to this simulated host through createApp.
    sim = simhost::CreateApp();
    session::TController::Environment env;
    env.programFolder = folder;
    env.createApp = [this] { return sim; };
    env.messages = &messages;
    controller = std::make_unique<session::TController>(env);
    ASSERT_TRUE(controller->Bound());
    project = std::make_unique<project::TFRFProject>(sim, calc, folder);
    project->Span = 200;   // 512 Hz
    project->Lines = 100;  // n = 128, blocks of 256 samples
    workflow = std::make_unique<session::TMeasurementWorkflow>(
        *controller, calc, *project, *this, messages, [this] { return clock += 0.15; });
    // The fixture is its own owner, so repaints, trigger hand-offs and the running and live flags
    // come straight from the workflow and controller.
    displays = std::make_unique<MeasureDisplays>(calc, *project, *this);
    const auto channels = sim->Data()->Channels();
    // Channel 0 becomes the excitation and channel 1 the response; each is marked used and
    // connected to its entry.
    for (int i = 0; i < 2; ++i) {
      const auto channel = channels->Item(i);
      channel->SetUsed(true);
      auto entry = std::make_unique<engine::TChListEntry>();
      entry->ConnectToChannel(channel);
      (i == 0 ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
    }
  }
  void TearDown() override {
    // The workflow is released before the controller it holds a reference to.
    workflow.reset();
    controller.reset();
    common::ClearApplicationExceptionHandler();
    fs::remove_all(folder);
  }

  // WorkflowView
  void RedrawDisplays() override { displays->RefreshDisplays(); }
  void InitiateDisplays() override { displays->InitiateDisplays(); }
  void ShowTriggerLines(bool visible) override { displays->ShowTriggerLines(visible); }
  void PostStopRequest(int) override {}
  // DisplaysOwner
  void Repaint(DisplayId) override { ++repaints; }
  void RepaintLiveGrid() override {}
  void LiveGridEdits(graphs::TSimpleVC*, DisplayItems) override {}
  void ShowFrfOptions(const FrfOptions&) override {}
  void ShowScopeOptions(const ScopeOptions&) override {}
  void ShowAutoScaleY(bool) override {}
  void ShowTriggerLevel(const std::string&) override {}
  void ShowPretrigger(const std::string&) override {}
  // The trigger goes back to the host through the workflow.
  void SetScopeParams() override { workflow->SetScopeParams(); }
  void SavedRangeChanged() override {}
  bool TestRunning() const override { return workflow->TestRunning(); }
  bool FromMeasure() const override { return workflow->settings.fromMeasure; }
  std::shared_ptr<host::IApp> HostApp() const override { return controller->App(); }
  std::int32_t HostVersionNumber() const override { return controller->VersionNumber(); }

  std::vector<std::string> reported;
  fs::path folder;
  double clock = 1;
  int repaints = 0;
  common::ScriptedMessageService messages;
  std::shared_ptr<simhost::SimApp> sim;
  engine::TAveFRFCalc calc;
  std::unique_ptr<session::TController> controller;
  std::unique_ptr<project::TFRFProject> project;
  std::unique_ptr<session::TMeasurementWorkflow> workflow;
  std::unique_ptr<MeasureDisplays> displays;
};

TEST_F(LiveMeasurement, TheRefreshShowsTheHostsBlocksOnEveryDisplay) {
  // An empty string means the page was entered without an error message.
  ASSERT_EQ(workflow->EnterMeasurePage(), "");
  displays->InitXAxis();
  // Two seconds of simulated acquisition must yield at least one average and a repaint.
  sim->Advance(2.0);
  ASSERT_GT(calc.AvgCount, 0);
  ASSERT_GT(repaints, 0);

  const TSimpleGraph& exc = displays->ExcitationScope();
  ASSERT_EQ(exc.CurveCount, 2);
  const graphs::TGraphData& force = *exc.Data[1];
  ASSERT_EQ(force.Length, 256);
  // 256 points 1000/512 ms apart, so the last one falls at 255·1.953125 ≈ 498.05 ms.
  EXPECT_FLOAT_EQ(force.XValues[255], static_cast<float>(1000.0 / 512 * 255));
  EXPECT_EQ(force.YValues, calc.ExcEntries[0]->FFT->TimeData);
  EXPECT_EQ(exc.YAxis.ChannelUnits[1], sim->Data()->Channels()->Item(0)->Unit());
  EXPECT_EQ(exc.XAxis.Max, 500) << "round(1000/512·256) ms";
  EXPECT_DOUBLE_EQ(displays->AveragedSpectrum().XAxis.Max, 200);
  // n − 1 = 127 instantaneous lines against n = 128 averaged ones, as in the small rig.
  EXPECT_EQ(displays->InstantSpectrum().Data[1]->Length, 127);
  EXPECT_EQ(displays->AveragedSpectrum().Data[1]->Length, 128);
  EXPECT_EQ(displays->ResponseScope().Data[1]->YValues, calc.RespEntries[0]->FFT->TimeData);
  EXPECT_FALSE(displays->LevelLine().Visible) << "free run";

  // Switching to triggered shows the lines through the workflow's ShowTriggerLines, places them
  // from the project and triggers the host.
  project->Pretrigger = 0.2f;
  calc.SetTrigType(engine::kTriggered);
  EXPECT_TRUE(displays->LevelLine().Visible);
  EXPECT_FLOAT_EQ(displays->ResponsePretriggerLine().Position, 0.2f);
  EXPECT_TRUE(sim->Triggered());
  EXPECT_TRUE(reported.empty()) << reported.front();
}

}  // namespace
}  // namespace appdisplays
