/*
 * Turns the balancing procedure's state into a DisplayList for one frame: drawing items in paint
 * order plus click areas. A throwaway Builder works in logical units that X and Y scale by
 * PaintView::scale and shift to the area's origin. Build always draws the header strip and the
 * instruction band, then either the channel assignment page (Step below 0) or the run table with
 * the plots, the current values, the position sketch and a side panel below it. It finally sorts
 * the click areas into a fixed rank order. The only state that outlives a call is the PlotScale
 * passed in, which sets the plot range from each frame's largest value.
 */
#include "page_builder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "page_prompts.hpp"

namespace gyrobal::vc {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kGrey{128, 128, 128};
constexpr Rgb kButtonFace{212, 208, 200};
constexpr Rgb kHeaderStrip{10, 36, 106};
constexpr Rgb kInactiveCaption{191, 205, 219};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 160, 0};

// Layout in logical units: header strip height, instruction band height, table row height, side
// panel width and current-values column width.
constexpr double kHeader = 20;
constexpr double kBand = 60;
constexpr double kRow = 18;
constexpr double kPanel = 220;
constexpr double kValuesColumn = 130;

// Column edges as fractions of the table width, one more entry than there are columns: six columns
// in single plane and ten in dual plane.
const std::array<double, 7> kSingleBounds{0, 0.12, 0.25, 0.37, 0.5, 0.75, 1};
const std::array<double, 11> kDualBounds{0, 0.12, 0.2, 0.28, 0.36, 0.44, 0.52, 0.64, 0.76, 0.88, 1};

struct Box {
  double x, y, w, h;
};

class Builder {
 public:
  // Holds references only, so the procedure, view and scale must outlive the Builder; lw_ and lh_
  // are the drawing area in logical units.
  Builder(const BalancingProcedure& p, const PaintView& v, PlotScale& scale)
      : p_(p), v_(v), scale_(scale), s_(p.State()), t_(p.Table()) {
    text_ = v.light ? kBlack : kWhite;
    lw_ = v.area.w / v.scale;
    lh_ = v.area.h / v.scale;
  }

  DisplayList Build() {
    Header();
    Band();
    if (s_.Step < 0) {
      ChannelPage();
    } else {
      // The lower part starts 8 units under the table's bottom edge, which Table returns because
      // the row count varies.
      const double below = Table(kHeader + kBand + 8);
      Lower(below + 8);
    }
    OrderHits();
    return std::move(list_);
  }

 private:
  // --- pixels --------------------------------------------------------------------------------
  int X(double d) const { return v_.area.x + static_cast<int>(std::lround(d * v_.scale)); }
  int Y(double d) const { return v_.area.y + static_cast<int>(std::lround(d * v_.scale)); }
  // Width and height come from the difference of the rounded edges, not from the rounded size, so
  // boxes that share a logical edge also share a pixel edge with no gap or overlap.
  PixelRect R(Box b) const {
    const int x = X(b.x), y = Y(b.y);
    return {x, y, X(b.x + b.w) - x, Y(b.y + b.h) - y};
  }
  // An item drawn in a rectangle (the other fields at their defaults).
  DisplayItem& Shape(DisplayItem::Kind kind, PixelRect rect, Rgb c) {
    DisplayItem& item = list_.items.emplace_back();
    item.kind = kind;
    item.rect = rect;
    item.color = c;
    return item;
  }
  void Fill(Box b, Rgb c) { Shape(DisplayItem::Kind::kFill, R(b), c); }
  void Frame(Box b, Rgb c) { Shape(DisplayItem::Kind::kFrame, R(b), c); }
  void Focus(Box b) { Shape(DisplayItem::Kind::kFocusFrame, R(b), kBlack); }
  DisplayItem& Text(Box b, std::string text, Rgb c, int size = 8, int align = kAlignLeft,
                    bool bold = false) {
    DisplayItem& item = Shape(DisplayItem::Kind::kText, R(b), c);
    item.text = std::move(text);
    item.pointSize = size;
    item.bold = bold;
    item.align = align;
    return item;
  }
  void Line(double x1, double y1, double x2, double y2, Rgb c, bool dotted = false, int width = 1) {
    DisplayItem item;
    item.kind = dotted ? DisplayItem::Kind::kDottedLine : DisplayItem::Kind::kLine;
    item.points = {{X(x1), Y(y1)}, {X(x2), Y(y2)}};
    item.color = c;
    item.penWidth = width;
    list_.items.push_back(std::move(item));
  }
  void Circle(double cx, double cy, double r, Rgb c) {
    Shape(DisplayItem::Kind::kCircle, R({cx - r, cy - r, 2 * r, 2 * r}), c);
  }
  void Hit(Box b, HitKind kind, int parameter = 0) {
    list_.hits.push_back({R(b), kind, parameter});
  }
  std::string Fixed(double v, int decimals) const { return p_.Numbers().Fixed(v, decimals); }
  // An empty unit when no channel list is set or the index is past its end, so titles then show
  // "[]".
  std::string Unit(int i) const {
    return v_.channels && i < v_.channels->Count() ? v_.channels->Unit(i) : std::string();
  }

