// The main window's setup handlers on the replacement host: channel assignment, adding and
// removing entries, the estimator check, span, lines and the controls shown on entering the
// points-setup page.
#include "modalyx/app/setup/measure_setup.hpp"

#include <gtest/gtest.h>

#include "host/host_error.hpp"
#include "setup_rig.hpp"

namespace appsetup {
namespace {

using testing::SetupRig;

// Stands in for the setup widgets and keeps the last span text, whether the span was enabled and
// red, and the selected lines and method indexes. The starting value -2 means "never called",
// because -1 is a real answer (no matching item).
class RecordingSetupView : public MeasureSetupView {
 public:
  std::string span;
  bool spanEnabled = true;
  bool spanRed = false;
  int lines = -2;
  int method = -2;
  void ShowSpan(const std::string& text, bool enabled) override {
    span = text;
    spanEnabled = enabled;
  }
  void SetSpanRed(bool red) override { spanRed = red; }
  void SelectLines(int index) override { lines = index; }
  void SelectMethod(int index) override { method = index; }
};

// Connects the recording view before each test, so every handler that reports to the view is seen
// by the assertions.
class MeasureSetupTest : public SetupRig {
 protected:
  void SetUp() override {
    SetupRig::SetUp();
    setup.SetView(&view);
  }
  RecordingSetupView view;
};

// Channels 2, 8, 15 and 16 are named "2Z+", "Speed", "Sine" and "Noise". The lowest used index
// becomes the only excitation and the rest respond in index order. No message is shown when at
// least two channels are used.
TEST_F(MeasureSetupTest, FirstUsedChannelExcitesAndTheOtherUsedChannelsRespond) {
  Use({2, 8, 15, 16});
  ASSERT_TRUE(setup.AssignChannels());
  EXPECT_EQ(Names(calc.ExcEntries), (std::vector<std::string>{"2Z+"}));
  EXPECT_EQ(Names(calc.RespEntries), (std::vector<std::string>{"Speed", "Sine", "Noise"}));
  EXPECT_EQ(calc.ExcEntries[0]->GetModePoint(), "2Z+") << "label taken from the channel name";
  EXPECT_TRUE(messages.messages.empty());
}

// The first call fills both lists. After the responses are emptied, a single used channel is
// refused with a message, and the excitation list from the first call is left as it was.
TEST_F(MeasureSetupTest, FewerThanTwoUsedChannelsWarnAndKeepTheLists) {
  Use({15, 16});
  ASSERT_TRUE(setup.AssignChannels());
  calc.RespEntries.clear();  // one list empty: the next entry would rebuild both
  Use({16});
  EXPECT_FALSE(setup.AssignChannels());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "Please select at least two channels for FRF");
  EXPECT_EQ(Names(calc.ExcEntries), (std::vector<std::string>{"Sine"}));
}

// When both lists already hold entries, assigning only binds each entry to its channel again. The
// newly used channel 2 is not added, and the label typed into the response survives even though
// its channel was reset.
TEST_F(MeasureSetupTest, FilledListsAreOnlyReconnected) {
  Use({15, 16});
  ASSERT_TRUE(setup.AssignChannels());
  calc.RespEntries[0]->SetModePoint("12Y-");
  Use({2, 15, 16});  // another used channel does not rebuild the assignment
  calc.RespEntries[0]->Channel.reset();
  ASSERT_TRUE(setup.AssignChannels());
  EXPECT_EQ(Names(calc.ExcEntries), (std::vector<std::string>{"Sine"}));
  EXPECT_EQ(Names(calc.RespEntries), (std::vector<std::string>{"Noise"}));
  EXPECT_EQ(calc.RespEntries[0]->GetModePoint(), "12Y-");
}

// Each add takes the used channel that follows the list's last entry, so Speed is followed by Vib
// 1. After Sine no used channel is left, so Sine is added again with the same key. The grid then
// has two leading columns plus two excitations and two leading rows plus four responses.
TEST_F(MeasureSetupTest, AddTakesTheNextUsedChannelAndRepeatsTheLastOne) {
  Use({8, 9, 10, 15});
  ASSERT_TRUE(setup.AssignChannels());  // Speed | Vib 1, Vib 2, Sine
  grid.UpdateGrid();
  ASSERT_TRUE(setup.AddExcButtonClick());
  EXPECT_EQ(Names(calc.ExcEntries), (std::vector<std::string>{"Speed", "Vib 1"}));
  // The responses end with the last used channel: it is appended once more.
  ASSERT_TRUE(setup.AddRespButtonClick());
  EXPECT_EQ(Names(calc.RespEntries), (std::vector<std::string>{"Vib 1", "Vib 2", "Sine", "Sine"}));
  EXPECT_EQ(Keys(calc.RespEntries)[2], Keys(calc.RespEntries)[3]);
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.RowCount(), 6);
}

