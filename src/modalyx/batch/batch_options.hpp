// Command line of the batch program: the lab, the geometry, the points to rove, the
// measurement parameters and what to do with the results.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace batch {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BatchOptions {
  std::string setupFile;    // host setup with the lab model
  std::string projectFile;  // project to take the parameters and channels from
  std::string geometryFile;
  std::vector<std::string> points;  // node numbers or full labels ("5", "5Z+")
  std::string outputDir = ".";
  std::string recordDir;  // store each point's time data here while measuring
  std::string replayDir;  // compute from time data stored here instead of measuring

  std::optional<int> span;
  std::optional<int> lines;
  std::optional<std::string> estimator;  // "H1", "H2", "Hv"
  int averages = 5;
  std::optional<float> triggerLevel;
  std::optional<float> pretriggerPercent;
  std::optional<int> forceWindow;         // percent of the block
  std::optional<int> responseDecay;       // percent at the end of the block
  std::optional<std::string> excitation;  // host channel name of the hammer
  std::vector<std::string> responses;     // host channel names of the accelerometers

  std::vector<double> resonances;  // Hz; empty = the peaks of the significance
  int fitPoints = 7;
  bool rejectOverload = true;
  bool rejectDoubleHits = true;
  double maxSecondsPerPoint = 600;  // of acquisition time
};

// Raises UsageError with a clear message for anything it cannot take.
BatchOptions ParseArguments(const std::vector<std::string>& arguments);
std::string Usage();

}  // namespace batch
