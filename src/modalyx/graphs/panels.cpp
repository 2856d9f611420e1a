/*
 * Implements the graph panels declared in panels.hpp. TAxes passes bounds, measuring, drawing and
 * clicks on to its member panels. Each panel measures itself from the font height through the
 * layout helpers (TickUnit, XMajorTick, YColumn and others) and draws through Painter: in panel
 * colours for kModeScreen, in black for any other mode, and without icons or zoom buttons from
 * kModePrint on. The mouse-up handlers of the axes ask the host for a value with InputValue, store
 * it in a limit, then call DoScaleChange and Invalidate. TimeLabel turns a seconds or day count
 * into the axis label text.
 */
#include "modalyx/graphs/panels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "common/error_report.hpp"
#include "common/number_format.hpp"

namespace graphs {

// Goes through the virtual setters, so a TAxes passes each value on to all of its members.
void TGraphPanel::SetBounds(const Rect& r) {
  SetLeft(r.left);
  SetTop(r.top);
  SetWidth(r.Width());
  SetHeight(r.Height());
}

// Only screen drawing fills the panel; any other mode leaves the background as it is. An empty
// panel is skipped.
void TGraphPanel::FillBackground(Painter& canvas, std::uint8_t mode) const {
  if (mode == kModeScreen && Width > 0 && Height > 0) canvas.FillRect(Bounds(), BackColor);
}

// ---- TAxes ----

void TAxes::SetTop(int v) {
  // Every member gets the container's own value, so all members share the same top, left, width
  // and height.
  Top = v;
  for (TGraphPanel* m : Members) m->SetTop(v);
}
void TAxes::SetLeft(int v) {
  Left = v;
  for (TGraphPanel* m : Members) m->SetLeft(v);
}
void TAxes::SetHeight(int v) {
  Height = v;
  for (TGraphPanel* m : Members) m->SetHeight(v);
}
void TAxes::SetWidth(int v) {
  Width = v;
  for (TGraphPanel* m : Members) m->SetWidth(v);
}

// Measures every member first, then sums their widths and heights. An invisible container keeps 0
// × 0 and does not measure its members.
void TAxes::GetDims(Painter& canvas) {
  Width = 0;
  Height = 0;
  if (!Visible) return;
  for (TGraphPanel* m : Members) {
    m->GetDims(canvas);
    Width += m->Width;
    Height += m->Height;
  }
}

void TAxes::DrawData(Painter& canvas, std::uint8_t mode) {
  if (!Visible) return;
  for (TGraphPanel* m : Members) m->DrawData(canvas, mode);
}

// InBounds excludes the edges, so a click exactly on a border reaches no member. A click inside
// several overlapping members reaches each of them.
void TAxes::MouseUp(MouseButton b, ShiftState s, int x, int y) {
  for (TGraphPanel* m : Members)
    if (m->InBounds(x, y)) m->MouseUp(b, s, x, y);
}

// An exception from a member is reported through HandleException and not passed on. MouseUp has no
// such guard.
void TAxes::MouseDown(MouseButton b, ShiftState s, int x, int y) {
  try {
    for (TGraphPanel* m : Members)
      if (m->InBounds(x, y)) m->MouseDown(b, s, x, y);
  } catch (const std::exception& e) {
    common::HandleException(e, "Axes.MouseDown");
  }
}

// ---- Time labels ----

namespace {
// Zero-padded to at least two digits; 100 or more prints all of its digits.
std::string Pad2(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Rounds to whole milliseconds before splitting, so millis is always 0..999. Example: 25569.5 days
// gives secs = 43200, which is 01.01.1970 12:00:00.000. gmtime_r reads it as UTC, so no time zone
// is applied.
std::tm DaysToTm(double days, int& millis) {
  // Day 0 is 30.12.1899; 25569 days lie between it and 1.1.1970.
  const double secs = std::round((days - 25569.0) * 86400000.0) / 1000.0;
  const auto whole = static_cast<std::time_t>(std::floor(secs));
  millis = static_cast<int>(std::lround((secs - std::floor(secs)) * 1000)) % 1000;
  std::tm t{};
  gmtime_r(&whole, &t);
  return t;
}

std::string ClockText(const std::tm& t) {
  return Pad2(t.tm_hour) + ":" + Pad2(t.tm_min) + ":" + Pad2(t.tm_sec);
}

std::string Millis(int ms) {
  char b[16];
  std::snprintf(b, sizeof b, ".%03d", ms);
  return b;
}
}  // namespace

// Format 0 takes seconds, with the sign written separately and the hours not wrapped or padded.
// Example: -3725.25 gives total 3725 and frac 250, so the text is "-1:02:05.250".
std::string TimeLabel(std::uint8_t format, double value) {
  int ms = 0;
  switch (format) {
    case 0: {
      const double a = std::abs(value);
      const auto total = static_cast<long long>(std::floor(a));
      const int frac = static_cast<int>(std::lround((a - std::floor(a)) * 1000)) % 1000;
      std::string text = value < 0 ? "-" : "";
      text += std::to_string(total / 3600) + ":" + Pad2(static_cast<int>(total / 60 % 60)) + ":" +
              Pad2(static_cast<int>(total % 60)) + Millis(frac);
      return text;
    }
    // dd.mm.yyyy hh:mm:ss without milliseconds; tm_mon counts from 0 and tm_year from 1900.
    case 1: {
      const std::tm t = DaysToTm(value, ms);
      return Pad2(t.tm_mday) + "." + Pad2(t.tm_mon + 1) + "." + std::to_string(t.tm_year + 1900) +
             " " + ClockText(t);
    }
    case 2: {
      const std::tm t = DaysToTm(value, ms);
      return ClockText(t) + Millis(ms);
    }
    // tm_yday counts from 0, so 1 January prints as "001".
    case 3: {
      const std::tm t = DaysToTm(value, ms);
      char b[16];
      std::snprintf(b, sizeof b, "%03d", t.tm_yday + 1);
      return std::string(b) + ":" + ClockText(t) + Millis(ms);
    }
    // Any format other than 0 to 3, including 4, gives only hh:mm:ss.
    default: {
      const std::tm t = DaysToTm(value, ms);
      return ClockText(t);
    }
  }
}

// ---- TXAxis ----

std::string TXAxis::LabelText(double value) const {
  // The time format wins over FixedDecimals, and FixedDecimals wins over the general number
  // format.
  if (TimeAxis) return TimeLabel(TimeFormat, value);
  if (FixedDecimals) return common::FormatFixedLocal(value, Decimals);
  return common::FloatToStrConst(Decimals, value);
}

void TXAxis::GetDims(Painter& canvas) { Height = XAxisHeightFor(canvas.Font().height, Visible); }

// With no divisions nothing is drawn, not even the background. Major ticks hang 2r below the axis
// line at Top, minor ticks r. TickLen keeps the font size for other code to read.
void TXAxis::DrawData(Painter& canvas, std::uint8_t mode) {
  if (!Visible || Divisions == 0) return;
  const int h = canvas.Font().height;
  const int r = TickUnit(h);
  TickLen = std::abs(h);
  FillBackground(canvas, mode);
  canvas.SetPen(mode == kModeScreen ? AxisColor : kBlack);
  canvas.SetTextColor(mode == kModeScreen ? FontColor : kBlack);
  canvas.Line(Left, Top, Left + Width, Top);
  // All nine entries are drawn for every division, so XMinorTicks has to fill each of them.
  int minors[9];
  for (int i = 0; i <= Divisions; ++i) {
    const int x = XMajorTick(Left, Width, Divisions, i);
    canvas.Line(x, Top, x, Top + 2 * r);
    if (i < Divisions) {
      XMinorTicks(Left, Width, Divisions, i, LogScale, minors);
      for (int m : minors) canvas.Line(m, Top, m, Top + r);
    }
    const std::optional<double> v = XLabelValue(Min, Max, Divisions, i, LogScale);
    // A label value that XLabelValue cannot give is shown as "0".
    const std::string text = v ? LabelText(*v) : "0";
    const int tw = canvas.TextWidth(text);
    // The first label starts at its tick, the last one ends at its tick, and the others are
    // centred on theirs, so no label reaches past the ends of the axis.
    const int tx = i == 0 ? x : (i == Divisions ? x - tw : x - tw / 2);
    canvas.TextOut(tx, Top + 2 * r, text);
  }
}

// Only the 40 px at each end of the axis edit a limit: the left end edits Min, the right end edits
// Max. An axis narrower than 80 px edits Min where the two overlap. A cancelled or unreadable
// entry leaves both limits and the callbacks untouched.
void TXAxis::MouseUp(MouseButton, ShiftState, int x, int y) {
  if (!Editable || Owner == nullptr) return;
  double* limit = nullptr;
  if (x < Left + 40)
    limit = &Min;
  else if (x > Left + Width - 40)
    limit = &Max;
  if (limit == nullptr) return;
  const std::optional<std::string> text = Owner->InputValue(x, y, common::FormatGeneral(*limit));
  if (!text) return;
  try {
    *limit = common::StrToFloat(*text);
  } catch (const common::ConversionError&) {
    return;
  }
  // Order matters: scale listeners run before the repaint is requested, and OnAxisChange comes
  // last.
  DoScaleChange();
  Owner->Invalidate();
  if (OnAxisChange) OnAxisChange(*this);
}

// ---- TMultiYAxis ----

TMultiYAxis::TMultiYAxis() {
  // Channels are numbered from 1, so slot 0 of every array is left unused by the channel loops.
  // Only channel 1 gets a 0..10 range and a name.
  MaxVal[1] = 10;
  ChannelColor.fill(0xC0C0C0);
  ChannelDecimals.fill(3);
  ChannelName[1] = "Y axis";
}

// Searches from the highest channel down, so where columns overlap the higher channel wins; 0
// means no column. The columns come from the last DrawChannel, so before the first draw they are
// all [0, 0].
int TMultiYAxis::GetAxisAtPos(int x) const {
  for (int j = std::min<int>(Count, kMaxChannels); j >= 1; --j)
    if (ColumnLeft[j] <= x && x <= ColumnRight[j]) return j;
  return 0;
}

// 3 is the bottom 25 px band, 2 the top 25 px band, 1 a channel column between them, and 0
// anything else. Bottom is tested first, so it wins when the axis is under 50 px high.
int TMultiYAxis::HitTest(int x, int y) const {
  if (y > Top + Height - 25) return 3;
  if (y < Top + 25) return 2;
  return GetAxisAtPos(x) > 0 ? 1 : 0;
}

// One fewer decimal than ChannelDecimals holds is passed to the formatter.
std::string TMultiYAxis::LabelText(int channel, double value) const {
  return common::FloatToStrConst(ChannelDecimals[channel] - 1, value);
}

void TMultiYAxis::GetDims(Painter& canvas) {
  Width = YAxisWidthFor(canvas.Font().height, Count, Visible);
}

// Ticks run leftwards from the right edge: majors are 2r + 1 long and minors r + 1. Only the count
// that YMinorTicks returns is read from minors.
void TMultiYAxis::DrawTicks(Painter& canvas, int r) {
  const int right = Left + Width;
  int minors[9];
  for (int i = 0; i <= Divisions; ++i) {
    const int y = YMajorTick(Top, Height, Divisions, i);
    canvas.Line(right - 2 * r - 1, y, right, y);
    if (i == Divisions) break;
    const int n = YMinorTicks(Top, Height, Divisions, i, LogScale, minors);
    for (int k = 0; k < n; ++k) canvas.Line(right - r - 1, minors[k], right, minors[k]);
  }
}

// Stores the column bounds that GetAxisAtPos and MouseUp rely on later. Labels are vertical, so
// their widths run along the axis. fit says how many of the widest label fit into the height
// (Height 200 with widest 50 gives 4), and YLabelCount turns that into n intervals.
void TMultiYAxis::DrawChannel(Painter& canvas, int j, int c, int r, std::uint8_t mode) {
  const auto [colLeft, colRight] = YColumn(Left, Width, j, c, r);
  ColumnLeft[j] = colLeft;
  ColumnRight[j] = colRight;
  canvas.SetTextColor(mode == kModeScreen ? ChannelColor[j] : kBlack);
  const int th = canvas.TextHeight("0");
  const std::optional<double> top = YLabelValue(MinVal[j], MaxVal[j], 1, 1, LogScale);
  const std::string topText = top ? LabelText(j, *top) : "NA";
  const int widest = std::max(canvas.TextWidth("x.xx   "), canvas.TextWidth(topText + "    "));
  const double fit = static_cast<double>(Height) / std::max(1, widest);
  const int n = YLabelCount(Divisions, fit, Count);
  const int labelX = colRight - th;
  for (int k = 0; k <= n; ++k) {
    const std::optional<double> v = YLabelValue(MinVal[j], MaxVal[j], n, k, LogScale);
    const std::string text = v ? LabelText(j, *v) : "NA";
    const int tw = canvas.TextWidth(text);
    int y;
    // Vertical text reads upwards from y, so the bottom label starts one space above the bottom,
    // the top label (y = Top + tw) ends exactly at Top, and the others are centred on their ticks.
    if (k == 0)
      y = Top + Height - canvas.TextWidth(" ");
    else if (k == n)
      y = Top + tw;
    else
      y = YMajorTick(Top, Height, n, k) + tw / 2;
    canvas.TextOutVertical(labelX, y, text);
  }
  // A channel named "none" gets labels but no caption.
  if (ChannelName[j] == "none") return;
  const std::string caption = ChannelName[j] + " [" + ChannelUnits[j] + "]";
  const int cw = canvas.TextWidth(caption);
  // With at most two channels the columns are twice as wide (see c in DrawData), and the caption
  // moves one text height left of the labels.
  const int captionX = Count <= 2 ? labelX - th - 1 : labelX;
  canvas.TextOutVertical(captionX, Top + (Height + cw) / 2, caption);
}

void TMultiYAxis::DrawData(Painter& canvas, std::uint8_t mode) {
  if (!Visible || Divisions == 0 || Height <= 0) return;
  const int h = canvas.Font().height;
  const int r = TickUnit(h);
  const int s = std::abs(h);
  // Column width per channel: one font size for more than two channels, two font sizes otherwise.
  const int c = Count > 2 ? s : 2 * s;
  FillBackground(canvas, mode);
  const Color axisColor = mode == kModeScreen ? AxisColor : kBlack;
  // A two-pixel bar along the right edge. Its top ends in a point that reaches r pixels to the
  // left.
  const int xb = Left + Width - 2;
  const Point bar[] = {
      {xb, Top + Height}, {xb, Top + r}, {xb - r, Top + r}, {xb + 1, Top}, {xb + 1, Top + Height}};
  canvas.SetPen(axisColor);
  canvas.Polygon(bar, 5, axisColor);
  DrawTicks(canvas, r);
  for (int j = 1; j <= std::min<int>(Count, kMaxChannels); ++j) DrawChannel(canvas, j, c, r, mode);
}

// Acts only in the top or bottom band, and only while the host shows the enter-value cursor.
void TMultiYAxis::MouseUp(MouseButton, ShiftState shift, int x, int y) {
  if (Owner == nullptr) return;
  const int hit = HitTest(x, y);
  if ((hit != 2 && hit != 3) || Owner->CursorId() != kCursorEnterValue) return;
  const int j = GetAxisAtPos(x);
  if (j == 0) return;
  // The top band edits the upper limit, the bottom band the lower one.
  const bool upper = y < Top + 26;
  const double current = upper ? MaxVal[j] : MinVal[j];
  const std::optional<std::string> text = Owner->InputValue(x, y, LabelText(j, current));
  if (!text) return;
  double value;
  try {
    value = common::StrToFloatP(*text);
  } catch (const common::ConversionError&) {
    return;
  }
  // Ctrl writes the value to every channel from 1 to Count, not only the one clicked. No
  // OnAxisChange exists here, only the scale listeners.
  const int first = shift.ctrl ? 1 : j;
  const int last = shift.ctrl ? std::min<int>(Count, kMaxChannels) : j;
  for (int k = first; k <= last; ++k) (upper ? MaxVal : MinVal)[k] = value;
  DoScaleChange();
  Owner->Invalidate();
}

// ---- Title bar and right panel ----

void DrawIcon(Painter& canvas, const TIconImage& icon, int x, int y) {
  if (!icon.Visible) return;
  const int w = canvas.PictureWidth(icon.Picture);
  const int h = canvas.PictureHeight(icon.Picture);
  const Rect frame{x, y, x + w + 3, y + h + 3};
  canvas.FillRect(frame, Rgb(0xD4, 0xD0, 0xC8));
  canvas.DrawPicture(icon.Picture, x + 1 + (icon.Pressed ? 1 : 0), y + 1 + (icon.Pressed ? 1 : 0),
                     PictureMode::kTransparent);
  canvas.Frame3D(frame, icon.Pressed, 2);
}

// The icons are held through unique_ptr, so the returned reference stays valid when more icons are
// added.
TIconImage& TTopPanel::AddIcon(PictureId picture) {
  Icons.push_back(std::make_unique<TIconImage>(picture));
  return *Icons.back();
}

void TTopPanel::GetDims(Painter& canvas) { Height = TitleHeightFor(canvas.Font().height, Visible); }

void TTopPanel::DrawData(Painter& canvas, std::uint8_t mode) {
  if (!Visible) return;
  FillBackground(canvas, mode);
  const int r = TickUnit(canvas.Font().height);
  // An empty title is measured as "0", so TextHeight still holds one line height.
  TextHeight = canvas.TextHeight(Title.empty() ? "0" : Title);
  canvas.SetTextColor(mode == kModeScreen ? FontColor : kBlack);
  const int tw = canvas.TextWidth(Title);
  canvas.TextOut(Left + (Width - tw) / 2, Top + Height - TextHeight - r, Title);
  if (!ShowIcons || mode >= kModePrint) return;
  // Icons line up leftwards from the right edge, 26 px apart: icon 0 starts 27 px left of it, icon
  // 1 53 px left of it.
  for (std::size_t i = 0; i < Icons.size(); ++i)
    DrawIcon(canvas, *Icons[i], Left + Width - 26 * static_cast<int>(i) - 27, Top + 2);
}

// Only x counts: the first icon whose 26 px slot from the right edge lies left of the click gets
// it. Clicks left of the last icon are ignored.
void TTopPanel::MouseUp(MouseButton, ShiftState, int x, int) {
  if (!ShowIcons) return;
  for (int c = 0; c < static_cast<int>(Icons.size()); ++c) {
    if (x > Left + Width - 26 * c - 26) {
      if (OnIconClick) OnIconClick(*this, c);
      return;
    }
  }
}

void TRightPanel::GetDims(Painter& canvas) { Width = RightWidthFor(canvas.Font().height, Visible); }

void TRightPanel::DrawData(Painter& canvas, std::uint8_t mode) {
  if (!Visible) return;
  FillBackground(canvas, mode);
  canvas.SetTextColor(mode == kModeScreen ? FontColor : kBlack);
  const int th = canvas.TextHeight(Caption.empty() ? "0" : Caption);
  // The caption is vertical, so its text height is what gets centred across the panel width.
  const int x = Left + (Width - th) / 2;
  const bool zoom = ShowZoom && mode < kModePrint;
  canvas.TextOutVertical(x, Top + Height - (zoom ? 50 : 25), Caption);
  if (zoom) {
    canvas.DrawPicture(PictureId::kZoomPlus, Left + 2, Top + Height - 48,
                       PictureMode::kTransparent);
    canvas.DrawPicture(PictureId::kZoomMinus, Left + 2, Top + Height - 24,
                       PictureMode::kTransparent);
  }
  if (!ShowIcons || mode >= kModePrint) return;
  for (std::size_t i = 0; i < Icons.size(); ++i)
    DrawIcon(canvas, *Icons[i], Left + 2, Top + 26 * static_cast<int>(i));
}

// The bottom 24 px zoom by 2.0 and the 24 px above them by 0.5. Elsewhere the icon rows, 26 px
// each from Top, flip Pressed before the callback runs.
void TRightPanel::MouseUp(MouseButton button, ShiftState, int, int y) {
  if (ShowZoom && y > Top + Height - 24) {
    if (OnZoom) OnZoom(*this, button, 2.0f);
  } else if (ShowZoom && y > Top + Height - 48) {
    if (OnZoom) OnZoom(*this, button, 0.5f);
  } else if (ShowIcons) {
    const int row = (y - Top) / 26;
    if (row >= 0 && row < static_cast<int>(Icons.size())) {
      Icons[row]->Pressed = !Icons[row]->Pressed;
      if (OnIconClick) OnIconClick(*this);
    }
  }
}

// ---- Grid ----

void TXYTicks::DottedLine(Painter& canvas, Point from, Point to) {
  try {
    DottedSegments(from, to, 1, segments_);
    SegmentEnds(segments_, ends_);
    canvas.Lines(ends_.data(), static_cast<int>(segments_.size()));
  } catch (const std::exception& e) {
    common::HandleException(e, "TechGraph.DottedLine");
  }
}

void TXYTicks::DrawXLines(Painter& canvas, std::uint8_t mode) {
  const bool light = mode != kModeScreen;
  // The logarithmic grid needs both limits positive and Min below Max. Otherwise the linear grid
  // is drawn, or nothing when XDivisions is 0.
  if (XLog && XMin > 0 && XMax > 0 && XMax > XMin) {
    LogGridLines(XMin, XMax, Width, logLines_);
    for (const LogGridLine& l : logLines_) {
      // On screen, decade lines are gray and the lines between them darker; in any other mode all
      // lines are black.
      canvas.SetPen(light ? kBlack : (l.decade ? kGray : Rgb(48, 48, 48)));
      DottedLine(canvas, {Left + l.offset, Top}, {Left + l.offset, Top + Height});
    }
    return;
  }
  if (XDivisions == 0) return;
  canvas.SetPen(light ? kBlack : kGray);
  // Starts at d = 1, so the line at d = 0 is never drawn.
  for (int d = 1; d <= XDivisions; ++d) {
    const int x = LinearGridLine(Left, Width, XDivisions, d);
    DottedLine(canvas, {x, Top}, {x, Top + Height});
  }
}

void TXYTicks::DrawYLines(Painter& canvas, std::uint8_t mode) {
  const bool light = mode != kModeScreen;
  if (YLog && YMin > 0 && YMax > 0 && YMax > YMin) {
    LogGridLines(YMin, YMax, Height, logLines_);
    for (const LogGridLine& l : logLines_) {
      // Unlike the X grid, lines between decades stay mid-gray in the non-screen modes.
      canvas.SetPen(l.decade ? (light ? kBlack : kGray)
                             : (light ? Rgb(100, 100, 100) : Rgb(48, 48, 48)));
      // Offsets count upwards from the bottom edge.
      const int y = Top + Height - l.offset;
      DottedLine(canvas, {Left, y}, {Left + Width, y});
    }
    return;
  }
  if (YDivisions == 0) return;
  canvas.SetPen(light ? kBlack : kGray);
  for (int d = 1; d <= YDivisions; ++d) {
    const int y = LinearGridLine(Top, Height, YDivisions, d);
    DottedLine(canvas, {Left, y}, {Left + Width, y});
  }
}

void TXYTicks::DrawData(Painter& canvas, std::uint8_t mode) {
  if (!Visible || Width <= 0 || Height <= 0) return;
  DrawXLines(canvas, mode);
  DrawYLines(canvas, mode);
}

// ---- Marker lines ----

bool TBLine::GetCriteria(double x) {
  // Keeps the result in Hit for later reads.
  Hit = LineHit(Visible, Position, Tolerance, x);
  return Hit;
}

bool TBLine::SetCriteria(double x) {
  const bool hit = GetCriteria(x);
  // Also sets the host's cursor: HitCursor on a hit, the default cursor otherwise.
  if (Owner != nullptr) Owner->SetCursorId(hit ? HitCursor : kCursorDefault);
  return hit;
}

}  // namespace graphs
