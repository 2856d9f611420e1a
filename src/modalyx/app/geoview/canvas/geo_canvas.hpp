// The 3-D wire-frame view of the test geometry as a plain class: nodes, trace lines,
// measurement arrows, the orientation triad and the tool bar, painted through graphs::Painter;
// mouse rotation, panning and zoom, the tool-bar buttons and selectors, hover information and
// picking nodes for deletion. A widget (GeoCanvasWidget) only forwards events and shows the
// picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/message_service.hpp"
#include "modalyx/geometry/point_maker.hpp"
#include "modalyx/geometry/projection.hpp"
#include "modalyx/geometry/unv_import.hpp"
#include "modalyx/graphs/painter.hpp"

namespace appgeo {

enum TToolMode : std::uint8_t { kRotateMode = 0, kTranslateMode = 1, kZoomMode = 2 };

// Bits of ShiftState and of the modifier arguments of the mouse and key handlers.
inline constexpr std::uint8_t kShiftHeld = 1;
inline constexpr std::uint8_t kCtrlHeld = 2;

enum class CanvasButton : std::uint8_t { kLeft, kRight, kMiddle };
enum class CanvasKey : std::uint8_t { kOther, kLeft, kRight, kUp, kDown, kShift, kControl };

// What a press in the tool bar hits.
enum class ToolBarHit : std::uint8_t {
  kNone,
  kRotate,
  kTranslate,
  kZoom,
  kEditor,
  kOnlyNodes,
  kLabels,
  kArrows,
  kSpeedPlus,
  kSpeedMinus,
  kScalePlus,
  kScaleMinus
};

// Colours (0x00BBGGRR) and sizes of the drawing, in pixels at 96 dpi.
inline constexpr graphs::Color kBackground = 0x400000;
inline constexpr graphs::Color kTraceColour = 0xF0CAA6;
inline constexpr graphs::Color kNodeColour = 0xC0C0C0;
inline constexpr graphs::Color kTriadLabelColour = 0x00FFFF;
inline constexpr graphs::Color kLabelColour = 0xFFFFFF;
inline constexpr graphs::Color kToolBarColour = 0xD8D8D8;
inline constexpr int kToolBarHeight = 30;
inline constexpr int kNodeRadius = 3;
inline constexpr int kArrowRingRadius = 5;
inline constexpr int kHoverTolerance = 3;
inline constexpr float kLowestSpeedOrScale = 0.1f;
inline constexpr float kLowestDragZoom = 0.1f;

// The drag of the left button: start point and the values at the start, taken at the first
// move of a drag; one flag per kind of drag.
struct TDragState {
  bool armed = false;  // the left button went down below the tool bar
  std::int32_t startX = 0, startY = 0;
  std::int32_t alpha0 = 0, gamma0 = 0;
  std::int32_t offset0X = 0, offset0Y = 0;
  float zoom0 = 0;
  bool rotating = false, translating = false, zooming = false;
  bool resetAtNextMove = false;  // set by keys: the next move takes new start values
};

class TUNVGeoCanvas {
 public:
  explicit TUNVGeoCanvas(common::MessageService& messages) : messages_(messages) {}

  // The whole picture of a width × height control: background, triad and cube, trace lines,
  // nodes, arrows, tool bar. Writes ScreenX, ScreenY of every node. Without a geometry only
  // the tool bar is drawn.
  void Paint(graphs::Painter& painter, int width, int height);
  // The tool bar alone, as the last step of Paint draws it.
  void PaintToolBar(graphs::Painter& painter, int width);

  // Size of the control for the tool-bar hit tests (Paint sets it too).
  void SetClientSize(int width, int height);
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  // Pixel sizes are given at 96 dpi; the widget sets its logical-dpi factor here.
  void SetUiScale(double scale);
  double UiScale() const { return uiScale_; }

  // Offsets 0, automatic zoom, then the zoom that makes the nodes fill width × height.
  void AutoFocus(int width, int height);
  // Angles 45, 0, 45, offsets 0, automatic zoom; the view is centred in the next paint's size.
  void ResetView();

