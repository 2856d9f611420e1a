#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "angle_rules.hpp"
#include "channel_source.hpp"
#include "number_text.hpp"
#include "procedure_state.hpp"
#include "run_table.hpp"
#include "stored_procedure.hpp"

namespace gyrobal {

// Entry fields of the attach pages, numbered as the visual control numbers its focus.
enum class EntryField {
  kTrialMass1 = 1,
  kTrialMass2 = 2,
  kSystemCharacteristic = 4,
  kSystemAngle = 5,
  kMagnitudeKaa = 6,
  kMagnitudeKab = 7,
  kMagnitudeKba = 8,
  kMagnitudeKbb = 9,
  kAngleKaa = 10,
  kAngleKab = 11,
  kAngleKba = 12,
  kAngleKbb = 13,
};

struct PageButton {
  bool shown = false;
  bool enabled = false;
};

// What a wizard page shows: its title, its instruction and its three buttons.
struct PageDescription {
  std::string title;
  std::string text;
  PageButton measure;
  PageButton back;
  PageButton next;
};

// The balancing procedure of one control instance: the wizard steps, the measurement by vector
// averaging, the run table, and the characteristic, influence coefficient and correction
// computation. Not thread-safe: the owner serialises every call.
//
// Operator actions that the current page does not offer (a disabled button) return false and
// change nothing; input that cannot be taken (a text that is no number, a field not on the
// page) throws std::invalid_argument or std::logic_error and changes nothing.
class BalancingProcedure {
 public:
  explicit BalancingProcedure(char decimal_separator = NumberText::LocaleDecimalSeparator());

  // The host channels; may be null (nothing is read, the host counts as not acquiring).
  void SetChannelSource(const ChannelSource* source);
  // Called after every rebuild of the plot vectors, where the control extends its trace.
  void SetUpdateListener(std::function<void()> listener);

  const ProcedureState& State() const { return state_; }
  const RunTable& Table() const { return table_; }
  const NumberText& Numbers() const { return numbers_; }
  int ChannelsNeeded() const { return state_.DualPlane ? kDualChannels : kSingleChannels; }
  bool Acquiring() const;

  // Reads the assigned channels; the control calls it on every paint.
  void ReadChannels();

  // MEASURE on this instance: requests a start, or stops a running measurement.
  bool PressMeasure();
  // What a linked instance's MEASURE causes here: stop when measuring, otherwise request a start.
  void ToggleMeasure();
  bool CanMeasure() const;

  // Recomputes results and plot vectors and folds the current reading into a running average.
  void Update();

  // Wizard steps.
  PageDescription Page() const;
  bool IsMeasurementPage() const;
  bool CanGoNext() const;
  bool CanGoBack() const;
  bool Next();
  bool Back();
  // True when BACK discards the run of this page; the control then asks BackWarning() first.
  bool BackNeedsConfirmation() const;
  std::string BackWarning() const;
  // A step taken over from a linked instance.
  void SetStep(int step);
  // Rebuilds the table for the current step, with the header taken from the current channel
  // units; the control calls it after every click.
  void RefreshTable();

  // Empties the run table and returns to the channel page; known characteristics stay.
  void Reset();
  // Switching the plane mode resets the procedure.
  void SetDualPlane(bool dual);
  void SetUseTrialWeight(bool use);
  void SetLeaveTrialWeight(bool leave);
  void SetDivide(int plane, bool enabled, int count);
  void SetAutoStopSeconds(double seconds);
  // Trial masses taken over from a linked instance or a stored setup.
  void SetTrialMasses(const std::string& mass1, const std::string& mass2);

  // The procedure's part of a stored setup. Restore resets in the stored plane mode, takes the
  // stored values and table, and rebuilds the table for the stored step; invalid data throws
  // std::invalid_argument before anything is changed.
  StoredProcedure Stored() const;
  void Restore(const StoredProcedure& stored);

  // Values typed by hand.
  bool CanTypeRunValues() const;
  std::vector<int> EditableColumns() const;
  void TypeRunValue(int column, const std::string& text);
  bool EntryAvailable(EntryField field) const;
  void TypeEntry(EntryField field, const std::string& text);
  const std::string& EntryText(EntryField field) const;

  // Display helpers.
  bool CellStruck(int row, int column) const;
  bool TrialWeightTooSmall() const;
  // Sensor 0 (A) or 1 (B, dual plane): the current vector, then one vector per run row.
  const std::vector<Complex>& PlotVectors(int sensor) const;
  Complex CurrentVector(int sensor) const;
  int SplitPositionNumber(int plane, int index) const;

 private:
  // procedure_steps.cpp
  void ChangeStep(int to);
  void RebuildTable();
  void WriteFixedTexts();
  void WriteHeader();
  void WriteRowNames();
  void WriteTrialCells();
  int RowCountForStep(int step) const;
  int JumpStep() const { return state_.DualPlane ? 5 : 3; }
  bool RunCellsFilled() const;
  std::string RowName(int row) const;

  // balancing_procedure.cpp
  bool ReadValues();
  void StartRequestedMeasurement();
  void ComputeCharacteristic();
  void ComputeSinglePlaneCharacteristic();
  void ComputeDualPlaneCoefficients();
  void ComputeCorrection();
  void ComputeSinglePlaneCorrection();
  void ComputeDualPlaneCorrection();
  void SplitAndWrite(int plane, int mass_column);
  void RebuildPlotVectors();
  void FoldAverage();
  void WriteRunVector(int row, int column, Complex v);
  void RefreshInfluenceEntries();
  Complex RowVector(int row, int amplitude_column) const;
  bool RunVectorFilled(int row, int amplitude_column) const;
  double ParseTrialMass(const std::string& text) const;
  static void RequireStep(int step);
  void Validate(const StoredProcedure& stored) const;
  std::string& MutableEntry(EntryField field);
  bool IsInfluenceField(EntryField field) const;

  ProcedureState state_;
  RunTable table_;
  NumberText numbers_;
  const ChannelSource* source_ = nullptr;
  std::function<void()> update_listener_;
  std::array<std::vector<Complex>, 2> plot_vectors_;
  std::array<std::string, 14> entries_;
};

}  // namespace gyrobal
