// The setup page's behaviour without widgets: the output grid's rows, cells and pick lists,
// the buttons and their visibility, the cycles edit, the remote indicator, the error label, the
// VALUE column's scale and the trigger shortcut. The page keeps no state of its own besides the
// selected row: every edit goes into the engine at once and every paint reads it back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/benchor_engine.hpp"

namespace benchor {

// The grid's columns and their widths in pixels.
enum GridColumn : int { kColumnIndex = 0, kColumnName, kColumnType, kColumnValue, kGridColumns };
inline constexpr int kColumnWidths[kGridColumns] = {30, 230, 120, 280};
inline constexpr const char* kColumnTitles[kGridColumns] = {"INDEX", "CHANNEL NAME",
                                                             "STATISTIC TYPE", "VALUE"};

struct ButtonStates {
  bool add = true;
  bool remove = false;
  bool up = false;
  bool down = false;
};

// What the VALUE cell of one output shows.
struct ValueCell {
  bool bound = false;
  double minimum = -10;
  double maximum = 10;
  std::string minimumText;  // full precision
  std::string maximumText;
  std::string unitText;     // "[unit]"
  std::string valueText;    // 6 significant digits
  // Where the marker stands as a fraction of the scale (0 = left end), or none.
  std::optional<double> marker;
};

class SetupPageLogic {
 public:
  explicit SetupPageLogic(BenchorEngine& engine) : engine_(engine) {}

  // --- Grid ---------------------------------------------------------------------------------
  // max(2, outputs + 1): the header row and one row per output (at least one empty row).
  int RowCount() const;
  // Selected row, 1-based; 0 = none.
  int SelectedRow() const { return selected_; }
  // A mouse release over `row`: data rows become selected; true when the selection changed.
  bool Select(int row);
  bool CanEdit(int row, int column) const;
  // Texts of the name and type cells (the type reads "Actual" for the AK RS-232 rig).
  std::string NameText(int row) const;
  std::string TypeText(int row) const;
  bool HasOutputs() const { return !engine_.Outputs().empty(); }
  // The bound channel's colour (0x00BBGGRR) for the name cell; none when unassigned.
  std::optional<std::int32_t> ChannelColour(int row) const;
  std::vector<std::string> PickList(int column) const;
  // Closing a pick list on `item`: name column 0 = None, k = used channel k − 1; type column
  // k = type k. An item outside the list changes nothing.
  void PickClosed(int row, int column, int item);
  ValueCell Value(int row) const;
  // min(20 + the sum of the column widths, page width).
  static int GridWidth(int pageWidth);

  // --- Buttons ------------------------------------------------------------------------------
  ButtonStates Buttons() const;
  void Add();
  void Delete();
  void Up();
  void Down();

  // --- Header -------------------------------------------------------------------------------
  bool CyclesVisible() const;
  std::string CyclesText() const { return std::to_string(engine_.Cycles()); }
  // Parses the edit; true (N := max(1, value)) when it is an integer, else N stays.
  bool CyclesEdited(const std::string& text);
  bool RemoteOn() const { return engine_.RemoteState() != 0; }
  std::string RemoteText() const { return RemoteOn() ? "REMOTE ON" : "REMOTE OFF"; }
  bool AutoRestartVisible() const { return engine_.AutoRestartTest(); }
  bool AutoRestartEnabled() const { return !RemoteOn(); }
  bool AutoRestart() const { return engine_.AutoRestart(); }
  void SetAutoRestart(bool on) { engine_.SetAutoRestart(on); }
  // "Error: " + the engine's error text, or "".
  std::string ErrorLabel() const;

  // Shift+Ctrl release on the remote indicator: sets the host's trigger up for cycle-driven
  // restarts. False (nothing done) without a cycle-count channel or host; a failing host call
  // ends it with the steps done so far kept (the exception escapes).
  bool TriggerShortcut(bool shift, bool ctrl, bool otherModifiers);

 private:
  const ChannelOut* OutputOfRow(int row) const;
  bool TypeEditable() const;

  BenchorEngine& engine_;
  int selected_ = 0;
};

// General format with `digits` significant digits ("%.*G").
std::string GeneralFormat(double value, int digits);

}  // namespace benchor