  // --- header and band -----------------------------------------------------------------------
  void Header() {
    Fill({0, 0, lw_, kHeader}, kHeaderStrip);
    std::string title = "   GYROBAL - Version: 1.3";
    if (s_.Step >= 0) {
      title = s_.DualPlane ? "   GYROBAL - Dual plane balancing procedure"
                           : "   GYROBAL - Single plane balancing procedure";
    }
    Text({0, 2, lw_, kHeader - 4}, title, kWhite, 9, kAlignLeft, true);
  }

  void Band() {
    const PageDescription page = p_.Page();
    const double textWidth = std::max(40.0, lw_ - 120);
    Text({8, kHeader + 2, textWidth, 30}, page.title, text_, 18, kAlignLeft, true);
    const std::string instruction = v_.acquiring ? page.text : std::string(kAnalyseModeText);
    Text({8, kHeader + 32, textWidth, 28}, instruction, text_, 10, kAlignLeft | kAlignWrap);
    const double right = lw_ - 8;
    if (page.measure.shown) {
      std::string caption = "MEASURE";
      if (s_.Measuring) {
        // One dot per five counter steps plus one, so stopCounter 12 gives "... STOP ...".
        const std::string dots(static_cast<std::size_t>(v_.stopCounter / 5 + 1), '.');
        caption = dots + " STOP " + dots;
      }
      Button({right - 95, kHeader + 6, 95, 20}, caption, page.measure.enabled, HitKind::kMeasure);
    }
    if (page.back.shown) {
      Button({right - 95, kHeader + 32, 45, 20}, "BACK", page.back.enabled, HitKind::kBack);
    }
    if (page.next.shown) {
      Button({right - 45, kHeader + 32, 45, 20}, "NEXT", page.next.enabled, HitKind::kNext);
    }
  }

  // A disabled button is still drawn, in grey text, but gets no click area.
  void Button(Box b, const std::string& caption, bool enabled, HitKind kind) {
    Fill(b, kButtonFace);
    Frame(b, kGrey);
    Text(b, caption, enabled ? kBlack : kGrey, 8, kAlignCenter, true);
    if (enabled) Hit(b, kind);
  }

  void CheckBox(Box b, const std::string& caption, bool checked, HitKind kind, bool round) {
    const Box mark{b.x, b.y + 2, 13, 13};
    Fill(mark, kWhite);
    Frame(mark, kGrey);
    if (checked) Fill({mark.x + 3, mark.y + 3, 7, 7}, kBlack);
    (void)round;
    Text({b.x + 18, b.y, b.w - 18, b.h}, caption, text_, 9);
    Hit(b, kind);
  }

  // --- channel page --------------------------------------------------------------------------
  void ChannelPage() {
    double y = kHeader + kBand + 10;
    CheckBox({16, y, 220, 18}, "Single plane balancing", !s_.DualPlane, HitKind::kSinglePlane, true);
    CheckBox({16, y + 22, 220, 18}, "Dual plane balancing", s_.DualPlane, HitKind::kDualPlane, true);
    y += 56;
    static const char* kSingle[] = {"Vibration", "Angle", "Speed"};
    static const char* kDual[] = {"Vibration1", "Angle1", "Vibration2", "Angle2", "Speed"};
    // The label arrays have three and five entries; ChannelsNeeded must not exceed the one for the
    // current mode, since the index is not checked against them.
    const int needed = p_.ChannelsNeeded();
    for (int i = 0; i < needed; ++i) {
      Text({16, y, 110, 18}, s_.DualPlane ? kDual[i] : kSingle[i], text_, 9);
      const bool assigned = v_.channels && i < v_.channels->Count();
      if (assigned) {
        Text({130, y, lw_ - 140, 18}, v_.channels->Name(i) + " [" + v_.channels->Unit(i) + "]",
             kGreen, 9);
      } else {
        Text({130, y, lw_ - 140, 18}, "not assigned", kRed, 9);
      }
      y += 20;
    }
  }

