// The panels a graph is assembled from: axes, the title bar, the right-hand caption bar, the
// grid and the draggable marker lines. Each panel draws itself through a Painter and answers
// mouse clicks; what it needs of the graph around it goes through GraphHost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modalyx/graphs/graph_math.hpp"
#include "modalyx/graphs/painter.hpp"

namespace graphs {

constexpr Color Rgb(int r, int g, int b) {
  return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}
inline constexpr Color kBlack = 0x000000;
inline constexpr Color kWhite = 0xFFFFFF;
inline constexpr Color kBlue = 0xFF0000;
inline constexpr Color kSilver = 0xC0C0C0;
inline constexpr Color kGray = 0x808080;
inline constexpr Color kYellow = 0x00FFFF;
inline constexpr Color kLime = 0x00FF00;
inline constexpr Color kRed = 0x0000FF;

// Mouse cursor ids: the three drawn cursors and the two resize cursors.
inline constexpr int kCursorDefault = 0;
inline constexpr int kCursorEnterValue = 1;  // "ENTERV"
inline constexpr int kCursorAutoScale = 4;   // "ASY"
inline constexpr int kCursorZoom = 7;        // "ZOOM"
inline constexpr int kCursorSizeNS = -7;
inline constexpr int kCursorSizeWE = -9;

// Drawing modes: 0 screen colours; non-zero black lines and texts for a light background;
// from 100 no icons and zoom buttons; 101 also no focus frame.
inline constexpr std::uint8_t kModeScreen = 0;
inline constexpr std::uint8_t kModePrint = 100;
inline constexpr std::uint8_t kModeNoFrame = 101;

enum class MouseButton : std::uint8_t { kLeft, kRight, kMiddle };
struct ShiftState {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool left = false;  // left button held (mouse moves)
  bool right = false;
};

// What panels and graphs ask of the window they live in.
class GraphHost {
 public:
  virtual ~GraphHost() = default;
  virtual void Invalidate() = 0;
  virtual void SetCursorId(int id) = 0;
  virtual int CursorId() const = 0;
  // Asks for a value with the small input window at control point (x, y); nullopt when
  // the user cancels.
  virtual std::optional<std::string> InputValue(int x, int y, const std::string& text) = 0;
};

class TGraphPanel {
 public:
  virtual ~TGraphPanel() = default;

  std::int32_t Top = 0, Left = 0, Width = 0, Height = 0;
  Color BackColor = kBlue;
  Color FontColor = kSilver;
  bool Visible = true;
  GraphHost* Owner = nullptr;

  virtual void DrawData(Painter& /*canvas*/, std::uint8_t /*mode*/) {}
  virtual void GetDims(Painter& /*canvas*/) {}
  virtual void MouseUp(MouseButton, ShiftState, int /*x*/, int /*y*/) {}
  virtual void MouseDown(MouseButton, ShiftState, int /*x*/, int /*y*/) {}
  virtual void SetTop(int v) { Top = v; }
  virtual void SetLeft(int v) { Left = v; }
  virtual void SetWidth(int v) { Width = v; }
  virtual void SetHeight(int v) { Height = v; }

  bool InBounds(int x, int y) const {
    return Left < x && x < Left + Width && Top < y && y < Top + Height;
  }
  Rect Bounds() const { return {Left, Top, Left + Width, Top + Height}; }
  void SetBounds(const Rect& r);

 protected:
  void FillBackground(Painter& canvas, std::uint8_t mode) const;
};

class TAxis : public TGraphPanel {
 public:
  std::function<void(TAxis&)> OnScaleChange;
  void DoScaleChange() {
    if (OnScaleChange) OnScaleChange(*this);
  }
};

// A container of axis panels; the graph owns the members.
class TAxes : public TGraphPanel {
 public:
  std::vector<TGraphPanel*> Members;

  void SetTop(int v) override;
  void SetLeft(int v) override;
  void SetHeight(int v) override;
  void SetWidth(int v) override;
  void GetDims(Painter& canvas) override;
  void DrawData(Painter& canvas, std::uint8_t mode) override;
  void MouseUp(MouseButton b, ShiftState s, int x, int y) override;
  void MouseDown(MouseButton b, ShiftState s, int x, int y) override;
};

class TXAxis : public TAxis {
 public:
  TXAxis() { BackColor = kBlue; }

  std::int32_t TickLen = 0;
  double Min = 0, Max = 1000;
  std::uint16_t Divisions = 4;
  std::string Name = "X axis";
  std::string Units;
  bool LogScale = false;
  bool TimeAxis = false;
  Color AxisColor = kGray;
  std::int32_t Decimals = 0;
  std::function<void(TXAxis&)> OnAxisChange;
  std::uint8_t TimeFormat = 0;
  bool Editable = false;
  bool FixedDecimals = true;

