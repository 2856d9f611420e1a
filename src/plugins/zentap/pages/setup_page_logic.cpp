/*
 * Holds the setup grid's geometry, the preview bar arithmetic and the cell texts as free
 * functions, plus SetupPageLogic, which turns grid rows and combo indices into channels and
 * periods through ModuleControl. Rows are numbered from 1 (0 is the header) and are rebuilt from
 * the selected chain on each call, so they follow the current channel list. Rate combos list one
 * entry per period in the control's order, so a combo index is a period index. Name changes go
 * through the control, while used flags and colours are written to the channel directly.
 */
#include "setup_page_logic.hpp"

#include <algorithm>
#include <cmath>

#include "page_texts.hpp"

namespace zentap::pages {

int ColumnWidth(int column, int gridWidth) {
  if (column < 0 || column >= kGridColumns) return 0;
  // A weight of 3 on a 230-pixel grid gives 3 * 210 / 21 = 30 pixels; integer division drops
  // remainders, and a grid narrower than 20 pixels gives zero-width columns.
  const int width = kColumnWeights[column] * (gridWidth - 20) / 21;
  return std::max(width, 0);
}

int ColumnLeft(int column, int gridWidth) {
  int left = 0;
  for (int c = 0; c < column && c < kGridColumns; ++c) left += ColumnWidth(c, gridWidth);
  return left;
}

// Walks the same widths as ColumnLeft; a point past the last column, or any point when all widths
// are zero, gives -1.
int ColumnAt(int x, int gridWidth) {
  if (x < 0) return -1;
  int left = 0;
  for (int c = 0; c < kGridColumns; ++c) {
    left += ColumnWidth(c, gridWidth);
    if (x < left) return c;
  }
  return -1;
}

int RowAt(int y) {
  // Below the header, rows are equal bands: a y exactly one row height below the header's bottom
  // falls in row 2.
  if (y < kHeaderHeight) return y < 0 ? -1 : 0;
  return 1 + (y - kHeaderHeight) / kRowHeight;
}

Bar PreviewBar(int cellWidth, int cellHeight, double lo, double hi, double minimum,
               double maximum) {
  Bar bar;
  bar.top = 16;
  bar.bottom = cellHeight - 2;
  // Written as a negation so that NaN readings also count as outside.
  const bool outside = !(lo >= minimum && lo <= maximum && hi >= minimum && hi <= maximum);
  const double span = maximum - minimum;
  // Readings out of range or an empty span fill the whole cell in red; a cell too narrow to scale
  // gets a full green bar.
  if (outside || !(span > 0) || cellWidth <= 5) {
    bar.red = outside || !(span > 0);
    bar.left = 1;
    bar.right = std::max(cellWidth - 2, 1);
    return bar;
  }
  // Width 105, range 0 .. 10, readings 2 .. 4: s = 0.1, left = 21, right = 43, so the bar covers
  // cell pixels 21 to 42.
  const double s = span / (cellWidth - 5);
  bar.left = static_cast<int>(std::lround((lo - minimum) / s)) + 1;
  bar.right = static_cast<int>(std::lround((hi - minimum) / s)) + 3;
  return bar;
}

ValueTexts PreviewTexts(double lo, double hi, double minimum, double maximum,
                        const std::string& unit) {
  // The mean is rounded to two decimals before formatting: readings 1.234 and 1.238 give 1.24.
  const double mean = std::round((lo + hi) / 2 * 100) / 100;
  return {GeneralText(mean, 4) + " " + unit, GeneralText(minimum, 4), GeneralText(maximum, 4)};
}

ValueCell RawCell(const TES4xxChannel& c) {
  // Raw cells use the module range and unit; physical cells use the channel's shown limits and
  // unit.
  return {c.previewMinimum, c.previewMaximum, c.RangeMinimum(), c.RangeMaximum(), ModuleUnit(c)};
}

ValueCell PhysicalCell(const TES4xxChannel& c) {
  // k = -2, n = 1 and a preview of 0 .. 3 give 1 and -5, shown as -5 .. 1 after the swap.
  double lo = c.previewMinimum * c.k + c.n;
  double hi = c.previewMaximum * c.k + c.n;
  // A negative scale turns the extremes round.
  if (lo > hi) std::swap(lo, hi);
  return {lo, hi, c.ShownMinimum(), c.ShownMaximum(), c.unit};
}

namespace {
// Matches by pointer; -1 for a channel with no device or one missing from its device's list.
int PlaceInModule(const TES4xxChannel& channel) {
  if (!channel.device) return -1;
  const auto& list = channel.device->channels;
  const auto it = std::find(list.begin(), list.end(), &channel);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}
}  // namespace

std::string DeviceCellText(const TES4xxChannel& channel) {
  // A module's first row shows its name, its second its serial, and later rows stay empty.
  switch (PlaceInModule(channel)) {
    case 0:
      return channel.device->name;
    case 1:
      return "SN:" + std::to_string(channel.device->serial);
    default:
      return {};
  }
}

bool LastOfModule(const TES4xxChannel& channel) {
  return channel.device && !channel.device->channels.empty() &&
         channel.device->channels.back() == &channel;
}

std::vector<std::string> SetupPageLogic::FastRateTexts() const {
  std::vector<std::string> texts;
  // One text per period in list order, so combo indices equal period indices.
  for (std::uint32_t p : control_.FastPeriods()) texts.push_back(RateText(p));
  return texts;
}

std::vector<std::string> SetupPageLogic::SlowRateTexts() const {
  std::vector<std::string> texts;
  for (std::uint32_t p : control_.SlowPeriods()) texts.push_back(RateText(p));
  return texts;
}

namespace {
int IndexOf(const std::vector<std::uint32_t>& list, std::uint32_t value) {
  const auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}
bool InList(int index, const std::vector<std::uint32_t>& list) {
  return index >= 0 && static_cast<std::size_t>(index) < list.size();
}
}  // namespace

int SetupPageLogic::FastSelection() const {
  // -1 when the current period is not one of the listed ones.
  return IndexOf(control_.FastPeriods(), control_.FastPeriod());
}

int SetupPageLogic::SlowSelection() const {
  return IndexOf(control_.SlowPeriods(), control_.SlowPeriod());
}

void SetupPageLogic::FastRateSelected(int index) {
  if (!InList(index, control_.FastPeriods())) return;
  control_.SetFastPeriod(control_.FastPeriods()[static_cast<std::size_t>(index)]);
  // The low-pass check runs only after the new period has been stored.
  control_.CheckLowPass();
}

void SetupPageLogic::TakeSelectedRates(int fastIndex, int slowIndex) {
  // With no devices found nothing is stored and the periods stay as they are.
  if (control_.Devices().empty()) return;
  if (InList(fastIndex, control_.FastPeriods())) {
    control_.SetFastPeriod(control_.FastPeriods()[static_cast<std::size_t>(fastIndex)]);
  }
  if (InList(slowIndex, control_.SlowPeriods())) {
    control_.SetSlowPeriod(control_.SlowPeriods()[static_cast<std::size_t>(slowIndex)]);
  }
}

std::vector<std::string> SetupPageLogic::ChainTabs() const {
  std::vector<std::string> tabs;
  for (const auto& chain : control_.Chains()) tabs.push_back(ChainTabText(*chain));
  return tabs;
}

void SetupPageLogic::SelectChain(int index) {
  // With 3 chains, 5 becomes 2 and -1 becomes 0; with none it becomes 0, which GridChannels then
  // treats as out of range.
  chain_ = std::clamp(index, 0, std::max(static_cast<int>(control_.Chains().size()) - 1, 0));
}

std::vector<TES4xxChannel*> SetupPageLogic::GridChannels() const {
  std::vector<TES4xxChannel*> channels;
  const auto& chains = control_.Chains();
  if (chain_ < 0 || static_cast<std::size_t>(chain_) >= chains.size()) return channels;
  const TES4xxChain* chain = chains[static_cast<std::size_t>(chain_)].get();
  for (const auto& c : control_.Channels()) {
    // Keeps the control's channel order and matches the chain by pointer; channels without a
    // device are left out.
    if (c->device && c->device->chain == chain) channels.push_back(c.get());
  }
  return channels;
}

TES4xxChannel* SetupPageLogic::ChannelOfRow(int row) const {
  if (row < 1) return nullptr;
  // The list is rebuilt on every call, so row 1 is always the first channel of the chain selected
  // now.
  const auto channels = GridChannels();
  if (static_cast<std::size_t>(row) > channels.size()) return nullptr;
  return channels[static_cast<std::size_t>(row - 1)];
}

bool SetupPageLogic::ToggleUsed(int row) {
  TES4xxChannel* c = ChannelOfRow(row);
  if (!c) return false;
  // Written straight to the channel, with no driver call.
  c->used = !c->used;
  return true;
}

bool SetupPageLogic::NameEdited(int row, const std::string& name) {
  TES4xxChannel* c = ChannelOfRow(row);
  // An unchanged name returns false without asking the control; otherwise the result is whether
  // the driver took the name.
  if (!c || name == c->name) return false;
  return control_.SetChannelName(*c, name);
}

bool SetupPageLogic::ColorClicked(int row) {
  TES4xxChannel* c = ChannelOfRow(row);
  if (!c) return false;
  const auto chosen = dialogs_.ChooseColor(c->color);
  // Cancelled: the colour is left as it was.
  if (!chosen) return false;
  c->color = *chosen;
  return true;
}

bool SetupPageLogic::SetupClicked(int row) {
  TES4xxChannel* c = ChannelOfRow(row);
  if (!c) return false;
  // Returns only once the modal dialog has closed.
  dialogs_.ChannelSetup(*c);
  return true;
}

}  // namespace zentap::pages