// Ten used channels leave enough candidates. The loop adds seven entries to the first one, which
// reaches the limit of eight, so the ninth add returns false and the count stays at eight.
TEST_F(MeasureSetupTest, ANinthExcitationIsRefused) {
  Use({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_TRUE(setup.AssignChannels());
  for (int i = 1; i < project::kMaxExcitations; ++i) ASSERT_TRUE(setup.AddExcButtonClick()) << i;
  EXPECT_EQ(calc.ExcCount(), 8);
  EXPECT_FALSE(setup.AddExcButtonClick());
  EXPECT_EQ(calc.ExcCount(), 8);
  EXPECT_TRUE(setup.AddRespButtonClick()) << "responses have no such limit";
}

// One added response can be removed. After that, the single response and the single excitation
// both refuse removal.
TEST_F(MeasureSetupTest, TheLastExcitationAndResponseStay) {
  Use({15, 16});
  ASSERT_TRUE(setup.AssignChannels());
  ASSERT_TRUE(setup.AddRespButtonClick());
  EXPECT_TRUE(setup.RemoveRespButtonClick());
  EXPECT_FALSE(setup.RemoveRespButtonClick());
  EXPECT_FALSE(setup.RemoveExcButtonClick());
  EXPECT_EQ(calc.ExcCount(), 1);
  EXPECT_EQ(calc.RespCount(), 1);
  EXPECT_EQ(Names(calc.RespEntries), (std::vector<std::string>{"Noise"}));
}

// With two excitations and one response the counts differ, so "H2" falls back to H1 with one
// warning, while "Hv" and "H1" are taken silently. The view's method index is always the enum
// value of the chosen method.
TEST_F(MeasureSetupTest, EstimatorChoiceAgainstTheChannelCounts) {
  Use({15, 16});
  ASSERT_TRUE(setup.AssignChannels());
  ASSERT_TRUE(setup.AddExcButtonClick());  // 2 excitations, 1 response
  struct Case {
    const char* choice;
    engine::TFRFMethod method;
    bool warned;
  };
  for (const Case c : {Case{"H2", engine::kH1, true}, Case{"Hv", engine::kHv, false},
                       Case{"H1", engine::kH1, false}}) {
    messages.messages.clear();
    setup.HTechCBoxChange(c.choice);
    EXPECT_EQ(engine::FRFOptions().FRFMethod, c.method) << c.choice;
    EXPECT_EQ(view.method, static_cast<int>(c.method)) << c.choice;
    ASSERT_EQ(messages.messages.size(), c.warned ? 1u : 0u) << c.choice;
  }
  setup.HTechCBoxChange("H2");
  EXPECT_EQ(messages.messages.back().text,
            "H2 technique is only possible when number of excitation and response channels is "
            "equal.\rH1 will be selected instead.");
  EXPECT_EQ(messages.messages.back().kind, common::MessageKind::kWarning);
}

// H2 is accepted while there is one excitation and one response. Adding a second response breaks
// that equality, so the estimator falls back to H1 and the H2 warning is shown once.
TEST_F(MeasureSetupTest, AddingAndRemovingRecheckTheEstimator) {
  Use({15, 16});
  ASSERT_TRUE(setup.AssignChannels());
  setup.HTechCBoxChange("H2");
  ASSERT_EQ(engine::FRFOptions().FRFMethod, engine::kH2);
  ASSERT_TRUE(setup.AddRespButtonClick());
  EXPECT_EQ(engine::FRFOptions().FRFMethod, engine::kH1);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, project::kH2Warning);
}

// Text that is not a number, zero, a negative number, an empty string, a fraction and an oversized
// value are all rejected. Each one marks the box red and leaves the span, the sample rate and the
// analysis untouched.
TEST_F(MeasureSetupTest, UnusableSpansStayRedAndLeaveSpanAndRate) {
  project.Span = 2000;
  setup.SetProps();
  ASSERT_EQ(app->SampleRate(), 5120);
  for (const char* text : {"abc", "0", "-5", "", "12.5", "2000000000"}) {
    owner.calls.clear();
    view.spanRed = false;
    EXPECT_FALSE(setup.SpanComboBoxChange(text, true)) << text;
    EXPECT_TRUE(view.spanRed) << text;
    EXPECT_EQ(project.Span, 2000) << text;
    EXPECT_EQ(app->SampleRate(), 5120) << text;
    EXPECT_EQ(owner.Count("OfferClearAnalysis"), 0) << text;
  }
  // 500 kHz needs 1.28 MHz, more than the host samples: its refusal reaches the caller.
  view.spanRed = false;
  // The box is marked red before the host is asked for the rate, so it stays red when the host
  // throws.
  EXPECT_THROW(setup.SpanComboBoxChange("500000", true), host::HostError);
  EXPECT_TRUE(view.spanRed);
  EXPECT_EQ(project.Span, 2000);
  EXPECT_EQ(app->SampleRate(), 5120);
}

// The surrounding spaces are ignored. The rate is 2.56 times the span, so 1000 gives 2560. The
// owner sees the axis, the scope time, the info tag and the offer to clear the analysis, in that
// order.
TEST_F(MeasureSetupTest, ASpanSetsTheRateAndTheAxes) {
  project.Lines = 800;  // n = 1024
  ASSERT_TRUE(setup.SpanComboBoxChange(" 1000 ", true));
  EXPECT_EQ(project.Span, 1000);
  EXPECT_EQ(app->SampleRate(), 2560);
  EXPECT_FALSE(view.spanRed);
  EXPECT_EQ(owner.calls,
            (std::vector<std::string>{"SpanAxisChanged 1000", "ScopeTimeAxisChanged 800.000000",
                                      "ClearInfoTag", "OfferClearAnalysis"}));
  owner.calls.clear();
  // Passing false applies the span but leaves the span axis of the owner alone.
  ASSERT_TRUE(setup.SpanComboBoxChange("2000", false));
  EXPECT_EQ(owner.Count("SpanAxisChanged 2000"), 0) << "only SpanComboBox moves the axis";
}

// On the measure page, StopTest and StartTest surround the change. This happens even for rejected
// text, which still leaves the span at 500.
TEST_F(MeasureSetupTest, OnTheMeasurePageTheTestStopsAroundTheSpan) {
  owner.measurePage = true;
  ASSERT_TRUE(setup.SpanComboBoxChange("500", true));
  ASSERT_GE(owner.calls.size(), 2u);
  EXPECT_EQ(owner.calls[0], "StopTest");
  EXPECT_EQ(owner.calls[1], "StartTest");
  owner.calls.clear();
  EXPECT_FALSE(setup.SpanComboBoxChange("abc", true));
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"StopTest", "StartTest"}));
  EXPECT_EQ(project.Span, 500);
}