  // --- run table -----------------------------------------------------------------------------
  std::vector<double> Bounds() const {
    if (s_.DualPlane) return {kDualBounds.begin(), kDualBounds.end()};
    return {kSingleBounds.begin(), kSingleBounds.end()};
  }
  // Correction columns are drawn half a row lower in data rows, so their text sits between two
  // runs.
  bool CorrectionColumn(int c) const { return s_.DualPlane ? c >= 6 : c >= 4; }

  double Table(double top) {
    const std::vector<double> bounds = Bounds();
    // Takes no more columns than the bounds describe, so a table with extra columns just hides
    // them.
    const int columns = std::min<int>(t_.Columns(), static_cast<int>(bounds.size()) - 1);
    const double width = lw_ - 8;
    auto left = [&](int c) { return 4 + bounds[c] * width; };
    const bool typing = p_.CanTypeRunValues();
    const std::vector<int> editable = typing ? p_.EditableColumns() : std::vector<int>();
    for (int r = 0; r < t_.Rows(); ++r) {
      const double y = top + r * kRow;
      if (r == 0) Fill({4, y, width, kRow}, kInactiveCaption);
      for (int c = 0; c < columns; ++c) {
        const double cy = (r > 0 && CorrectionColumn(c)) ? y + kRow / 2 : y;
        const Box cell{left(c), cy, left(c + 1) - left(c), kRow};
        // Only the last data row is editable, and only in the columns the procedure lists and only
        // while it allows typed run values.
        const bool edit = r == t_.LastRow() && r > 0 &&
                          std::find(editable.begin(), editable.end(), c) != editable.end();
        Rgb color = r == 0 ? kBlack : (c == 0 ? RunColor(r, v_.light) : text_);
        if (edit) {
          Fill({cell.x + 1, cell.y + 1, cell.w - 2, cell.h - 2}, kWhite);
          color = kBlack;
          // Focus code 3 marks the table; focusColumn chooses which editable cell gets the focus
          // frame.
          if (v_.focus == 3 && v_.focusColumn == c) Focus({cell.x + 1, cell.y + 1, cell.w - 2, cell.h - 2});
          Hit(cell, HitKind::kTableCell, c);
        }
        // Ten narrow columns in dual plane take a smaller size.
        DisplayItem& item = Text({cell.x + 3, cell.y, cell.w - 4, cell.h}, t_.Text(r, c), color,
                                 s_.DualPlane ? 7 : 8, kAlignLeft, r == 0);
        item.struck = r > 0 && p_.CellStruck(r, c);
      }
      // A grey rule on top of every data row, drawn after its cells.
      if (r > 0) Line(4, y, 4 + width, y, kGrey);
    }
    // Adds half a row when there are data rows, to make room for the shifted correction cells:
    // three rows from top 88 end at 88 + 54 + 9 = 151.
    const double bottom = top + t_.Rows() * kRow + (t_.Rows() > 1 ? kRow / 2 : 0);
    if (t_.Rows() > 0) Frame({4, top, width, bottom - top}, kGrey);
    return bottom;
  }

  // --- lower part: plot(s), values, sketch, panel ---------------------------------------------
  bool AttachPage() const { return s_.Step == 1 || (s_.DualPlane && s_.Step == 3); }

