#pragma once

#include <string>

#include "procedure_state.hpp"
#include "run_table.hpp"

namespace gyrobal {

inline constexpr const char* kAnalyseModeText = "Analyse mode.";
inline constexpr const char* kTrialWeightWarning = "Bigger trial weight will give better results!";

// Title of the page of the current step; measurement pages after the trial runs are named after
// the last row of the table.
std::string PageTitle(const ProcedureState& state, const RunTable& table);

// Instruction text of the page of the current step while the host acquires.
std::string PageInstruction(const ProcedureState& state);

}  // namespace gyrobal
