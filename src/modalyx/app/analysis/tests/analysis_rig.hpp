// A project without a host holding results made from a single resonance, with the results
// graph, scripted services and an error handler that records reports.
#pragma once

#include <unistd.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/error_report.hpp"
#include "common/message_service.hpp"
#include "modalyx/app/shell/scripted_services.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/graphs/frf_graph.hpp"
#include "modalyx/project/frf_project.hpp"

namespace appanalysis::testing {

// Receptance of one mode at fn Hz with loss factor 0.02.
inline std::complex<double> Resonance(double f, double fn) {
  const double w = 2 * M_PI * f, wn = 2 * M_PI * fn;
  return 1e4 / std::complex<double>(wn * wn - w * w, 0.02 * wn * wn);
}

inline project::TFRFResult& AddResult(project::TFRFData& data, int excPoint, int respPoint,
                                      int size = 200, float df = 2.0f, double fn = 120) {
  project::TFRFResult& r = data.AddItem();
  r.SetSize(size, true);
  r.FreqStep = df;
  r.Excitation.point = excPoint;
  r.Excitation.direction = 'Z';
  r.Excitation.sign = '+';
  r.Response.point = respPoint;
  r.Response.direction = 'Y';
  r.Response.sign = '-';
  for (int i = 0; i < size; ++i) {
    const std::complex<double> h = Resonance(i * df, fn) * (1.0 + 0.1 * respPoint);
    r.Re[i] = static_cast<float>(h.real());
    r.Im[i] = static_cast<float>(h.imag());
    r.Coherence[i] = 0.98f;
  }
  return r;
}

// One mode with hysteretic damping: receptance 1/(k(1 − (f/fn)² + iη)) sampled on lines
// 0 … size − 1 of df, times `shape` (the mode shape at the response point). Its Nyquist plot
// is a circle of diameter shape/(kη) through the origin, farthest from it at fn.
struct SingleMode {
  double fn = 150.4;
  double eta = 0.03;
  double k = 2e-3;
};

inline project::TFRFResult& AddSingleMode(project::TFRFData& data, int respPoint, double shape,
                                          const SingleMode& mode, int size = 400, float df = 1.0f) {
  project::TFRFResult& r = data.AddItem();
  r.SetSize(size, true);
  r.FreqStep = df;
  r.Excitation.point = 1;
  r.Excitation.direction = 'Z';
  r.Excitation.sign = '+';
  r.Response.point = respPoint;
  r.Response.direction = 'X';
  r.Response.sign = respPoint % 2 ? '-' : '+';
  for (int i = 0; i < size; ++i) {
    const double q = i * df / mode.fn;
    const std::complex<double> h = shape / (mode.k * std::complex<double>(1 - q * q, mode.eta));
    r.Re[i] = static_cast<float>(h.real());
    r.Im[i] = static_cast<float>(h.imag());
    r.Coherence[i] = 0.99f;
  }
  return r;
}

class ErrorRecorder {
 public:
  ErrorRecorder() {
    common::SetApplicationExceptionHandler(
        [this](const std::exception& e) { reports.emplace_back(e.what()); });
  }
  ~ErrorRecorder() { common::SetApplicationExceptionHandler(nullptr); }
  std::vector<std::string> reports;
};

struct AnalysisRig {
  AnalysisRig()
      : folder(std::filesystem::temp_directory_path() /
               ("app_analysis_" + std::to_string(::getpid()) + "_" + std::to_string(++serial))) {
    std::filesystem::create_directories(folder);
    project = std::make_unique<project::TFRFProject>(nullptr, calc, folder);
  }
  ~AnalysisRig() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void AddResults(int count, int size = 200, float df = 2.0f) {
    for (int i = 0; i < count; ++i) AddResult(project->Results, 1, i + 2, size, df);
    project->AddMIFData();
  }

  static inline int serial = 0;
  std::filesystem::path folder;
  engine::TAveFRFCalc calc;
  std::unique_ptr<project::TFRFProject> project;
  graphs::TFRFGraph graph;
  appshell::ScriptedFileDialogs dialogs;
  common::ScriptedMessageService messages;
  appshell::ScriptedPrinter printer;
};

}  // namespace appanalysis::testing
