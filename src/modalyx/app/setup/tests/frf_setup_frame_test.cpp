// The parameter frame's handlers: what each typed text becomes in the engine and the project,
// which texts turn red, the user overload range, and Initiate filling the controls without
// applying anything.
#include "modalyx/app/setup/frf_setup_frame.hpp"

#include <gtest/gtest.h>

#include <map>

#include "modalyx/app/setup/setup_lists.hpp"
#include "setup_rig.hpp"

namespace appsetup {
namespace {

using testing::SetupRig;

// Controls as the frame sees them. With `echo` set, every value the frame puts into a control
// comes back to the frame as that control's change, the way a control reports a programmatic
// change.
class EchoView : public FrfSetupFrameView {
 public:
  // Each map keeps the last value the frame gave a control; a control never set reads as empty, 0
  // or false through operator[].
  explicit EchoView(TFRFSetupFrame& frame) : frame_(frame) {}
  bool echo = false;
  std::map<FrameControl, std::string> texts;
  std::map<FrameControl, int> indexes;
  std::map<FrameControl, bool> checked, red, enabled;
  ModeLayout layout;

  // Echoes other than the window length send a fixed text unlike any value Initiate puts in, so a
  // handler reached during Initiate would visibly change the engine or the project.
  void SetText(FrameControl c, const std::string& text) override {
    texts[c] = text;
    if (!echo) return;
    switch (c) {
      case FrameControl::kOverlap:
        frame_.FRFOverlapComboBoxChange("abc");
        break;
      case FrameControl::kEWindow:
        frame_.FRFEWinComboBoxChange(text);
        break;
      case FrameControl::kDecay:
        frame_.FRFDecayComboBoxChange("abc");
        break;
      case FrameControl::kPretrigger:
        frame_.PretriggerComboBoxChange("50");
        break;
      case FrameControl::kTriggerLevel:
        frame_.TriggerLevelEditChange("7");
        break;
      case FrameControl::kStopAfterCount:
        frame_.StopXAveEditChange("3");
        break;
      default:
        break;
    }
  }
  // The echoed indexes (exponential average, first slope, last window) differ from the values the
  // Initiate test stores, for the same reason.
  void SetIndex(FrameControl c, int index) override {
    indexes[c] = index;
    if (!echo) return;
    if (c == FrameControl::kAveType) frame_.AveTypeComboBoxChange(2);
    if (c == FrameControl::kExpSlope) frame_.ExpSlopeBoxChange(0);
    if (c == FrameControl::kWindow) frame_.FRFWinComboBoxChange(6);
  }
  // Echoes the opposite state, so a click that got through would flip the stop-on-overload option.
  void SetChecked(FrameControl c, bool on) override {
    checked[c] = on;
    if (echo && c == FrameControl::kOvlStop) frame_.OvlStopCheckBoxClick(!on);
  }
  void SetRed(FrameControl c, bool on) override { red[c] = on; }
  void SetEnabled(FrameControl c, bool on) override { enabled[c] = on; }
  // Records the layout and, with echo, clicks a calculation type chosen from it.
  void ApplyModeLayout(const ModeLayout& l) override {
    layout = l;
    if (echo) frame_.CalcTypeClick(l.triggered ? 0 : 1);
  }