  std::string Caption() const { return Name + " [" + Units + "]"; }
  std::string LabelText(double value) const;
  void GetDims(Painter& canvas) override;
  void DrawData(Painter& canvas, std::uint8_t mode) override;
  void MouseUp(MouseButton b, ShiftState s, int x, int y) override;
};

class TMultiYAxis : public TAxis {
 public:
  static constexpr int kMaxChannels = 16;
  TMultiYAxis();

  std::uint16_t Count = 1;
  std::uint16_t Divisions = 4;
  std::array<double, kMaxChannels + 1> MinVal{}, MaxVal{};
  std::array<Color, kMaxChannels + 1> ChannelColor{};
  std::array<std::string, kMaxChannels + 1> ChannelName, ChannelUnits;
  std::array<std::int32_t, kMaxChannels + 1> ChannelDecimals{};
  bool LogScale = false;
  Color AxisColor = kGray;
  std::array<std::int32_t, kMaxChannels + 1> ColumnLeft{}, ColumnRight{};

  int GetAxisAtPos(int x) const;
  int HitTest(int x, int y) const;
  std::string LabelText(int channel, double value) const;
  void GetDims(Painter& canvas) override;
  void DrawData(Painter& canvas, std::uint8_t mode) override;
  void MouseUp(MouseButton b, ShiftState s, int x, int y) override;

 private:
  void DrawTicks(Painter& canvas, int r);
  void DrawChannel(Painter& canvas, int j, int c, int r, std::uint8_t mode);
};

class TIconImage {
 public:
  explicit TIconImage(PictureId picture) : Picture(picture) {}
  bool Pressed = false;
  PictureId Picture;
  bool Visible = true;
};

// Draws an icon framed: a rectangle of the picture size + 3, the picture at +1 and a 3-D
// frame of width 2, sunken when pressed.
void DrawIcon(Painter& canvas, const TIconImage& icon, int x, int y);

class TTopPanel : public TGraphPanel {
 public:
  std::string Title;
  std::int32_t TextHeight = 0;
  std::vector<std::unique_ptr<TIconImage>> Icons;
  bool ShowIcons = false;
  std::function<void(TTopPanel&, int)> OnIconClick;

  TIconImage& AddIcon(PictureId picture);
  void GetDims(Painter& canvas) override;
  void DrawData(Painter& canvas, std::uint8_t mode) override;
  void MouseUp(MouseButton b, ShiftState s, int x, int y) override;
};

class TRightPanel : public TGraphPanel {
 public:
  std::string Caption;
  std::vector<std::unique_ptr<TIconImage>> Icons;
  bool ShowZoom = true;
  bool ShowIcons = false;
  std::function<void(TRightPanel&, MouseButton, float)> OnZoom;
  std::function<void(TRightPanel&)> OnIconClick;

  void GetDims(Painter& canvas) override;
  void DrawData(Painter& canvas, std::uint8_t mode) override;
  void MouseUp(MouseButton b, ShiftState s, int x, int y) override;
};

class TTicks : public TGraphPanel {
 public:
  std::uint16_t XDivisions = 3, YDivisions = 3;
  double XMax = 0, XMin = 0, YMax = 0, YMin = 0;
  bool XLog = false, YLog = false;
  std::int32_t Depth = 0;
};

class TXYTicks : public TTicks {
 public:
  void DrawData(Painter& canvas, std::uint8_t mode) override;
  void DottedLine(Painter& canvas, Point from, Point to);

 private:
  void DrawXLines(Painter& canvas, std::uint8_t mode);
  void DrawYLines(Painter& canvas, std::uint8_t mode);
  std::vector<Segment> segments_;
  std::vector<Point> ends_;
  std::vector<LogGridLine> logLines_;
};

// A draggable marker line; Position is a plot fraction.
class TBLine {
 public:
  virtual ~TBLine() = default;
  bool Hit = false;
  float Position = 0;
  int HitCursor = kCursorDefault;
  float Tolerance = 2.0f;
  bool Visible = true;
  GraphHost* Owner = nullptr;

  virtual bool GetCriteria(double x);
  virtual bool SetCriteria(double x);
  virtual bool Vertical() const = 0;
};

class TBHorLine : public TBLine {
 public:
  TBHorLine() { HitCursor = kCursorSizeNS; }
  bool Vertical() const override { return false; }
};

class TBVerLine : public TBLine {
 public:
  TBVerLine() { HitCursor = kCursorSizeWE; }
  bool Vertical() const override { return true; }
};

// Text of a time label by format 0..4 (0 relative seconds, 1 date and time, 2 time,
// 3 telemetry time, 4 hh:nn:ss); the absolute formats take days since 30.12.1899.
std::string TimeLabel(std::uint8_t format, double value);

}  // namespace graphs
