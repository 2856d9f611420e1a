/*
 * Tests the analysis commands on synthetic FRFs. CalcCFit fits a circle to every result around a
 * given line, and averages natural frequency and damping over the selected rows that hold a
 * current fit. DeleteResults, Remeasure and ClearAnalysis edit the result list, and ClearAnalysis
 * asks first through a scripted message service. ClipboardDataText turns one result into
 * tab-separated columns. The data is the exact receptance of two structurally damped modes, so
 * fitted values can be checked against known modes.
 */
#include "modalyx/modal/analysis_page.hpp"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

#include "common/number_format.hpp"

namespace modal {
namespace {

using common::MessageAnswer;
using common::ScriptedMessageService;

constexpr double kModes[2] = {103.3, 251.7};
constexpr double kEta[2] = {0.02, 0.015};
constexpr double kDf = 0.25;
constexpr int kLines = 1601;

// A result holding the exact receptance of two modes with structural damping, the modal
// constants scaled per result like a mode shape.
void AddTwoModeResult(project::TFRFData& data, int point, double scale0, double scale1) {
  project::TFRFResult& r = data.AddItem();
  r.Response.point = point;
  r.FreqStep = static_cast<float>(kDf);
  r.SetSize(kLines, false);
  // The per-result scales change only the modal constants, so every row shares natural frequencies
  // and loss factors. A negative scale turns that mode's circle over without moving its resonance.
  const double a[2] = {1.0e4 * scale0, 2.5e4 * scale1};
  for (int k = 0; k < kLines; ++k) {
    // Angular frequency of line k. Each mode adds a/(ωr² − ω² + iηωr²), and a constant imaginary
    // term is what makes each modal circle exact.
    const double w = 2 * std::numbers::pi * k * kDf;
    std::complex<double> h;
    for (int m = 0; m < 2; ++m) {
      const double wr = 2 * std::numbers::pi * kModes[m];
      h += a[m] / std::complex<double>(wr * wr - w * w, kEta[m] * wr * wr);
    }
    r.Re[k] = static_cast<float>(h.real());
    r.Im[k] = static_cast<float>(h.imag());
  }
}

TEST(CalcCFit, FitsEveryResultAndAveragesTheSelectedRows) {
  project::TFRFData data;
  AddTwoModeResult(data, 1, 1.0, 1.0);
  AddTwoModeResult(data, 2, -0.5, 0.8);
  AddTwoModeResult(data, 3, 2.0, -1.2);
  for (int m = 0; m < 2; ++m) {
    const auto line = static_cast<std::int32_t>(std::lround(kModes[m] / kDf));
    const CircleFitAverages avg = CalcCFit(data, 9, line + 3, {0, 2});
    ASSERT_TRUE(avg.valid);
    EXPECT_NEAR(avg.natFreq, kModes[m], kModes[m] * 1e-3);
    EXPECT_NEAR(avg.damping, kEta[m], kEta[m] * 0.02);
    EXPECT_EQ(avg.natFreqText, common::FormatGeneralLocal(avg.natFreq, 5));
    // Row 1 is not selected, yet it must carry the same fit.
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(data.GetFRFResult(i).Circle->NatFreq, kModes[m], kModes[m] * 1e-3)
          << "all results are fitted, not only the selected ones";
    }
  }
  // Checks that the fit count of 9 reached the unselected row too.
  EXPECT_EQ(data.GetFRFResult(1).Circle->FitCount, 9);
}

TEST(CalcCFit, WindowOffTheEndOrNoSelectionLeavesTheFits) {
  project::TFRFData data;
  AddTwoModeResult(data, 1, 1.0, 1.0);
  CalcCFit(data, 7, 413, {0});
  const float natFreq = data.GetFRFResult(0).Circle->NatFreq;
  const CircleFitAverages off = CalcCFit(data, 7, kLines - 5, {0});
  EXPECT_FALSE(data.GetFRFResult(0).Circle->PointsValid);
  EXPECT_EQ(data.GetFRFResult(0).Circle->NatFreq, natFreq) << "no fit made, values kept";
  EXPECT_FALSE(off.valid) << "no current fit to average";
  // The fits exist but nothing is selected, so there is nothing to average.
  EXPECT_FALSE(CalcCFit(data, 7, 413, {}).valid);
  project::TFRFData empty;
  EXPECT_FALSE(CalcCFit(empty, 7, 413, {0}).valid);
}

TEST(CalcCFit, AveragesOnlyRowsWithACurrentFit) {
  project::TFRFData data;
  AddTwoModeResult(data, 1, 1.0, 1.0);
  AddTwoModeResult(data, 2, 1.0, 1.0);
  // The second result is cut short: its band around the upper mode lies beyond its end, and
  // its fit of the lower mode (made first) must not enter the average of the upper one.
  data.GetFRFResult(1).SetSize(600, true);
  // Fits the lower mode on both rows, so row 1 keeps a stale natural frequency near 103.3 Hz.
  CalcCFit(data, 7, 413, {0, 1});
  const auto upper = static_cast<std::int32_t>(std::lround(kModes[1] / kDf));
  const CircleFitAverages avg = CalcCFit(data, 7, upper, {0, 1});
  ASSERT_TRUE(avg.valid);
  EXPECT_FALSE(data.GetFRFResult(1).Circle->FitValid);
  // The average equals row 0 alone, which shows row 1's stale value was left out.
  EXPECT_FLOAT_EQ(avg.natFreq, data.GetFRFResult(0).Circle->NatFreq);
  EXPECT_NEAR(avg.natFreq, kModes[1], kModes[1] * 1e-3);
  EXPECT_FALSE(CalcCFit(data, 7, upper, {1}).valid) << "the only selected row has no fit";
}

// Results that carry only a response point, enough for the list-editing tests.
void AddPoints(project::TFRFData& data, std::initializer_list<int> points) {
  for (int p : points) data.AddItem().Response.point = p;
}

std::vector<int> Points(const project::TFRFData& data) {
  std::vector<int> points;
  for (int i = 0; i < data.Count(); ++i) points.push_back(data.GetFRFResult(i).Response.point);
  return points;
}

TEST(AnalysisCommands, DeleteRangeDeleteAllAndRemeasure) {
  project::TFRFData data;
  AddPoints(data, {1, 2, 3, 4, 5});
  // Deletes the inclusive index range 1 … 2 (points 2 and 3). The later call with 2 … 9 shows an
  // end past the list is cut to its last row.
  DeleteResults(data, 1, 2);
  EXPECT_EQ(Points(data), (std::vector<int>{1, 4, 5}));
  DeleteResults(data, 2, 9);
  EXPECT_EQ(Points(data), (std::vector<int>{1, 4}));

  data.GetFRFResult(1).Excitation.point = 7;
  data.GetFRFResult(1).Excitation.direction = 'Y';
  data.GetFRFResult(1).Excitation.sign = '-';
  RemeasureRequest request;
  // Remeasure copies both ends of row 1 into the request, removes the row, and records index 1 in
  // the request and in data.InsertIndex. The measurement that follows goes back to that place.
  ASSERT_TRUE(Remeasure(data, 1, request));
  EXPECT_EQ(request.excitation.Label(), "7Y-");
  EXPECT_EQ(request.response.point, 4);
  EXPECT_EQ(request.insertIndex, 1);
  EXPECT_EQ(data.InsertIndex, 1);
  EXPECT_EQ(Points(data), (std::vector<int>{1}));
  // An index past the end returns false and leaves the list as it is.
  EXPECT_FALSE(Remeasure(data, 3, request));
  EXPECT_EQ(data.Count(), 1);

  ScriptedMessageService messages;
  // With false nothing is on display, so no question is asked and nothing is deleted.
  EXPECT_FALSE(ClearAnalysis(data, false, messages)) << "nothing shown: no question";
  EXPECT_TRUE(messages.messages.empty());
  messages.answers = {MessageAnswer::kCancel};
  EXPECT_FALSE(ClearAnalysis(data, true, messages));
  EXPECT_EQ(data.Count(), 1);
  // The one scripted answer was used by the Cancel above; this second question goes through and
  // empties the list.
  EXPECT_TRUE(ClearAnalysis(data, true, messages));
  EXPECT_EQ(data.Count(), 0);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[0].text, "Do you really want to delete all analysis data?");
  EXPECT_EQ(messages.messages[0].kind, common::MessageKind::kWarning);
  EXPECT_EQ(messages.messages[0].buttons, common::MessageButtons::kOkCancel);
}

TEST(ClipboardDataText, ColumnsWithAndWithoutCoherence) {
  project::TFRFResult r;
  r.FreqStep = 0.5f;
  r.SetSize(2, true);
  r.Re = {3, 0};
  r.Im = {4, -2.5f};
  r.Coherence = {0.25f, 1};
  // Freq is k·FreqStep. Ampl is |3 + 4i| = 5 and Phase is atan2(4, 3) = 53.1301°; 0 − 2.5i gives
  // 2.5 and −90°. Rows end in CRLF.
  EXPECT_EQ(ClipboardDataText(r),
            "Freq\tRe\tIm\tAmpl\tPhase\tCoherence\r\n"
            "0\t3\t4\t5\t53.1301\t0.25\r\n"
            "0.5\t0\t-2.5\t2.5\t-90\t1\r\n");
  // With an empty coherence vector the Coherence column is dropped from the header and from every
  // row.
  r.Coherence.clear();
  EXPECT_EQ(ClipboardDataText(r),
            "Freq\tRe\tIm\tAmpl\tPhase\r\n"
            "0\t3\t4\t5\t53.1301\r\n"
            "0.5\t0\t-2.5\t2.5\t-90\r\n");
}

}  // namespace
}  // namespace modal
