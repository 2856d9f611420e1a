// The channel grid: excitations across, responses down, their point labels, and an FRF cell
// for every pair. In setup mode (0) the user binds channels through a pick list and types
// point labels. In live mode (1), on the Measure page, a click adds an item to or takes it
// from the selection of the chosen display, channel cells carry a level bar of the last
// block, and the corner cell latches an overload until the next reset.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/channel.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/engine/ch_list_entry.hpp"
#include "modalyx/graphs/simple_vc.hpp"
#include "modalyx/project/measurement_setup.hpp"

namespace appsetup {

// Fixed look; sizes in logical pixels at 96 dpi, colours as 0x00BBGGRR.
inline constexpr int kGridRowHeight = 20;
inline constexpr int kGridColumnWidth = 70;
inline constexpr const char* kGridFontName = "Arial";
inline constexpr int kGridFontSize = 9;
inline constexpr std::int32_t kGridBackground = 0xCBBDB9;
inline constexpr std::int32_t kColorBlack = 0x000000;
inline constexpr std::int32_t kColorWhite = 0xFFFFFF;
inline constexpr std::int32_t kColorYellow = 0x00FFFF;
inline constexpr std::int32_t kColorRed = 0x0000FF;
inline constexpr std::int32_t kColorLime = 0x00FF00;
// Live mode: the fill of a cell whose item the chosen display shows.
inline constexpr std::int32_t kColorSunkenCell = 0xA0A0A0;

enum class GridMode { kSetup = 0, kLive = 1 };

// What the display edited by the live grid shows, and so which cells a click toggles: the
// excitation scope and both spectra show excitation entries, the response scope response
// entries, the FRF display the FRF of each pair.
enum class DisplayItems { kExcitations, kResponses, kFrfs };

// Live mode: item cells look like buttons, pressed while the display shows their item.
enum class CellRelief { kFlat, kRaised, kSunken };

enum class CellKind {
  kChannelCaption,     // column 0, row 0
  kExcitationCaption,  // column 1, row 0
  kResponseCaption,    // column 0, row 1
  kPointCaption,       // column 1, row 1
  kExcitationName,
  kResponseName,
  kExcitationPoint,
  kResponsePoint,
  kFrf,
  kOutside,  // beyond the entry lists (the lists changed since UpdateGrid)
};

enum class CellEditor { kNone, kPickList, kText };

struct GridCell {
  CellKind kind = CellKind::kOutside;
  std::string text;       // FRF cells: "H"
  std::string subscript;  // FRF cells: response label + "/" + excitation label
  std::int32_t textColor = kColorBlack;
  std::int32_t background = kGridBackground;
  bool bold = false;
  CellEditor editor = CellEditor::kNone;
  CellRelief relief = CellRelief::kFlat;
  bool levelBar = false;  // live channel cells: LevelAt has the bar
};

// The level of a channel cell's last block (live mode), kept between repaints.
struct ChannelLevel {
  project::LevelBar bar;  // bar.computed false: the numbers could not be had; all lime
  bool userRangeSet = false;
};

// A horizontal run of a level bar in pixels from the cell's left edge, [left, right).
struct BarRun {
  int left = 0;
  int right = 0;
  std::int32_t color = kColorBlack;
};

// How a level bar is painted across a cell `width` pixels wide: the runs in painting order
// (yellow ground, lime up to the user level or across the cell without a user range, red up
// to the level, the black tick of the held level), and the frame of the cell — red on
// overload, yellow when the user range was exceeded. A bar whose numbers could not be had is
// one lime run and no frame.
struct LevelBarPaint {
  std::array<BarRun, 4> runs{};
  int runCount = 0;
  bool framed = false;
  std::int32_t frameColor = kColorBlack;
};
LevelBarPaint PaintLevelBar(const ChannelLevel& level, int width, int tickWidth);

class FrfGridView {
 public:
  virtual ~FrfGridView() = default;
  // Counts, cells or the selection changed: read them again and repaint.
  virtual void GridChanged() = 0;
};

class TFRFGrid {
 public:
  // `app` supplies the host's channel list for the pick list.
  TFRFGrid(engine::TAveFRFCalc& calc, std::shared_ptr<host::IApp> app,
           GridMode mode = GridMode::kSetup);