  // Gives up when under 30 units remain. The side panel takes the right kPanel units, and the
  // plots and the values column share the rest.
  void Lower(double top) {
    const double height = lh_ - top - 4;
    if (height < 30) return;
    const double panelX = lw_ - kPanel;
    if (AttachPage()) {
      Entries({panelX, top, kPanel - 4, height});
    } else {
      ResultPanel({panelX, top, kPanel - 4, height});
    }
    const double plotsWidth = panelX - 8 - kValuesColumn - 8;
    const int plots = s_.DualPlane ? 2 : 1;
    // With lw_ 608 the panel starts at 388, the plots get 388 − 146 = 242 units, and in dual plane
    // each square gets (242 − 8) / 2 = 117, unless the height is smaller; 40 is the floor.
    double side = std::min(height - 18, (plotsWidth - (plots - 1) * 8) / plots);
    side = std::max(side, 40.0);
    const double largest = Largest();
    // The value s returned for this frame's largest component is drawn at the outermost ticks of
    // every plot, so both planes share one range.
    const double s = scale_.Next(largest);
    for (int plane = 0; plane < plots; ++plane) {
      Plot(plane, {4 + plane * (side + 8), top, side, side + 18}, s);
    }
    Values({4 + plots * (side + 8), top, kValuesColumn, height});
  }

  // Uses the larger of the absolute real and imaginary parts, not the length, since each axis is
  // scaled on its own.
  double Largest() const {
    double m = 0;
    for (int sensor = 0; sensor < (s_.DualPlane ? 2 : 1); ++sensor) {
      for (const Complex& v : p_.PlotVectors(sensor)) {
        m = std::max({m, std::abs(v.real()), std::abs(v.imag())});
      }
    }
    return m;
  }

  static std::string Tick(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }

  void Plot(int plane, Box b, double s) {
    const std::string unit = Unit(plane == 0 ? 0 : 2);
    const std::string title = s_.DualPlane
                                  ? "  Plane " + std::to_string(plane + 1) + " vibrations [" + unit + "]"
                                  : "  Visual results (vibrations [" + unit + "])";
    Text({b.x, b.y, b.w + kValuesColumn, 16}, title, text_, 8, kAlignLeft, true);
    const Box sq{b.x, b.y + 18, b.w, b.w};
    Frame(sq, kGrey);
    // half leaves a 12 unit margin, so a value equal to s lands on the outer tick.
    const double cx = sq.x + sq.w / 2, cy = sq.y + sq.h / 2, half = sq.w / 2 - 12;
    Line(sq.x, cy, sq.x + sq.w, cy, text_, true);
    Line(cx, sq.y, cx, sq.y + sq.h, text_, true);
    for (double f : {-1.0, -0.5, 0.5, 1.0}) {
      const double x = cx + f * half, y = cy + f * half;
      Line(x, cy - 3, x, cy + 3, text_);
      Line(cx - 3, y, cx + 3, y, text_);
      Text({x - 20, cy + 4, 40, 12}, Tick(f * s), text_, 7, kAlignCenter);
      Text({cx + 5, y - 6, 40, 12}, Tick(f * s), text_, 7);
    }
    auto at = [&](Complex v) { return std::pair{cx + v.real() / s * half, cy + v.imag() / s * half}; };
    // Trace first, under the vectors.
    if (v_.trace) {
      const std::vector<Complex> points = v_.trace->Points();
      DisplayItem trace;
      trace.kind = DisplayItem::Kind::kPolyline;
      trace.color = kRed;
      trace.penWidth = 2;
      for (std::size_t i = 0; i < points.size(); ++i) {
        // In dual plane the trace points alternate between planes: even indices for plane 1, odd
        // indices for plane 2.
        if (s_.DualPlane && static_cast<int>(i % 2) != plane) continue;
        const auto [x, y] = at(points[i]);
        trace.points.push_back({X(x), Y(y)});
      }
      // A single point would make no line, so the trace is kept only with at least two points.
      if (trace.points.size() >= 2) list_.items.push_back(std::move(trace));
    }
    const std::vector<Complex>& vectors = p_.PlotVectors(plane);
    for (std::size_t i = 0; i < vectors.size(); ++i) {
      // Vector 0 is the current measurement in the text colour; vector i matches table row i, in
      // that run's colour and with the name from that row's first column.
      const Rgb color = i == 0 ? text_ : RunColor(static_cast<int>(i), v_.light);
      const auto [x, y] = at(vectors[i]);
      Line(cx, cy, x, y, color);
      Circle(x, y, 4, color);
      if (v_.showNames) {
        const std::string name = i == 0 ? std::string("Current")
                                         : (static_cast<int>(i) < t_.Rows() ? t_.Text(static_cast<int>(i), 0) : "");
        Text({x + 6, y - 14, 120, 12}, name, color, 7);
      }
    }
    if (p_.TrialWeightTooSmall()) {
      Text({sq.x + 2, sq.y + sq.h - 16, sq.w + kValuesColumn, 14}, kTrialWeightWarning, kRed, 8);
    }
  }

