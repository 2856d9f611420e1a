/*
 * Builds the title and instruction of each wizard page from the procedure state, with separate
 * single and dual plane sequences. Negative steps are the channel page, step 0 the initial
 * measurement, and after that even steps are measurement pages and odd steps attach or correction
 * pages. The dual sequence has two extra trial steps (3 and 4), which shifts the correction
 * numbering by two. Titles of later measurement pages take the name in column 0 of the table's
 * last row, so the table must match the step before a title is asked for.
 */
#include "page_prompts.hpp"

#include <string>

namespace gyrobal {
namespace {

const std::string kChannelsText = "Select mode and assign channels.";
const std::string kInitialText =
    "Run the machine and record the initial vibration and phase angle.";
const std::string kMeasureText =
    "Run the machine to record the new rotor vibration and phase angle. RPM should be equal to "
    "previous measure.";
const std::string kAttachBalancing = "Firmly attach a balancing";

std::string ClosingSentence(bool dual) {
  return std::string(" weight of the required mass to the calculated position ") +
         (dual ? "on each plane" : "on the rotor") + ". Press \"NEXT\" to remeasure.";
}

// Returns empty while the table holds only its header row or has no columns; the title then reads
// " Measure".
std::string LastRowName(const RunTable& table) {
  return table.Rows() > 1 && table.Columns() > 0 ? table.Text(table.LastRow(), 0) : std::string();
}

int CeilHalf(int n) { return (n + 1) / 2; }

std::string SingleTitle(const ProcedureState& state, const RunTable& table) {
  const int s = state.Step;
  if (s < 0) return "Channels";
  if (s == 0) return "Initial Measure";
  if (s == 1) return state.UseTrialWeight ? "Trial Attach" : "Enter Sys.Char.";
  if (s == 2) return "Trial Measure";
  // Odd steps from 3 on count corrections: step 3 gives CeilHalf(2) = 1, "1. Correction", and step
  // 5 gives "2. Correction".
  if (s % 2 == 1) return std::to_string(CeilHalf(s - 1)) + ". Correction";
  return LastRowName(table) + " Measure";
}

std::string DualTitle(const ProcedureState& state, const RunTable& table) {
  const int s = state.Step;
  if (s < 0) return "Channels";
  if (s == 0) return "Initial Measure";
  if (s == 1) return "Trial1 Attach";
  if (s == 2) return "Trial1 Measure";
  if (s == 3) return "Trial2 Attach";
  if (s == 4) return "Trial2 Measure";
  // Dual plane corrections start at step 5: CeilHalf(2) gives "1. Correction", and step 7 gives
  // "2. Correction".
  if (s % 2 == 1) return std::to_string(CeilHalf(s - 3)) + ". Correction";
  return LastRowName(table) + " Measure";
}

std::string SingleInstruction(const ProcedureState& state) {
  const int s = state.Step;
  if (s < 0) return kChannelsText;
  if (s == 0) return kInitialText;
  if (s == 1) {
    return state.UseTrialWeight
               ? "Stop the machine and firmly attach a small Trial Weight to the rotor or choose "
                 "system characteristics option."
               : "Enter system characteristics from previous measure.";
  }
  if (s % 2 == 0) return kMeasureText;
  std::string text;
  // Only the first correction page after a trial run says what to do with the trial weight.
  if (s == 3 && state.UseTrialWeight) {
    text = state.LeaveTrialWeight ? "Leave the trial weight on. " : "Remove the trial weight. ";
  }
  return text + kAttachBalancing + ClosingSentence(false);
}

std::string DualInstruction(const ProcedureState& state) {
  const int s = state.Step;
  if (s < 0) return kChannelsText;
  if (s == 0) return kInitialText;
  if (s == 1) {
    return "Stop the machine and firmly attach a small Trial Weight on the FIRST PLANE of the "
           "rotor or enter influence vectors from the previous measure.";
  }
  if (s == 3) {
    return "Remove trial weight from first plane and firmly attach a small Trial Weight on the "
           "SECOND PLANE of the rotor ";
  }
  if (s % 2 == 0) return kMeasureText;
  std::string text;
  // The dual text for the first correction likewise mentions the trial weight only when one is
  // used.
  if (s == 5 && state.UseTrialWeight) text = "Remove trial weight from second plane.";
  return text + kAttachBalancing + ClosingSentence(true);
}

}  // namespace

std::string PageTitle(const ProcedureState& state, const RunTable& table) {
  return state.DualPlane ? DualTitle(state, table) : SingleTitle(state, table);
}

std::string PageInstruction(const ProcedureState& state) {
  return state.DualPlane ? DualInstruction(state) : SingleInstruction(state);
}

}  // namespace gyrobal
