// Measured functions as universal-file dataset 58: the writer of FRF, coherence and
// excitation-spectrum datasets and the reader that turns FRF datasets into results.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_report.hpp"
#include "modalyx/project/frf_result.hpp"

namespace geometry {

// What is written of one dataset 58: kind 0 FRF, 1 coherence, 2 excitation spectrum.
enum UffKind : int { kUffFrf = 0, kUffCoherence = 1, kUffExcitation = 2 };

// The results exported together with their identification texts and the export range
// (Hz; −1 = not set, then 0 and the last line of the first result are filled in).
struct UffResultSet {
  const project::TFRFData& results;
  std::string id1;
  std::string id2;
  float start = -1;
  float end = -1;
};

// Writes one dataset 58 per result (appended or into a new file). Errors are reported
// through HandleException with "TFRFExportUnit.ExportData"; the result is false then.
bool ExportToUFF(UffResultSet& set, const std::string& file, bool append, int kind);
bool ExportToUFF(UffResultSet& set, const std::string& file, bool append, int kind,
                 const common::LogDateTime& now);
// Largest version field (columns 16–20) of the FRF datasets 58 of a file; −1 when none.
std::int32_t FindVerNo(const UffResultSet& set, const std::string& file);
// "dd-Mon-yy   hh:mm:ss" with blank-padded day and time fields.
std::string DateToStrUnv(const common::LogDateTime& time);

// One dataset 58 as read.
struct UffFunction {
  std::string id1, id2, date, id4, id5;  // records 1–5
  std::int32_t functionType = 0;
  std::int32_t functionId = 0;
  std::int32_t version = 0;
  std::string responseEntity;
  std::int32_t responseNode = 0;
  std::string responseDirection;  // as written, e.g. "-3"
  std::string referenceEntity;
  std::int32_t referenceNode = 0;
  std::string referenceDirection;
  std::int32_t ordinateType = 0;  // 2, 4 real single/double; 5, 6 complex single/double
  std::int32_t count = 0;
  double start = 0;
  double step = 0;
  std::int32_t numeratorType = 0;
  std::string numeratorLabel, numeratorUnits;
  std::int32_t denominatorType = 0;
  std::string denominatorLabel, denominatorUnits;
  std::vector<double> re;
  std::vector<double> im;  // zeros for real data
};

// Reads the dataset 58 whose dataset-number line is lines[index - 1]; `index` is left on the
// closing delimiter. Raises UnvError or common::ConversionError for content it cannot take.
UffFunction ReadUffFunction(const std::vector<std::string_view>& lines, std::size_t& index);

// Appends an FRF result for every FRF dataset 58 of a file; the saved start and end
// frequencies are set from the last one read. The caller recomputes the mode indicator.
// Errors are reported through HandleException; results read before an error stay.
void ImportUFF(project::TFRFData& results, float& savedStart, float& savedEnd,
               const std::string& file);

}  // namespace geometry
