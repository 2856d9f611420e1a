/*
 * Analysis-page operations on the stored frequency-response results. CalcCFit fits a circle to
 * every result around the chosen line, then averages natural frequency and damping over the
 * selected rows whose fit is current. The other functions delete a range of results, clear all of
 * them after confirmation, remove one result while recording what re-measuring it needs, and
 * format one result as tab-separated text.
 */
#include "modalyx/modal/analysis_page.hpp"

#include <algorithm>
#include <cmath>

#include "common/number_format.hpp"

namespace modal {

namespace {

constexpr double kRadToDeg = 57.295779513082320877;

// Number of usable lines: the smallest of Size (negative counts as 0) and the Re and Im lengths,
// so indexing never runs past either array.
std::size_t LineCount(const project::TFRFResult& r) {
  return std::min({static_cast<std::size_t>(std::max(r.Size, 0)), r.Re.size(), r.Im.size()});
}

void FitResult(project::TFRFResult& r, std::int32_t fitCount, std::int32_t selectedLine, float df) {
  const std::size_t length = LineCount(r);
  std::vector<Complex> values(length);
  for (std::size_t k = 0; k < length; ++k) values[k] = Complex(r.Re[k], r.Im[k]);
  const auto high = static_cast<std::int32_t>(length) - 1;
  // The search window is a tenth of the length, rounded: 200 lines give width 20, so FindPeak
  // looks at selectedLine ± 10. A window outside the data makes FindPeak return 0, and
  // ExtractFitPoints rejects peak 0, so that result ends with FitValid false.
  const auto width = static_cast<std::int32_t>(std::lrint(static_cast<double>(length) * 0.1));
  r.Circle->SetFitCount(fitCount);
  const std::int32_t peak = TModalCircle::FindPeak(values, high, selectedLine, width);
  r.Circle->ExtractFitPoints(values, high, peak, df);
  r.Circle->Calculate();
}

}  // namespace

CircleFitAverages CalcCFit(project::TFRFData& results, std::int32_t fitCount,
                           std::int32_t selectedLine, const std::vector<std::int32_t>& selected) {
  CircleFitAverages averages;
  try {
    if (results.Count() == 0) return averages;
    // Every result is fitted with the first result's frequency step.
    const float df = results.GetFRFResult(0).FreqStep;
    for (std::int32_t i = 0; i < results.Count(); ++i) {
      FitResult(results.GetFRFResult(i), fitCount, selectedLine, df);
    }
    double natFreq = 0, damping = 0;
    std::size_t count = 0;
    for (const std::int32_t index : selected) {
      // Indices outside the list are skipped rather than treated as an error.
      if (index < 0 || index >= results.Count()) continue;
      // A row whose band left the FRF or whose fit failed keeps older numbers that do not
      // belong to this mode; only current fits are averaged.
      const TModalCircle& circle = *results.GetFRFResult(index).Circle;
      if (!circle.FitValid) continue;
      natFreq += circle.NatFreq;
      damping += circle.Damping;
      ++count;
    }
    if (count == 0) return averages;
    // Example: two current fits at 10.2 and 10.4 Hz with damping 0.02 and 0.04 give 10.3 and 0.03.
    averages.natFreq = static_cast<float>(natFreq / count);
    averages.damping = static_cast<float>(damping / count);
    averages.natFreqText = common::FormatGeneralLocal(averages.natFreq, 5);
    averages.dampingText = common::FormatGeneralLocal(averages.damping, 5);
    averages.valid = true;
  } catch (const std::exception&) {
    // Any std::exception during fitting or averaging returns the default, invalid averages, even
    // if some results were already refitted.
    averages = CircleFitAverages{};
  }
  return averages;
}

void DeleteResults(project::TFRFData& results, std::int32_t first, std::int32_t last) {
  first = std::max(first, 0);
  // Limits the range to the list: with five results, first −2 and last 10 delete indices 0 … 4.
  last = std::min(last, results.Count() - 1);
  // Deletes from the top down so the lower indices still name the same results while the loop
  // runs.
  for (std::int32_t i = last; i >= first; --i) results.Delete(i);
}

bool ClearAnalysis(project::TFRFData& results, bool displayShowsCurves,
                   common::MessageService& messages) {
  if (!displayShowsCurves) return false;
  const common::MessageAnswer answer = messages.Show(
      common::MessageKind::kWarning, "Do you really want to delete all analysis data?",
      common::MessageButtons::kOkCancel);
  if (answer != common::MessageAnswer::kOk) return false;
  results.Clear();
  return true;
}

bool Remeasure(project::TFRFData& results, std::int32_t index, RemeasureRequest& request) {
  if (index < 0 || index >= results.Count()) return false;
  const project::TFRFResult& r = results.GetFRFResult(index);
  // The labels are copied before Delete, because r refers into the list that Delete changes.
  request.excitation = r.Excitation;
  request.response = r.Response;
  request.insertIndex = index;
  results.Delete(index);
  results.InsertIndex = index;
  return true;
}

std::string ClipboardDataText(const project::TFRFResult& r) {
  const bool coherence = r.HasCoherence();
  std::string text =
      coherence ? "Freq\tRe\tIm\tAmpl\tPhase\tCoherence\r\n" : "Freq\tRe\tIm\tAmpl\tPhase\r\n";
  auto number = [](double v) { return common::FormatGeneralLocal(v, 6); };
  const std::size_t lines = LineCount(r);
  for (std::size_t i = 0; i < lines; ++i) {
    const double re = r.Re[i], im = r.Im[i];
    // The frequency of line i is i·FreqStep. The amplitude is the modulus, and the phase is atan2
    // in degrees, in the range −180 … 180.
    text += number(static_cast<double>(i) * r.FreqStep) + '\t' + number(re) + '\t' + number(im) +
            '\t' + number(std::sqrt(re * re + im * im)) + '\t' +
            number(std::atan2(im, re) * kRadToDeg);
    // Lines beyond the stored coherence values get 0.
    if (coherence) text += '\t' + number(i < r.Coherence.size() ? r.Coherence[i] : 0.0f);
    text += "\r\n";
  }
  return text;
}

}  // namespace modal