  // CurrentValues holds five entries in dual plane and three in single plane, in the order of the
  // labels.
  void Values(Box b) {
    const auto& c = s_.CurrentValues;
    std::vector<std::string> lines;
    if (s_.DualPlane) {
      lines = {"Vib1: " + Fixed(c[0], 1), "Ang1: " + Fixed(c[1], 1), "Vib2: " + Fixed(c[2], 1),
               "Ang2: " + Fixed(c[3], 1), "RPM: " + Fixed(c[4], 1)};
    } else {
      lines = {"Vib: " + Fixed(c[0], 1), "Angle: " + Fixed(c[1], 1), "RPM: " + Fixed(c[2], 1)};
    }
    double y = b.y + 20;
    for (const std::string& line : lines) {
      Text({b.x, y, b.w, 16}, line, text_, 9);
      y += 16;
    }
    // The sketch gets what remains of the column below the values, capped at 150 units.
    Sketch({b.x, y + 8, b.w, std::min(b.h - (y + 8 - b.y), 150.0)});
  }

  void Sketch(Box b) {
    if (b.h < 60) return;
    // Keeps 40 units for the captions and a 10 unit margin; if the box is under 60 units high or
    // the radius would be under 10, nothing is drawn.
    const double r = std::min(b.w, b.h - 40) / 2 - 10;
    if (r < 10) return;
    const double cx = b.x + b.w / 2, cy = b.y + 14 + r + 6;
    Circle(cx, cy, r, text_);
    Circle(cx, cy, 3, text_);
    auto onRim = [&](double degrees, double radius) {
      const double a = degrees * std::numbers::pi / 180;
      return std::pair{cx + radius * std::cos(a), cy + radius * std::sin(a)};
    };
    Text({b.x, b.y, b.w, 12}, "Trial weight position", text_, 7);
    const auto [tx, ty] = onRim(0, r);
    // The trial weight is always at angle 0, on the right of the rim, in the colour of run 2.
    Fill({tx - 3, ty - 3, 6, 6}, RunColor(2, v_.light));
    if (!s_.CharacteristicsValid) return;
    const int plane = 0;
    // Draws n ticks at multiples of 360/n degrees, for example 8 ticks 45° apart; no ticks are
    // drawn when the count exceeds 360.
    if (s_.DivideEnabled[plane]) {
      const int n = s_.DivideCount[plane];
      for (int k = 0; k < n && n <= 360; ++k) {
        const auto [x1, y1] = onRim(k * 360.0 / n, r - 4);
        const auto [x2, y2] = onRim(k * 360.0 / n, r + 4);
        Line(x1, y1, x2, y2, text_);
      }
    }
    const auto [kx, ky] = onRim(s_.CorrAngle[plane], r);
    Line(cx, cy, kx, ky, kRed);
    Circle(kx, ky, 4, kRed);
    Text({b.x, cy + r + 6, b.w, 12}, "Correction weight position", text_, 7);
    Text({b.x, cy + r + 18, b.w, 12}, Fixed(s_.CorrAngle[plane], 1) + " \u00B0", kRed, 7);
  }

