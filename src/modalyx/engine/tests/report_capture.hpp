#pragma once
// Runs a routine that reports its failure and returns the report text ("" when none).

#include <string>

#include "common/error_report.hpp"

namespace engine::testing {

template <class F>
std::string ReportOf(F routine) {
  try {
    routine();
  } catch (const common::ReportedError& e) {
    return e.what();
  }
  return "";
}

}  // namespace engine::testing
