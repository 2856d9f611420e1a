// The setup page without widgets: the two rate combos, the chain tabs, what HideFrame takes,
// and the drawn grid of the selected chain's channels (column widths, cell texts, preview bars
// and what a click does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "module_control.hpp"
#include "page_dialogs.hpp"

namespace zentap::pages {

enum GridColumn : int {
  kDeviceColumn = 0,
  kOnOffColumn,
  kColorColumn,
  kNameColumn,
  kRawColumn,
  kPhysicalColumn,
  kSetupColumn,
  kGridColumns
};
inline constexpr const char* kColumnTitles[kGridColumns] = {
    "DEVICE", "ON/OFF", "COLOR", "NAME", "RAW VALUES", "PHYSICAL VALUES", "SETUP"};
inline constexpr int kColumnWeights[kGridColumns] = {2, 2, 1, 4, 5, 5, 2};
inline constexpr int kHeaderHeight = 20;
inline constexpr int kRowHeight = 30;
inline constexpr int kRateDropDownRows = 20;

// trunc(weight × (grid width − 20) / 21), never below 0.
int ColumnWidth(int column, int gridWidth);
// Left edge of a column (the sum of the widths before it).
int ColumnLeft(int column, int gridWidth);
// The column under x, or -1 right of the last one.
int ColumnAt(int x, int gridWidth);
// Row under y (0 = header), counted from the top of the first row shown.
int RowAt(int y);

// The preview bar of a value cell, in the cell's coordinates.
struct Bar {
  int left = 0;
  int right = 0;  // exclusive
  int top = 0;
  int bottom = 0;  // exclusive
  bool red = false;
};
// lo, hi: the preview extremes; the range [minimum, maximum] of the column. Red and full
// width when lo or hi lies outside the range or the range is empty.
Bar PreviewBar(int cellWidth, int cellHeight, double lo, double hi, double minimum, double maximum);

// Texts of a value cell.
struct ValueTexts {
  std::string mean;     // (lo + hi) / 2 rounded to 0.01, a blank, the unit
  std::string minimum;  // range minimum
  std::string maximum;  // range maximum
};
ValueTexts PreviewTexts(double lo, double hi, double minimum, double maximum,
                        const std::string& unit);

// What a value cell of a channel shows while the modules run.
struct ValueCell {
  double lo = 0, hi = 0, minimum = 0, maximum = 0;
  std::string unit;
};
ValueCell RawCell(const TES4xxChannel& channel);
ValueCell PhysicalCell(const TES4xxChannel& channel);

// DEVICE cell: the module name on its first channel's row, "SN:" + serial on the second's,
// nothing on the others.
std::string DeviceCellText(const TES4xxChannel& channel);
// Whether the channel is its module's last (the row gets the separating line).
bool LastOfModule(const TES4xxChannel& channel);
inline const char* OnOffText(bool used) { return used ? "Used" : "Unused"; }

class SetupPageLogic {
 public:
  SetupPageLogic(ModuleControl& control, PageDialogs& dialogs)
      : control_(control), dialogs_(dialogs) {}

  // --- Rates ----------------------------------------------------------------------------
  std::vector<std::string> FastRateTexts() const;
  std::vector<std::string> SlowRateTexts() const;
  // The entries of the current periods, -1 when a period is not listed.
  int FastSelection() const;
  int SlowSelection() const;
  // The fast combo is a plain disabled field while the plugin supplies the clock.
  bool FastRateEnabled() const { return !control_.SupplyingClock(); }
  // Selecting in the fast combo: the period, then the low-pass check. An index outside the
  // list changes nothing.
  void FastRateSelected(int index);
  // HideFrame: with hardware present the selected entries become the periods; a combo
  // without a selection keeps its period.
  void TakeSelectedRates(int fastIndex, int slowIndex);

  // --- Chain tabs -----------------------------------------------------------------------
  std::vector<std::string> ChainTabs() const;
  int SelectedChain() const { return chain_; }
  void SelectChain(int index);

  // --- Grid -----------------------------------------------------------------------------
  // The channels of the selected chain, in channel list order.
  std::vector<TES4xxChannel*> GridChannels() const;
  // The header and one row per channel of the selected chain.
  int RowCount() const { return 1 + static_cast<int>(GridChannels().size()); }
  // Channel of a data row (1-based), null for the header or rows past the end.
  TES4xxChannel* ChannelOfRow(int row) const;
  // Whether the value columns show preview bars (the modules run).
  bool ShowsValues() const { return control_.Mode() != RunMode::kStopped; }

  // Clicks; each answers true when the row holds a channel and something may have changed.
  bool ToggleUsed(int row);
  // Ending the name editor: the name goes through the driver; only an accepted one is kept.
  bool NameEdited(int row, const std::string& name);
  bool ColorClicked(int row);
  bool SetupClicked(int row);

  ModuleControl& Control() { return control_; }

 private:
  ModuleControl& control_;
  PageDialogs& dialogs_;
  int chain_ = 0;
};

}  // namespace zentap::pages