// Item 3 is 800 lines. The test is restarted only when the measure page is shown and the project
// is not replaying stored data. The scope axis is updated and clearing the analysis is offered in
// all three cases.
TEST_F(MeasureSetupTest, LinesRestartOnlyALiveMeasurement) {
  app->SetSampleRate(5120);
  struct Case {
    bool measurePage;
    bool stored;
    bool restarts;
  };
  for (const Case c :
       {Case{false, false, false}, Case{true, false, true}, Case{true, true, false}}) {
    owner.calls.clear();
    owner.measurePage = c.measurePage;
    project.StoredMode = c.stored;
    setup.LinesComboBoxChange(3);
    EXPECT_EQ(project.Lines, 800);
    EXPECT_EQ(owner.Count("StopTest"), c.restarts ? 1 : 0);
    EXPECT_EQ(owner.Count("StartTest"), c.restarts ? 1 : 0);
    EXPECT_EQ(owner.Count("ScopeTimeAxisChanged 312.500000"), 1) << "1000/5120·2·800 ms";
    EXPECT_EQ(owner.Count("OfferClearAnalysis"), 1);
  }
  // Index 7 is past the seven items, so the lines stay at 200.
  project.Lines = 200;
  setup.LinesComboBoxChange(7);
  EXPECT_EQ(project.Lines, 200) << "no such item";
}

// In live mode the view shows the project's span (enabled), lines item 4 for 1600, and method
// index 2 for Hv.
TEST_F(MeasureSetupTest, MeasurePropsShowTheProjectOrTheDataFile) {
  project.Span = 500;
  project.Lines = 1600;
  engine::FRFOptions().FRFMethod = engine::kHv;
  app->SetSampleRate(5120);
  setup.UpdateMeasureProps();
  EXPECT_EQ(view.span, "500");
  EXPECT_TRUE(view.spanEnabled);
  EXPECT_EQ(view.lines, 4);
  EXPECT_EQ(view.method, 2);

  // In stored mode the span is worked out from the host's sample rate and the box is disabled.
  // 1000 lines matches no item, so the selection is -1.
  project.StoredMode = true;
  project.Lines = 1000;
  setup.UpdateMeasureProps();
  EXPECT_EQ(view.span, "2000") << "round(5120 / 2 / 1.28) of the data";
  EXPECT_FALSE(view.spanEnabled);
  EXPECT_EQ(view.lines, -1) << "1000 is no item";
}

// Pushing the project span of 2000 to the host sets the rate to 2000 × 2.56 = 5120.
TEST_F(MeasureSetupTest, SetPropsGivesTheHostTheSpansRate) {
  project.Span = 2000;
  setup.SetProps();
  EXPECT_EQ(app->SampleRate(), 5120);
}

}  // namespace
}  // namespace appsetup