  void ResultPanel(Box b) {
    Frame(b, kGrey);
    const bool valid = s_.CharacteristicsValid;
    // While the characteristics are invalid every value reads "/" while the labels stay.
    auto value = [&](const std::string& text) { return valid ? text : std::string("/"); };
    double y = b.y + 4;
    auto line = [&](const std::string& text, bool bold = false) {
      Text({b.x + 4, y, b.w - 8, 16}, text, text_, 9, kAlignLeft, bold);
      y += 16;
    };
    const std::string deg = " \u00B0";
    if (!s_.DualPlane) {
      const std::string unit = Unit(0);
      line("  Characteristics", true);
      line("System char.: " + value(Fixed(s_.InfluenceMagnitude[0], 4) + " g/" + unit));
      line("Char. angle: " + value(Fixed(s_.InfluenceAngle[0], 2) + deg));
      y += 6;
      line("  Correction", true);
      Correction(0, line, value);
    } else {
      const std::string unit = Unit(0);
      line("  Influence vectors", true);
      static const char* kNames[] = {"kaa:", "kab:", "kba:", "kbb:"};
      for (int i = 0; i < 4; ++i) {
        line(std::string(kNames[i]) + " " +
             value(Fixed(s_.InfluenceMagnitude[i], 4) + " g/" + unit + "  (" +
                   Fixed(s_.InfluenceAngle[i], 1) + "\u00B0)"));
      }
      y += 6;
      line("  Correction", true);
      for (int plane = 0; plane < 2; ++plane) {
        const std::string name = "Plane " + std::to_string(plane + 1) + ": ";
        if (s_.DivideEnabled[plane]) {
          for (int i = 0; i < 2; ++i) {
            line((i == 0 ? name : std::string("         ")) +
                 value(Fixed(s_.SplitAngle[plane][i], 1) + deg + " (" +
                       std::to_string(p_.SplitPositionNumber(plane, i)) + ") (" +
                       Fixed(s_.SplitMass[plane][i], 1) + " g)"));
          }
        } else {
          line(name + value(Fixed(s_.CorrAngle[plane], 1) + deg + " (" +
                            Fixed(s_.CorrMass[plane], 1) + " g)"));
        }
      }
    }
  }