 private:
  TFRFSetupFrame& frame_;
};

// Every test starts after the channel assignment with the owner's call record emptied, so only
// calls made by the test itself are counted.
class SetupFrameTest : public SetupRig {
 protected:
  void SetUp() override {
    SetupRig::SetUp();
    frame.SetView(&view);
    // Vib 1 (-200 … 200 um) excites; Amp 1 (0 … 200 um) and Sine (-10 … 10 V) respond.
    Use({9, 11, 15});
    ASSERT_TRUE(setup.AssignChannels());
    grid.UpdateGrid();
    owner.calls.clear();
  }
  // The view is a member of the derived fixture, built after the rig's frame it refers to; SetUp
  // then hands it to the frame.
  EchoView view{frame};
};

// Out-of-range numbers are clamped to 0 … 99 without red, while unreadable text gives 0 and turns
// red; all five texts report ParameterApplied, the unreadable ones too.
TEST_F(SetupFrameTest, OverlapIsClampedAndUnreadableOverlapIsZero) {
  struct Case {
    const char* text;
    std::int32_t overlap;
    bool red;
  };
  for (const Case c : {Case{"150", 99, false}, Case{"abc", 0, true}, Case{"50", 50, false},
                       Case{"-20", 0, false}, Case{"", 0, true}}) {
    calc.Overlap = 33;
    frame.FRFOverlapComboBoxChange(c.text);
    EXPECT_EQ(calc.Overlap, c.overlap) << c.text;
    EXPECT_EQ(view.red[FrameControl::kOverlap], c.red) << c.text;
  }
  EXPECT_EQ(owner.Count("ParameterApplied"), 5);
}

// Each case first puts 10 into all three fields, so an unreadable window length or stop count
// shows as an untouched 10; an unreadable or negative decay becomes 1 instead, and every rejected
// text turns its control red.
TEST_F(SetupFrameTest, TriggeredTextsOnlyTakeWhatTheyCanRead) {
  frame.CalcTypeClick(engine::kTriggered);
  struct Case {
    const char* name;
    // Member pointers let one table drive three handlers and check three fields.
    void (TFRFSetupFrame::*handler)(std::string_view);
    const char* text;
    FrameControl control;
    std::int32_t engine::TAveFRFCalc::*field;
    std::int32_t expected;
    bool red;
  };
  const Case cases[] = {
      {"window", &TFRFSetupFrame::FRFEWinComboBoxChange, " 5", FrameControl::kEWindow,
       &engine::TAveFRFCalc::EWindowLength, 5, false},
      {"window", &TFRFSetupFrame::FRFEWinComboBoxChange, "x", FrameControl::kEWindow,
       &engine::TAveFRFCalc::EWindowLength, 10, true},
      {"decay", &TFRFSetupFrame::FRFDecayComboBoxChange, "20", FrameControl::kDecay,
       &engine::TAveFRFCalc::RespDecay, 20, false},
      {"decay", &TFRFSetupFrame::FRFDecayComboBoxChange, "abc", FrameControl::kDecay,
       &engine::TAveFRFCalc::RespDecay, 1, true},
      {"decay", &TFRFSetupFrame::FRFDecayComboBoxChange, "-5", FrameControl::kDecay,
       &engine::TAveFRFCalc::RespDecay, 1, true},
      {"stop count", &TFRFSetupFrame::StopXAveEditChange, "25", FrameControl::kStopAfterCount,
       &engine::TAveFRFCalc::StopAfter, 25, false},
      {"stop count", &TFRFSetupFrame::StopXAveEditChange, "2.5", FrameControl::kStopAfterCount,
       &engine::TAveFRFCalc::StopAfter, 10, true},
  };
  for (const Case& c : cases) {
    calc.EWindowLength = calc.RespDecay = calc.StopAfter = 10;
    (frame.*c.handler)(c.text);
    EXPECT_EQ(calc.*c.field, c.expected) << c.name << " '" << c.text << "'";
    EXPECT_EQ(view.red[c.control], c.red) << c.name << " '" << c.text << "'";
  }
}

// Pretrigger is typed in percent and stored as a fraction; the host's window then puts that share
// of the block before the trigger, e.g. 0.2 of a 1 s block of 2048 samples gives -200 ms and 800
// ms.
TEST_F(SetupFrameTest, PretriggerOfOneSecondBlocksGivesTheHostsTriggerWindow) {
  // The main window answers TriggerChanged by handing the trigger to the host.
  owner.onTriggerChanged = [this] {
    project::SetScopeParams(*app, calc.ExcEntries.front()->Channel, app->SampleRate(),
                            calc.LineCount, project.Pretrigger, project.TriggerLevel);
  };
  project.Span = 800;
  project.Lines = 800;
  setup.SetProps();                                            // 2048 Hz
  calc.LineCount = project::LineCountForLines(project.Lines);  // 1024 lines: 2048 samples, 1 s
  frame.CalcTypeClick(engine::kTriggered);
  // A comma is read as the decimal point, so "0,5" becomes the level 0.5.
  frame.TriggerLevelEditChange("0,5");
  frame.PretriggerComboBoxChange("20");
  EXPECT_FLOAT_EQ(project.Pretrigger, 0.2f);
  EXPECT_FLOAT_EQ(project.TriggerLevel, 0.5f);
  ASSERT_EQ(app->triggers.size(), 2u);
  EXPECT_NEAR(app->triggers.back().preMs, -200.0, 1e-4);
  EXPECT_NEAR(app->triggers.back().postMs, 800.0, 1e-4);
  EXPECT_EQ(app->triggers.back().channel, "Vib 1");
  EXPECT_FLOAT_EQ(app->triggers.back().level, 0.5f);
  EXPECT_EQ(app->GetEngine().LiveRun().Trigger().Window().total, 2048);

  // A negative pretrigger clamps to none, moving the host window's start to 0 ms; a value over 100
  // clamps to 0.99.
  for (const char* text : {"-20", "-0.5"}) {
    frame.PretriggerComboBoxChange(text);
    EXPECT_EQ(project.Pretrigger, 0.0f) << text;
    EXPECT_NEAR(app->triggers.back().preMs, 0.0, 1e-9) << text;
  }
  frame.PretriggerComboBoxChange("150");
  EXPECT_FLOAT_EQ(project.Pretrigger, 0.99f);
  const auto calls = app->triggers.size();
  // An unreadable pretrigger and a level beyond float range keep the stored values, turn red and
  // send nothing to the host.
  frame.PretriggerComboBoxChange("abc");
  frame.TriggerLevelEditChange("1e999");
  EXPECT_FLOAT_EQ(project.Pretrigger, 0.99f);
  EXPECT_FLOAT_EQ(project.TriggerLevel, 0.5f);
  EXPECT_TRUE(view.red[FrameControl::kPretrigger]);
  EXPECT_TRUE(view.red[FrameControl::kTriggerLevel]);
  EXPECT_EQ(app->triggers.size(), calls) << "nothing new for the host";
}

// The calculation type picks which parameter group shows and its height (145 triggered, 75 free
// run); the owner learns of the new type before ParameterApplied, and clicking the type already
// set does nothing.
TEST_F(SetupFrameTest, CalculationTypeAndAverageModeSetTheLayout) {
  frame.CalcTypeClick(engine::kTriggered);
  EXPECT_EQ(calc.TrigType, engine::kTriggered);
  EXPECT_TRUE(view.layout.triggered);
  EXPECT_FALSE(view.layout.freeRunGroupVisible);
  EXPECT_TRUE(view.layout.triggeredGroupVisible);
  EXPECT_EQ(view.layout.parameterGroupHeight, 145);
  EXPECT_TRUE(view.layout.autoRejectVisible);
  EXPECT_EQ(owner.calls,
            (std::vector<std::string>{"TrigTypeChanged triggered", "ParameterApplied"}));

  owner.calls.clear();
  frame.CalcTypeClick(engine::kTriggered);
  EXPECT_TRUE(owner.calls.empty()) << "the same type again changes nothing";
  EXPECT_TRUE(view.layout.triggered);

  frame.CalcTypeClick(engine::kFreeRun);
  EXPECT_EQ(view.layout.parameterGroupHeight, 75);
  EXPECT_TRUE(view.layout.freeRunGroupVisible);

  // Index 2 in the average-mode list is Exp, the only mode that shows the slope box, growing the
  // group from 50 to 80; slope index 2 is "25", stored as the weight 0.25.
  EXPECT_EQ(view.layout.averageGroupHeight, 50);
  EXPECT_FALSE(view.layout.slopeVisible);
  frame.AveTypeComboBoxChange(2);
  EXPECT_EQ(engine::FRFOptions().AverageMode, engine::kExpAverage);
  EXPECT_TRUE(view.layout.slopeVisible);
  EXPECT_EQ(view.layout.averageGroupHeight, 80);
  frame.ExpSlopeBoxChange(2);
  EXPECT_FLOAT_EQ(engine::FRFOptions().ExpWeight, 0.25f);
  frame.FRFWinComboBoxChange(1);
  EXPECT_EQ(calc.Window, 1);
}

// Every stored value is set directly first; with echo on, any handler run during Initiate would
// overwrite one, so unchanged values, an empty call record and a cleared Updating show that no
// echo got through.
TEST_F(SetupFrameTest, InitiateFillsTheControlsWithoutApplyingThem) {
  calc.SetTrigType(engine::kTriggered);
  calc.SetWindow(3);
  calc.Overlap = 25;
  calc.EWindowLength = 20;
  calc.RespDecay = 50;
  calc.StopAfter = 12;
  engine::FRFOptions().AverageMode = engine::kPeakHold;
  engine::FRFOptions().ExpWeight = 0.5f;
  project.Pretrigger = 0.05f;
  project.TriggerLevel = 2.5f;
  project.StopOnOverload = 1;
  view.red[FrameControl::kOverlap] = true;

  view.echo = true;
  frame.Initiate();
  EXPECT_FALSE(frame.Updating);
  EXPECT_EQ(calc.TrigType, engine::kTriggered);
  EXPECT_EQ(calc.Window, 3);
  EXPECT_EQ(calc.Overlap, 25);
  EXPECT_EQ(calc.EWindowLength, 20);
  EXPECT_EQ(calc.RespDecay, 50);
  EXPECT_EQ(calc.StopAfter, 12);
  EXPECT_EQ(engine::FRFOptions().AverageMode, engine::kPeakHold);
  EXPECT_FLOAT_EQ(engine::FRFOptions().ExpWeight, 0.5f);
  EXPECT_FLOAT_EQ(project.Pretrigger, 0.05f);
  EXPECT_FLOAT_EQ(project.TriggerLevel, 2.5f);
  EXPECT_EQ(project.StopOnOverload, 1);
  EXPECT_TRUE(owner.calls.empty());

  // Controls take list indexes and texts from the stored values: Peak hold is index 1, weight 0.5
  // is slope item "50" at index 3, pretrigger 0.05 shows as "5" and the window length keeps the
  // list's leading blank.
  EXPECT_EQ(view.indexes[FrameControl::kAveType], 1);
  EXPECT_EQ(view.indexes[FrameControl::kExpSlope], 3);
  EXPECT_EQ(view.indexes[FrameControl::kWindow], 3);
  EXPECT_EQ(view.texts[FrameControl::kOverlap], "25");
  EXPECT_EQ(view.texts[FrameControl::kEWindow], " 20");
  EXPECT_EQ(view.texts[FrameControl::kDecay], "50");
  EXPECT_EQ(view.texts[FrameControl::kPretrigger], "5");
  EXPECT_EQ(view.texts[FrameControl::kTriggerLevel], "2.5");
  EXPECT_EQ(view.texts[FrameControl::kStopAfterCount], "12");
  EXPECT_EQ(view.texts[FrameControl::kPhysicalUnit], "um");
  EXPECT_TRUE(view.checked[FrameControl::kOvlStop]);
  // Initiate clears the red left from before.
  EXPECT_FALSE(view.red[FrameControl::kOverlap]);
  EXPECT_TRUE(view.layout.triggered);

  // Outside Initiate the same echoes do reach the handlers.
  view.SetText(FrameControl::kDecay, "50");
  // The decay echo's "abc" now reaches the handler and sets the decay to 1.
  EXPECT_EQ(calc.RespDecay, 1);
}

// A clicked name cell enables the user range and shows the channel's range beside the range set,
// if any.
TEST_F(SetupFrameTest, UserRangeOfTheClickedChannel) {
  grid.MouseUp(0, 3);  // Sine: -10 … 10 V
  EXPECT_TRUE(view.enabled[FrameControl::kUserRange]);
  EXPECT_EQ(view.texts[FrameControl::kChannelRange], "Channel range: [-10,10]");
  EXPECT_EQ(view.texts[FrameControl::kUserRange], "not set");

  // A user range of 5 on a -10 … 10 channel puts the user overload level at 50 % in CalcOVL.
  frame.UserRangeBtnClick("5", false);
  const auto& sine = *calc.RespEntries[1];
  EXPECT_EQ(sine.UserRange, 5.0f);
  EXPECT_EQ(sine.UserRangeSet, 1);
  EXPECT_EQ(view.texts[FrameControl::kUserRange], "5");
  EXPECT_FALSE(view.red[FrameControl::kUserRange]);
  EXPECT_DOUBLE_EQ(project::CalcOVL(-10, 10, 0, 0, {sine.UserRange, true}, false, 0).userLevel,
                   50.0);

  // A range equal to the channel's full extent shows as "full range", and a comma is read as the
  // decimal point.
  frame.UserRangeBtnClick("10", false);
  EXPECT_EQ(view.texts[FrameControl::kUserRange], "full range");
  frame.UserRangeBtnClick("7,125", false);
  EXPECT_EQ(view.texts[FrameControl::kUserRange], "7.125");

  frame.UserRangeBtnClick("twelve", false);
  EXPECT_TRUE(view.red[FrameControl::kUserRange]);
  EXPECT_EQ(sine.UserRange, 7.125f) << "an unreadable range leaves the one set";

  // Amp 1's range shows as [0,2E2]; the range it refuses leaves it unset and turns the box red.
  grid.MouseUp(0, 2);  // Amp 1: 0 … 200 takes no positive range
  EXPECT_EQ(view.texts[FrameControl::kChannelRange], "Channel range: [0,2E2]");
  frame.UserRangeBtnClick("100", false);
  EXPECT_EQ(calc.RespEntries[0]->UserRangeSet, 0);
  EXPECT_EQ(view.texts[FrameControl::kUserRange], "not set");
  EXPECT_TRUE(view.red[FrameControl::kUserRange]);
}

// Set to all needs no clicked channel: the range goes to each response that accepts it,
// excitations are skipped, and no message appears.
TEST_F(SetupFrameTest, SetToAllReachesEveryResponse) {
  grid.MouseUp(2, 1);  // a point label: no channel cell
  frame.UserRangeBtnClick("4", true);
  EXPECT_EQ(calc.RespEntries[1]->UserRange, 4.0f);  // Sine
  EXPECT_EQ(calc.RespEntries[1]->UserRangeSet, 1);
  EXPECT_EQ(calc.RespEntries[0]->UserRangeSet, 0);  // Amp 1 refuses it
  EXPECT_EQ(calc.ExcEntries[0]->UserRangeSet, 0) << "excitations are not responses";
  EXPECT_TRUE(messages.messages.empty());
}

// A point cell is not a channel cell, so the range box is disabled and a single-channel click
// posts one message and changes no entry.
TEST_F(SetupFrameTest, NoClickedChannelWarns) {
  grid.MouseUp(1, 2);
  EXPECT_FALSE(view.enabled[FrameControl::kUserRange]);
  EXPECT_EQ(view.texts[FrameControl::kChannelRange], "Channel range: ");
  EXPECT_EQ(view.texts[FrameControl::kUserRange], "select channel");
  frame.UserRangeBtnClick("5", false);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "No channel selected. Check your settings.");
  for (const auto& list : {&calc.ExcEntries, &calc.RespEntries}) {
    for (const auto& entry : *list) EXPECT_EQ(entry->UserRangeSet, 0);
  }
}

}  // namespace
}  // namespace appsetup
