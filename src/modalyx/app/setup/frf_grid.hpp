// The channel grid: excitations across, responses down, their point labels, and an FRF cell
// for every pair. In setup mode (0) the user binds channels through a pick list and types
// point labels; the live mode (1) of the Measure page reuses the same cells.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/channel.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/engine/ch_list_entry.hpp"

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

enum class GridMode { kSetup = 0, kLive = 1 };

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
};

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

  // Counts from the entry lists, selection back to row 2 (column 1 in setup mode, column 0
  // live); the remembered click moves there too and OnCellClicked reports it.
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
  void MouseUp(int col, int row);
  // Hint over a channel-name cell: "Channel range: [min, max]"; empty elsewhere.
  std::string Hint(int col, int row) const;

 private:
  void Changed() const;

  std::shared_ptr<host::IApp> app_;
  FrfGridView* view_ = nullptr;
  int colCount_ = 2;
  int rowCount_ = 2;
  int col_ = 1;
  int row_ = 2;
};

}  // namespace appsetup
