/*
 * Tests ResultsList through AnalysisPageLogic with no widgets. A RecordingListView stands in for
 * the view, and the rig's graph is painted into a RecordingPainter to count the curves it shows.
 * Each test selects rows, calls Click with a ClickSource or Update, and then reads cells, the
 * graph's index range, axes and scale, or the reported errors. The fixture sets View before any
 * test call, so every callback the list makes is recorded.
 */
#include "modalyx/app/analysis/results_list.hpp"

#include <gtest/gtest.h>

#include "analysis_rig.hpp"
#include "modalyx/app/analysis/analysis_page_logic.hpp"
#include "modalyx/graphs/recording_painter.hpp"

namespace appanalysis {
namespace {

using testing::AnalysisRig;

// Records view calls instead of drawing. It counts row and graph changes and keeps each visibility
// in order, so a test reads the latest one with back().
class RecordingListView : public ResultsListView {
 public:
  void RowsChanged() override { ++rowsChanged; }
  void SetListVisible(bool visible) override { listVisible.push_back(visible); }
  void GraphChanged() override { ++graphChanged; }
  int rowsChanged = 0;
  int graphChanged = 0;
  std::vector<bool> listVisible;
};

class ResultsListTest : public ::testing::Test {
 protected:
  ResultsListTest() : logic(*rig.project, rig.graph, rig.dialogs, rig.messages, rig.printer) {
    logic.List().View = &view;
  }
  ResultsList& list() { return logic.List(); }
  graphs::TFRFGraph& graph() { return rig.graph; }
  // Paints the graph into an 800×500 recorder and counts polylines longer than four points. Each
  // curve is drawn once in each of the two plots, so the count is halved: six long polylines give
  // 3 curves.
  int PaintedCurves() {
    graphs::RecordingPainter canvas;
    graph().DrawData(canvas, {0, 0, 800, 500}, 0);
    int curves = 0;
    for (const auto& call : canvas.Of(graphs::CallKind::kPolyline))
      if (call.points.size() > 4) ++curves;  // the two plots draw each curve once
    return curves / 2;
  }