  // Takes the lambdas by reference so that line keeps moving the shared y of ResultPanel forward.
  template <class LineFn, class ValueFn>
  void Correction(int plane, LineFn& line, ValueFn& value) {
    const std::string deg = " \u00B0";
    // With division on, the correction is shown as two angles with position numbers and two
    // masses, otherwise as one angle and one mass.
    if (s_.DivideEnabled[plane]) {
      for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i + 1);
        line("Angle" + n + ": " + value(Fixed(s_.SplitAngle[plane][i], 1) + deg + " (" +
                                        std::to_string(p_.SplitPositionNumber(plane, i)) + ")"));
        line("Mass" + n + ": " + value(Fixed(s_.SplitMass[plane][i], 1) + " g"));
      }
    } else {
      line("Angle: " + value(Fixed(s_.CorrAngle[plane], 1) + deg));
      line("Mass: " + value(Fixed(s_.CorrMass[plane], 1) + " g"));
    }
  }

  // --- attach page entries -------------------------------------------------------------------
  void Field(Box b, EntryField field) {
    // An unavailable field is greyed and gets neither the focus frame nor a click area.
    const bool active = p_.EntryAvailable(field);
    Fill(b, active ? kWhite : kButtonFace);
    Frame(b, kGrey);
    Text({b.x + 3, b.y, b.w - 4, b.h}, p_.EntryText(field), active ? kBlack : kGrey, 8);
    if (active && v_.focus == static_cast<int>(field)) Focus({b.x + 1, b.y + 1, b.w - 2, b.h - 2});
    if (active) Hit(b, HitKind::kEntryField, static_cast<int>(field));
  }

  void Entries(Box b) {
    Frame(b, kGrey);
    double y = b.y + 4;
    const double x = b.x + 4;
    const std::string unit = Unit(0);
    // The second trial weight page shows only that one field.
    if (s_.Step == 3) {  // dual plane, second trial weight
      Text({x, y, 120, 18}, "Trial weight mass 2:", text_, 9);
      Field({x + 122, y, 60, 18}, EntryField::kTrialMass2);
      Text({x + 186, y, 20, 18}, "g", text_, 9);
      return;
    }
    CheckBox({x, y, b.w - 8, 18}, "Initialize with trial weight", s_.UseTrialWeight,
             HitKind::kUseTrialWeight, true);
    y += 22;
    Text({x + 18, y, 104, 18}, "Trial weight mass:", text_, 9);
    Field({x + 122, y, 60, 18}, EntryField::kTrialMass1);
    Text({x + 186, y, 20, 18}, "g", text_, 9);
    y += 28;
    if (!s_.DualPlane) {
      CheckBox({x, y, b.w - 8, 18}, "Initialize with system characteristics", !s_.UseTrialWeight,
               HitKind::kUseKnownValues, true);
      y += 22;
      Text({x + 18, y, 104, 18}, "System characteristics:", text_, 8);
      Field({x + 122, y, 60, 18}, EntryField::kSystemCharacteristic);
      Text({x + 186, y, 30, 18}, "g/" + unit, text_, 8);
      y += 22;
      Text({x + 18, y, 104, 18}, "System angle:", text_, 8);
      Field({x + 122, y, 60, 18}, EntryField::kSystemAngle);
      Text({x + 186, y, 20, 18}, "\u00B0", text_, 8);
      return;
    }
    CheckBox({x, y, b.w - 8, 18}, "Initialize with influence vectors", !s_.UseTrialWeight,
             HitKind::kUseKnownValues, true);
    y += 22;
    static const char* kNames[] = {"KAA:", "KAB:", "KBA:", "KBB:"};
    for (int i = 0; i < 4; ++i) {
      Text({x + 18, y, 34, 18}, kNames[i], text_, 8);
      // Each influence row has a magnitude field, EntryField 6 + i, and an angle field, EntryField
      // 10 + i.
      Field({x + 52, y, 60, 18}, static_cast<EntryField>(6 + i));
      Text({x + 114, y, 30, 18}, "g/" + unit, text_, 7);
      Field({x + 144, y, 50, 18}, static_cast<EntryField>(10 + i));
      Text({x + 196, y, 12, 18}, "\u00B0", text_, 8);
      y += 22;
    }
  }

  // --- click order ---------------------------------------------------------------------------
  int Rank(const HitArea& h) const {
    // Lower ranks come first. In single plane an entry field with parameter 1 ranks 0 and one with
    // parameter 4 ranks 1, while every other field ranks 2; in dual plane parameters 1 and 2 rank
    // 0 and 1, 3 to 9 rank 2, and 10 and above rank 3.
    const int f = h.parameter;
    if (!s_.DualPlane) {
      switch (h.kind) {
        case HitKind::kEntryField: return f == 1 ? 0 : f == 4 ? 1 : 2;
        case HitKind::kUseTrialWeight: return 3;
        case HitKind::kUseKnownValues: return 4;
        case HitKind::kBack: return 5;
        case HitKind::kNext: return 6;
        case HitKind::kMeasure: return 7;
        case HitKind::kTableCell: return 8;
        default: return 9;
      }
    }
    switch (h.kind) {
      case HitKind::kEntryField: return f <= 2 ? f - 1 : (f <= 9 ? 2 : 3);
      case HitKind::kBack: return 4;
      case HitKind::kNext: return 5;
      case HitKind::kUseTrialWeight: return 6;
      case HitKind::kUseKnownValues: return 7;
      case HitKind::kMeasure: return 8;
      case HitKind::kTableCell: return 9;
      default: return 10;
    }
  }
  void OrderHits() {
    // stable_sort keeps the drawing order among hits of equal rank, so table cells stay left to
    // right.
    std::stable_sort(list_.hits.begin(), list_.hits.end(),
                     [&](const HitArea& a, const HitArea& b) { return Rank(a) < Rank(b); });
  }

  const BalancingProcedure& p_;
  const PaintView& v_;
  PlotScale& scale_;
  const ProcedureState& s_;
  const RunTable& t_;
  Rgb text_;
  double lw_, lh_;
  DisplayList list_;
};

}  // namespace

Rgb RunColor(int row, bool light) {
  static const Rgb kColors[] = {{0, 255, 0},     {0, 255, 255},   {255, 255, 0}, {0, 128, 128},
                                {128, 128, 0},   {0, 128, 0},     {128, 128, 255},
                                {255, 128, 255}, {0, 255, 128},   {128, 255, 255}};
  // Row 0 takes the same colour as row 1, and the ten colours repeat, so row 11 has the colour of
  // row 1.
  Rgb c = kColors[(std::max(row, 1) - 1) % 10];
  if (light) {
    auto reduce = [](std::uint8_t v) {
      // The light background takes 40 % off each component, rounded: 255 becomes 153 and 128
      // becomes 77.
      return static_cast<std::uint8_t>(v - static_cast<int>(std::lround(v * 40.0 / 100)));
    };
    c = {reduce(c.r), reduce(c.g), reduce(c.b)};
  }
  return c;
}

// A new Builder for each call, so nothing but the PlotScale carries over between frames.
DisplayList BuildPage(const BalancingProcedure& procedure, const PaintView& view,
                      PlotScale& scale) {
  return Builder(procedure, view, scale).Build();
}

}  // namespace gyrobal::vc