  engine::TAveFRFCalc& Calc;
  const GridMode Mode;
  // The channels behind the names of the last pick list, in the same order.
  std::vector<std::shared_ptr<host::IChannel>> PickChannels;
  std::function<void()> OnTextChanged;     // a point label was typed
  std::function<void()> OnDisplayChanged;  // live mode: the display's selection changed
  std::function<void()> OnCellClicked;
  int ClickedRow = -1;
  int ClickedCol = -1;
  bool ChannelCellClicked = false;
  bool OverloadLatch = false;

  void SetView(FrfGridView* view) { view_ = view; }

  // Live mode: the selection the grid edits (null: none) and the kind of items it holds.
  // The display must outlive the grid or be replaced first.
  void SetDisplay(graphs::TSimpleVC* display, DisplayItems shows);
  graphs::TSimpleVC* Display() const { return display_; }
  DisplayItems DisplayShows() const { return shows_; }
  // The index of the cell's item in a display showing `shows` (FRF cell (c, r) of nresp
  // responses: nresp·(c−2) + (r−2)); -1 when the cell holds no item of that kind.
  int DisplayIndexAt(int col, int row, DisplayItems shows) const;
  // True when the display shows the cell's item (live mode).
  bool IsShown(int col, int row) const;

  // Live mode, at every display refresh: the latch takes the calculator's overload, each
  // channel cell the extremes of its channel's last block; then repaint.
  void RefreshLive();
  // Reset of the measurement: the latch and the calculator's overload are cleared.
  void ResetOverload();
  // Sets the latch when the calculator is overloaded.
  void UpdateOverload();
  // Recomputes every channel cell's level bar; the held level stays with the entry's FFT item.
  void UpdateLevels();
  // The level bar of a live channel cell as last computed; null for any other cell.
  const ChannelLevel* LevelAt(int col, int row) const;

  // Counts from the entry lists, selection back to row 2 (column 1 in setup mode, column 0
  // live); the remembered click moves there too and OnCellClicked reports it. Live: the level
  // bars are computed for the new lists.
  void UpdateGrid();
  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  int Col() const { return col_; }
  int Row() const { return row_; }
  // The user moved the selection.
  void Select(int col, int row);

  GridCell Cell(int col, int row) const;
  bool IsChannelCell(int col, int row) const;
  // The entry whose name is shown in a channel-name cell; null elsewhere.
  engine::TChListEntry* ChannelEntryAt(int col, int row) const;
  // The entry whose point label is shown in a point cell; null elsewhere.
  engine::TChListEntry* PointEntryAt(int col, int row) const;

  // Pick list of a channel-name cell (setup mode): the names of the host's used channels in
  // its order; the channels are kept in PickChannels. Empty for any other cell.
  std::vector<std::string> GetItems(int col, int row);
  // Binds the entry of the cell to PickChannels[index]; false when nothing was bound.
  bool PickListClick(int col, int row, int index);
  std::string GetEditText(int col, int row) const;
  // A typed point label; false (label unchanged) when the text is no label.
  bool SetEditText(int col, int row, const std::string& text);
  // Live mode first toggles the cell's item in the display when it shows that kind of item
  // and calls OnDisplayChanged when the selection changed; both modes then remember the cell.
  void MouseUp(int col, int row);
  // Hint over a channel-name cell: "Channel range: [min, max]"; empty elsewhere.
  std::string Hint(int col, int row) const;

 private:
  void Changed() const;
  bool ToggleInDisplay(int col, int row);
  void ShowRelief(GridCell& cell, int col, int row) const;
  // Also keeps the held level in the entry's FFT item.
  ChannelLevel MeasureLevel(engine::TChListEntry& entry);

  std::shared_ptr<host::IApp> app_;
  FrfGridView* view_ = nullptr;
  graphs::TSimpleVC* display_ = nullptr;
  DisplayItems shows_ = DisplayItems::kFrfs;
  // Excitations first, then responses, as counted by the last UpdateLevels.
  std::vector<ChannelLevel> levels_;
  int levelExcCount_ = 0;
  int levelRespCount_ = 0;
  int colCount_ = 2;
  int rowCount_ = 2;
  int col_ = 1;
  int row_ = 2;
};

}  // namespace appsetup
