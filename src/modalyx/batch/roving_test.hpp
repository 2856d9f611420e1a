// A whole roving-hammer test without a window: the host's hammer hits point after point,
// the hits are averaged into FRFs with the same classes the window program uses, each
// point's FRFs are confirmed into the project, and at the end the circle fit gives the
// modal parameters and everything is exported.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "modalyx/batch/batch_options.hpp"
#include "modalyx/project/frf_result.hpp"

namespace batch {

class BatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PointReport {
  std::string label;
  int averages = 0;
  int rejected = 0;
  float coherenceMean = 0;
  float coherenceMin = 0;
};

struct ResultFit {
  std::string label;  // excitation / response
  float natFreq = 0;
  float damping = 0;  // loss factor
  float modalConst = 0;
  float modalPhase = 0;
};

struct ModeReport {
  double frequency = 0;  // where the fit was asked for
  std::vector<ResultFit> results;
  float natFreq = 0;  // averages over the results
  float damping = 0;
};

struct BatchReport {
  std::vector<PointReport> points;
  std::vector<ModeReport> modes;
  std::vector<std::string> files;  // written, in order
  project::TFRFData results;       // the confirmed FRFs
};

// Runs the test; progress and the table go to `out`. Raises BatchError (or UsageError)
// with a clear message; files written before the fault stay.
BatchReport RunRovingHammerTest(const BatchOptions& options, std::ostream& out);

}  // namespace batch