  AnalysisRig rig;
  AnalysisPageLogic logic;
  RecordingListView view;
};

// Row r shows result r-1. The result in row 3 has a diameter but FitValid is never set, so its
// amplitude and phase cells must be empty.
TEST_F(ResultsListTest, CellsShowIndexInCurveColourAndRowsWhiteWhenSelectedElseYellow) {
  rig.AddResults(3);
  rig.project->Results.GetFRFResult(1).Circle->Diameter = 2.5f;
  rig.project->Results.GetFRFResult(1).Circle->ResPhase = -45.25f;
  rig.project->Results.GetFRFResult(1).Circle->FitValid = true;
  rig.project->Results.GetFRFResult(2).Circle->Diameter = 9.5f;  // from no current fit
  list().SetCircleFitColumns(true);
  list().Select(2, 2);

  struct Case {
    int column, row;
    const char* text;
    Color foreground;
    bool header;
  };
  const Case cases[] = {
      {0, 0, "Index", 0xFFFFFF, true},
      {1, 0, "Exc./Resp.", 0xFFFFFF, true},
      {2, 0, "Amplitude", 0xFFFFFF, true},
      {3, 0, "Phase", 0xFFFFFF, true},
      {0, 1, "1", common::CurveColor(0), false},
      {0, 2, "2", common::CurveColor(1), false},  // selected: still the curve colour
      {0, 3, "3", common::CurveColor(2), false},
      {1, 1, "1Z+ / 2Y-", kUnselectedText, false},
      {1, 2, "1Z+ / 3Y-", kSelectedText, false},
      {2, 2, "2.5", kSelectedText, false},
      {3, 2, "-45.25°", kSelectedText, false},
      {2, 3, "", kUnselectedText, false},  // no current fit: no numbers
      {3, 3, "", kUnselectedText, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "column " << c.column << ", row " << c.row);
    const ListCell cell = list().Cell(c.column, c.row);
    EXPECT_EQ(cell.text, c.text);
    EXPECT_EQ(cell.foreground, c.foreground);
    EXPECT_EQ(cell.header, c.header);
    if (!c.header) {
      EXPECT_EQ(cell.background, kListBackground);
    }
  }
  // Pins the colour table read above: curve 0 is green and curve 2 is blue.
  EXPECT_EQ(common::CurveColor(0), 0x00FF00u);
  EXPECT_EQ(common::CurveColor(2), 0x0000FFu);

  list().SetCircleFitColumns(false);
  EXPECT_EQ(list().ColumnCount(), 2);
  EXPECT_EQ(list().Cell(2, 2).text, "");
}

// With no results the grid still has the header plus one blank row, and row 1 is selected.
TEST_F(ResultsListTest, EmptyProjectKeepsOneBlankRowAndTheGraphShowsNothing) {
  list().Update();
  EXPECT_EQ(list().RowCount(), 2);
  EXPECT_EQ(list().SelTop(), 1);
  EXPECT_EQ(list().Cell(1, 1).text, "");
  EXPECT_EQ(graph().SelCount, 0);
  EXPECT_EQ(graph().LastIndex, -1);
  EXPECT_EQ(PaintedCurves(), 0);
  EXPECT_TRUE(list().SelectedResults().empty());
}

// Row r maps to result r-1, and at most 14 results are shown from the top of the selection. For
// the 20…5 case the top is row 5, so results 4 to 17 are shown. For 3…22 the rows go past the 20
// results, and 14 results from row 3 are shown (2 to 15).
TEST_F(ResultsListTest, ClickShowsAtMostFourteenResultsFromTheTopOfTheSelection) {
  rig.AddResults(20);
  struct Case {
    int top, bottom;  // grid rows
    int first, last;  // results shown
  };
  const Case cases[] = {
      {1, 20, 0, 13},    // a 20-row selection
      {3, 22, 2, 15},    // bottom beyond the rows
      {15, 20, 14, 19},  // fewer than 14
      {20, 5, 4, 17},    // selected upwards
      {7, 7, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rows " << c.top << "…" << c.bottom);
    list().Select(c.top, c.bottom);
    list().Click(ClickSource::kList);
    EXPECT_EQ(graph().FirstIndex, c.first);
    EXPECT_EQ(graph().LastIndex, c.last);
    EXPECT_EQ(graph().SelCount, c.last - c.first + 1);
    EXPECT_EQ(PaintedCurves(), c.last - c.first + 1);
  }
  EXPECT_EQ(view.listVisible.back(), true);
}

// In the MIF view only the first selected result, row 2 and so index 1, is shown, and the list is
// hidden. Back in phase view, rows 2…6 bring all five results back.
TEST_F(ResultsListTest, MifViewShowsOneCurveAndHidesTheList) {
  rig.AddResults(6);
  list().Select(2, 6);
  graph().DisplayMode = graphs::kShowMIF;
  list().Click(ClickSource::kComboBox);
  EXPECT_EQ(view.listVisible.back(), false);
  EXPECT_EQ(graph().FirstIndex, 1);
  EXPECT_EQ(graph().SelCount, 1);
  EXPECT_EQ(PaintedCurves(), 1);

  graph().DisplayMode = graphs::kShowPhase;
  list().Click(ClickSource::kComboBox);
  EXPECT_EQ(view.listVisible.back(), true);
  EXPECT_EQ(graph().SelCount, 5);
}

// AddResult's last two numbers are lines and step, so 200×2.0 reaches 400 Hz. With no saved range
// (-1) the top is the widest shown result. Lines and the sample rate come from the first shown
// result, with the sample rate at twice its top: 2×400 = 800 and 2×750 = 1500. An inverted saved
// range counts as not saved.
TEST_F(ResultsListTest, FrequencyRangeIsTheSavedRangeElseTheWidestShownResult) {
  auto& results = rig.project->Results;
  testing::AddResult(results, 1, 2, 200, 2.0f);  // 400 Hz
  testing::AddResult(results, 1, 3, 300, 2.5f);  // 750 Hz
  testing::AddResult(results, 1, 4, 100, 1.0f);  // 100 Hz
  struct Case {
    const char* name;
    int top, bottom;
    float savedMin, savedMax;
    double min, max;
    int lines;
    double sampleRate;
  };
  const Case cases[] = {
      {"not saved", 1, 3, -1, -1, 0.0001, 750, 200, 800},
      {"not saved, from the second", 2, 2, -1, -1, 0.0001, 750, 300, 1500},
      {"not saved, narrow result first", 3, 3, -1, -1, 0.0001, 100, 100, 200},
      {"saved", 1, 3, 10, 150, 10, 150, 200, 800},
      {"saved range inverted", 1, 1, 300, 20, 0.0001, 400, 200, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rig.project->FreqMin = c.savedMin;
    rig.project->FreqMax = c.savedMax;
    list().Select(c.top, c.bottom);
    list().Click(ClickSource::kList);
    EXPECT_DOUBLE_EQ(graph().XAxis.Min, c.min);
    EXPECT_DOUBLE_EQ(graph().XAxis.Max, c.max);
    EXPECT_EQ(graph().Lines, c.lines);
    EXPECT_DOUBLE_EQ(graph().SampleRate, c.sampleRate);
  }
}

// The zoom set through the graph's project view lands in the project's FreqMin and FreqMax.
// Resetting to -1 and reloading goes back to the full range, whose top of 400 is the widest of the
// two added results.
TEST_F(ResultsListTest, ZoomIsSavedInTheProjectAndAZoomResetShowsTheFullRangeAgain) {
  rig.AddResults(2);
  list().Update();
  ASSERT_EQ(graph().Project, &logic.ProjectView());
  graph().Project->SetZoomRange(50, 120);
  EXPECT_FLOAT_EQ(rig.project->FreqMin, 50);
  EXPECT_FLOAT_EQ(rig.project->FreqMax, 120);
  list().Click(ClickSource::kDisplay);
  EXPECT_DOUBLE_EQ(graph().XAxis.Max, 120);

  graph().Project->SetZoomRange(-1, -1);
  ASSERT_TRUE(graph().OnReload);
  graph().OnReload(graph());
  EXPECT_DOUBLE_EQ(graph().XAxis.Min, ResultsList::kLowestFrequency);
  EXPECT_DOUBLE_EQ(graph().XAxis.Max, 400);
}

TEST_F(ResultsListTest, ModeIndicatorComesFromTheProject) {
  rig.AddResults(3);
  const project::ModeIndicator& mif = logic.ProjectView().ModeIndicator();
  EXPECT_EQ(mif.MIF, rig.project->MIF);
  EXPECT_EQ(mif.Significance, rig.project->Significance);
  ASSERT_FALSE(mif.MIF.empty());
  rig.project->Results.Clear();
  // After the results are cleared, recomputing gives an empty MIF.
  rig.project->AddMIFData();
  EXPECT_TRUE(logic.ProjectView().ModeIndicator().MIF.empty());
}

TEST_F(ResultsListTest, AmplitudeScaleIsReappliedOnlyForListAndComboClicks) {
  rig.AddResults(2);
  // Sentinel values 3 and 7 show whether a click rewrote the scale and range. Only list and combo
  // clicks do; display and update clicks leave them as they are.
  list().SetAmpScaleChoice(2);  // dB: the whole range is −120 … 40
  struct Case {
    ClickSource source;
    bool reapplied;
  };
  const Case cases[] = {{ClickSource::kList, true},
                        {ClickSource::kComboBox, true},
                        {ClickSource::kDisplay, false},
                        {ClickSource::kUpdate, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source));
    graph().AmpScale = 0;
    graph().AmpAxis.MinVal[1] = 3;
    graph().AmpAxis.MaxVal[1] = 7;
    list().Click(c.source);
    EXPECT_EQ(graph().AmpScale, c.reapplied ? 2 : 0);
    EXPECT_DOUBLE_EQ(graph().AmpAxis.MaxVal[1], c.reapplied ? 40 : 7);
    EXPECT_DOUBLE_EQ(graph().AmpAxis.MinVal[1], c.reapplied ? -120 : 3);
  }
  // A choice out of range throws and keeps the earlier choice.
  EXPECT_THROW(list().SetAmpScaleChoice(3), std::out_of_range);
  EXPECT_EQ(list().AmpScaleChoice(), 2);
}

// Update selects the last of the five results (row 5, result 4), shows one curve, applies the
// chosen scale and calls OnShown once.
TEST_F(ResultsListTest, UpdateSelectsTheLastResultAndAppliesTheScale) {
  rig.AddResults(5);
  int shown = 0;
  list().OnShown = [&] { ++shown; };
  graph().AmpScale = 0;
  list().Update();
  EXPECT_EQ(list().RowCount(), 6);
  EXPECT_EQ(list().SelTop(), 5);
  EXPECT_EQ(list().SelBottom(), 5);
  EXPECT_EQ(graph().FirstIndex, 4);
  EXPECT_EQ(graph().SelCount, 1);
  EXPECT_EQ(graph().AmpScale, list().AmpScaleChoice());
  EXPECT_EQ(shown, 1);
  EXPECT_GT(view.graphChanged, 0);

  // Results deleted behind the list: the selection follows.
  rig.project->Results.Delete(4);
  rig.project->Results.Delete(3);
  list().Click(ClickSource::kDisplay);
  EXPECT_EQ(list().SelTop(), 3);
  EXPECT_EQ(graph().FirstIndex, 2);
}

// A result with one line more than kMaxLines cannot be shown. The graph shows nothing, exactly one
// error names TFRFGraph.SetLines, and the result stays in the project.
TEST_F(ResultsListTest, ResultTooLongForTheGraphIsReportedAndNothingShown) {
  testing::ErrorRecorder errors;
  rig.AddResults(1);
  testing::AddResult(rig.project->Results, 1, 9, graphs::TFRFGraph::kMaxLines + 1, 0.01f);
  list().Select(1, 1);
  list().Click(ClickSource::kList);
  ASSERT_EQ(graph().SelCount, 1);
  list().Select(2, 2);
  list().Click(ClickSource::kList);
  EXPECT_EQ(graph().SelCount, 0);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].find("TFRFGraph.SetLines"), std::string::npos);
  EXPECT_EQ(rig.project->Results.Count(), 2);
}

}  // namespace
}  // namespace appanalysis