  void MouseDown(CanvasButton button, std::uint8_t shift, int x, int y);
  void MouseMove(std::uint8_t shift, bool leftHeld, int x, int y);
  void MouseUp(CanvasButton button, std::uint8_t shift, int x, int y);
  void DoMouseWheel(int delta);
  void KeyDown(CanvasKey key, std::uint8_t shift);
  // A release that comes from the keyboard's auto-repeat changes nothing.
  void KeyUp(CanvasKey key, std::uint8_t shift, bool autoRepeat);

  ToolBarHit HitToolBar(int x, int y) const;
  // The first node 1 … MaxLabel whose last painted screen point lies within 3 pixels of
  // (x, y): text = label + " (" + X + " ; " + Y + " ; " + Z + ")".
  bool PointsOnMouseOver(int x, int y, std::string& text) const;
  // What the widget shows as hint: HoverText, prefixed in DeleteMode; empty without a node.
  std::string HintText() const;
  const TDragState& Drag() const { return drag_; }
  // The tool mode the tool bar shows sunken (Ctrl held shows zoom, Shift held translate).
  std::uint8_t ShownToolMode() const;

  geometry::TUNVImport* Geometry = nullptr;
  geometry::TUNVPointMaker* Maker = nullptr;
  std::uint8_t ToolMode = kRotateMode;
  std::uint8_t ShiftState = 0;
  geometry::TGeoProjection View;  // angles, offsets, view size, zoom
  bool ShowLabels = false;
  bool ShowTraceNames = false;
  bool ShowArrows = true;
  bool OnlyNodes = false;
  bool HoverHints = false;
  bool DeleteMode = false;
  std::string HoverText;
  float Speed = 1.0f;
  float AnimScale = 1.0f;
  bool ShowEditorButton = true;
  bool ShowSelectors = true;

  // Set by the owner.
  std::function<void(TUNVGeoCanvas&)> OnEditor;
  std::function<void()> OnRepaint;         // the whole picture must be painted again
  std::function<void()> OnRepaintToolBar;  // only the tool bar changed (OnRepaint when unset)
  std::function<void()> OnBeforeEdit;      // before a deletion changes the geometry
  std::function<void()> OnGeometryEdited;  // after a deletion
  std::function<void()> OnAnimScaleChanged;  // the SCALE selector or Up/Down changed AnimScale

 private:
  struct ScreenPointD {  // a screen point before rounding
    double x = 0, y = 0;
  };
  // Screen points of the last paint in a grid of cells, for the hover lookup.
  struct HoverEntry {
    std::int32_t label;
    std::int32_t x, y;
    const geometry::TNode* node;
  };

  int Px(double pixels) const;
  void Repaint();
  void RepaintToolBar();
  ScreenPointD Where(const geometry::TNode& node);
  void BuildHoverGrid();
  void DrawCoordinateSystem(graphs::Painter& p);
  void DrawCoordinateCube(graphs::Painter& p);
  void DrawTraceLines(graphs::Painter& p);
  void DrawNodes(graphs::Painter& p);
  void DrawArrows(graphs::Painter& p);
  void DrawToolButton(graphs::Painter& p, int left, graphs::PictureId picture, bool sunken);
  void DrawSelector(graphs::Painter& p, int left, const char* caption, const std::string& value);
  void ToolBarClick(ToolBarHit hit);
  void MouseStartRotate(int x, int y);
  void StartTranslateByMouse(int x, int y);
  void StartZoomByMouse(int x, int y);
  void UpdateHover(int x, int y);
  void DeleteHoveredNode();
  bool NearView(double x, double y, double margin) const;

  common::MessageService& messages_;
  int width_ = 0, height_ = 0;
  double uiScale_ = 1.0;
  TDragState drag_;
  std::vector<graphs::Point> run_;  // the stroke being collected while trace lines are drawn

  const geometry::TUNVImport* gridGeometry_ = nullptr;
  int gridColumns_ = 0, gridRows_ = 0;
  std::vector<std::int32_t> gridStart_;
  std::vector<HoverEntry> gridEntries_;
  std::vector<std::int32_t> gridFill_;
};

}  // namespace appgeo
