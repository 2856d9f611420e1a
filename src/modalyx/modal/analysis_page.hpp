// The analysis page's work on the stored results, without windows: circle fits of all
// results with the averages of the selected rows, deleting, re-measuring and the
// clipboard text of one result.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/project/frf_result.hpp"

namespace modal {

// Fit-point counts the user can choose; "7" is the default.
inline constexpr std::array<const char*, 10> kFitPointChoices = {"3",  "5",  "7",  "9",  "11",
                                                                 "13", "15", "17", "19", "21"};
inline constexpr std::int32_t kDefaultFitPoints = 7;

struct CircleFitAverages {
  bool valid = false;  // false when nothing was selected or a fit raised an error
  float natFreq = 0;
  float damping = 0;
  std::string natFreqText;  // general format, 5 significant digits
  std::string dampingText;
};

// Fits every stored result around the selected line, then averages natural frequency and
// loss factor over the selected results (0-based indices) that have a current fit; without
// any such result the averages are not valid.
CircleFitAverages CalcCFit(project::TFRFData& results, std::int32_t fitCount,
                           std::int32_t selectedLine, const std::vector<std::int32_t>& selected);

// Removes the results first … last (0-based, inclusive, limited to the list).
void DeleteResults(project::TFRFData& results, std::int32_t first, std::int32_t last);

// "Delete all": when the display shows curves, asks for confirmation and clears the results.
// True when they were cleared.
bool ClearAnalysis(project::TFRFData& results, bool displayShowsCurves,
                   common::MessageService& messages);

// What re-measuring a result hands to the measurement: the channel labels to set and the
// place where the new result goes.
struct RemeasureRequest {
  project::FunctionEnd excitation;
  project::FunctionEnd response;
  std::int32_t insertIndex = -1;
};

// Deletes the result at `index` and remembers its place in the list's InsertIndex.
// False (nothing changed) when no result stands there.
bool Remeasure(project::TFRFData& results, std::int32_t index, RemeasureRequest& request);

// The tab-separated "Data" text of one result, CR LF after each line.
std::string ClipboardDataText(const project::TFRFResult& result);

}  // namespace modal
