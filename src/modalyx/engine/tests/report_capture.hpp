#pragma once
// Runs a routine that reports its failure through the application handler and returns the
// report text ("" when nothing was reported).

#include <string>

#include "common/error_report.hpp"

namespace engine::testing {

template <class F>
std::string ReportOf(F routine) {
  std::string report;
  common::SetApplicationExceptionHandler([&](const std::exception& e) { report = e.what(); });
  try {
    routine();
  } catch (...) {
    common::ClearApplicationExceptionHandler();
    throw;
  }
  common::ClearApplicationExceptionHandler();
  return report;
}

}  // namespace engine::testing
