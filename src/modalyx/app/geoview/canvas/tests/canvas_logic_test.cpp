// The canvas without a window: tool-bar hits and their effects, drags, wheel and keys, the
// hover lookup and picking nodes for deletion, and the drawing calls at any zoom.
#include <gtest/gtest.h>

#include <random>

#include "canvas_rig.hpp"
#include "common/message_service.hpp"
#include "modalyx/app/geoview/canvas/geo_canvas.hpp"
#include "modalyx/geometry/point_maker.hpp"
#include "modalyx/geometry/projection.hpp"
#include "modalyx/graphs/recording_painter.hpp"

namespace appgeo {
namespace {

using common::MessageAnswer;
using common::MessageButtons;
using common::MessageKind;
using graphs::CallKind;
using graphs::RecordingPainter;

// Holds the plate, a point maker over it and counters for the two repaint callbacks. Client size
// 600×400 makes the tool-bar bands below come out at the stated x values.
class CanvasTest : public ::testing::Test {
 protected:
  CanvasTest() {
    testing::LoadPlate(plate);
    canvas.Geometry = &plate;
    canvas.Maker = &maker;
    canvas.OnRepaint = [this] { ++repaints; };
    canvas.OnRepaintToolBar = [this] { ++toolBarRepaints; };
    canvas.SetClientSize(600, 400);
  }
  // The recorded calls are thrown away; Paint is called for its side effects. It stores every
  // node's ScreenX and ScreenY and refreshes the hover lookup that hover and delete tests rely on.
  void Paint(int w = 600, int h = 400) {
    RecordingPainter p;
    canvas.Paint(p, w, h);
  }
  // Dereferences without a check, so only for labels the plate is known to have.
  const geometry::TNode& Node(int label) const { return *plate.Node(label); }

  // Declaration order matters: members initialise in this order, and maker needs plate and
  // messages, canvas needs messages.
  common::ScriptedMessageService messages;
  geometry::TUNVImport plate;
  geometry::TUNVPointMaker maker{&plate, messages};
  TUNVGeoCanvas canvas{messages};
  int repaints = 0;
  int toolBarRepaints = 0;
};

// Mode buttons are 30 pixels wide from x 0: rotate 0–29, translate 30–59, zoom 60–89 and editor
// 90–119, the editor only while ShowEditorButton is set. Toggles and selectors count back from the
// right edge. Each selector button is split along a diagonal into "+" and "−", with cases taken on
// both sides of it. y 30 is just below the 30-pixel bar and hits nothing.
TEST_F(CanvasTest, ToolBarHitsByBand) {
  struct Case {
    int x, y;
    bool editor, selectors;
    ToolBarHit hit;
  };
  // Width 600: labels from 571, arrows 511 … 539, speed button 481 … 509 (box from 420),
  // scale button 391 … 419 (box from 330); "+" where (x − button left) + y < 30.
  const Case cases[] = {
      {0, 0, true, true, ToolBarHit::kRotate},
      {29, 29, true, true, ToolBarHit::kRotate},
      {30, 5, true, true, ToolBarHit::kTranslate},
      {59, 5, true, true, ToolBarHit::kTranslate},
      {60, 5, true, true, ToolBarHit::kZoom},
      {89, 29, true, true, ToolBarHit::kZoom},
      {90, 5, true, true, ToolBarHit::kEditor},
      {119, 5, true, true, ToolBarHit::kEditor},
      {90, 5, false, true, ToolBarHit::kNone},
      {120, 5, true, true, ToolBarHit::kNone},
      {599, 5, true, true, ToolBarHit::kOnlyNodes},
      {571, 29, true, true, ToolBarHit::kOnlyNodes},
      {570, 5, true, true, ToolBarHit::kLabels},
      {541, 5, true, true, ToolBarHit::kLabels},
      {540, 5, true, true, ToolBarHit::kNone},
      {539, 5, true, true, ToolBarHit::kArrows},
      {511, 5, true, true, ToolBarHit::kArrows},
      {510, 5, true, true, ToolBarHit::kNone},
      {481, 5, true, true, ToolBarHit::kSpeedPlus},
      {490, 19, true, true, ToolBarHit::kSpeedPlus},
      {490, 20, true, true, ToolBarHit::kSpeedMinus},
      {509, 2, true, true, ToolBarHit::kSpeedMinus},
      {480, 5, true, true, ToolBarHit::kNone},
      {481, 5, true, false, ToolBarHit::kNone},
      {391, 5, true, true, ToolBarHit::kScalePlus},
      {395, 24, true, true, ToolBarHit::kScalePlus},
      {395, 25, true, true, ToolBarHit::kScaleMinus},
      {419, 10, true, true, ToolBarHit::kScaleMinus},
      {420, 5, true, true, ToolBarHit::kNone},
      {390, 5, true, true, ToolBarHit::kNone},
      {10, 30, true, true, ToolBarHit::kNone},
      {599, 30, true, true, ToolBarHit::kNone},
  };
  for (const Case& c : cases) {
    // Both flags are set for every case, so no case inherits the previous one's.
    canvas.ShowEditorButton = c.editor;
    canvas.ShowSelectors = c.selectors;
    EXPECT_EQ(canvas.HitToolBar(c.x, c.y), c.hit) << "x " << c.x << " y " << c.y;
  }
}

TEST_F(CanvasTest, ToolBarClicksChangeModesTogglesAndSelectors) {
  int editorCalls = 0;
  canvas.OnEditor = [&](TUNVGeoCanvas& c) {
    EXPECT_EQ(&c, &canvas);
    ++editorCalls;
  };
  // A left press inside the bar acts at once in MouseDown; x 45 lies in translate's band and x 75
  // in zoom's.
  canvas.MouseDown(CanvasButton::kLeft, 0, 45, 10);
  EXPECT_EQ(canvas.ToolMode, kTranslateMode);
  canvas.MouseDown(CanvasButton::kLeft, 0, 75, 10);
  EXPECT_EQ(canvas.ToolMode, kZoomMode);
  EXPECT_EQ(repaints, 0) << "a mode shows in the tool bar only";
  EXPECT_EQ(toolBarRepaints, 2);
  // x 100 is the editor button; once it is hidden, the same press hits nothing and OnEditor is not
  // called again.
  canvas.MouseDown(CanvasButton::kLeft, 0, 100, 10);
  EXPECT_EQ(editorCalls, 1);
  canvas.ShowEditorButton = false;
  canvas.MouseDown(CanvasButton::kLeft, 0, 100, 10);
  EXPECT_EQ(editorCalls, 1);

  // These presses hit OnlyNodes, Labels and Arrows. Each flips its flag from the defaults false,
  // false and true, and each asks for a full repaint.
  canvas.MouseDown(CanvasButton::kLeft, 0, 590, 10);
  canvas.MouseDown(CanvasButton::kLeft, 0, 560, 10);
  canvas.MouseDown(CanvasButton::kLeft, 0, 530, 10);
  EXPECT_TRUE(canvas.OnlyNodes);
  EXPECT_TRUE(canvas.ShowLabels);
  EXPECT_FALSE(canvas.ShowArrows);
  EXPECT_EQ(repaints, 3) << "toggles change the drawing";
  canvas.MouseDown(CanvasButton::kRight, 0, 590, 10);
  EXPECT_TRUE(canvas.OnlyNodes) << "the right button is the context menu's";

  // SPEED + and SCALE + each add 0.1 to 1.0.
  canvas.MouseDown(CanvasButton::kLeft, 0, 485, 5);
  EXPECT_FLOAT_EQ(canvas.Speed, 1.1f);
  canvas.MouseDown(CanvasButton::kLeft, 0, 395, 5);
  EXPECT_FLOAT_EQ(canvas.AnimScale, 1.1f);
  // Fifteen steps down from 1.1 would reach −0.4; kLowestSpeedOrScale holds both values at 0.1.
  for (int i = 0; i < 15; ++i) {
    canvas.MouseDown(CanvasButton::kLeft, 0, 505, 25);
    canvas.MouseDown(CanvasButton::kLeft, 0, 415, 25);
  }
  EXPECT_FLOAT_EQ(canvas.Speed, 0.1f) << "never below 0.1";
  EXPECT_FLOAT_EQ(canvas.AnimScale, 0.1f);
  canvas.MouseDown(CanvasButton::kLeft, 0, 485, 5);
  // One step up from the floor is compared with a tolerance because the float sum is not exactly
  // 0.2.
  EXPECT_NEAR(canvas.Speed, 0.2f, 1e-6);
  EXPECT_FALSE(canvas.Drag().armed) << "a press in the tool bar starts no drag";
}

// Angles start at Alpha 45 and Gamma 45.
TEST_F(CanvasTest, RotateDragTakesItsStartAtTheFirstMove) {
  canvas.MouseDown(CanvasButton::kLeft, 0, 200, 200);
  canvas.MouseMove(0, true, 260, 150);  // the first move only takes the start values
  EXPECT_EQ(canvas.View.Gamma, 45);
  EXPECT_EQ(canvas.View.Alpha, 45);
  EXPECT_EQ(repaints, 0);
  // The first move took the start at (260, 150). Gamma = 45 + (260 − 270) = 35 turns against the
  // horizontal motion, and Alpha = 45 + (150 − 145) = 50 rises as the mouse goes up.
  canvas.MouseMove(0, true, 270, 145);
  EXPECT_EQ(canvas.View.Gamma, 45 + 260 - 270);
  EXPECT_EQ(canvas.View.Alpha, 45 + 150 - 145);
  EXPECT_EQ(repaints, 1);
  canvas.MouseUp(CanvasButton::kLeft, 0, 270, 145);
  // The left-held flag is passed, yet nothing changes, because MouseUp cleared the armed drag.
  canvas.MouseMove(0, true, 300, 300);
  EXPECT_EQ(canvas.View.Gamma, 35) << "mouse up ended the drag";

  // In DeleteMode a press below the bar that finds no node is followed by a start-taking move and
  // a real move, and the angles still stay put.
  canvas.DeleteMode = true;
  canvas.MouseDown(CanvasButton::kLeft, 0, 590, 390);
  canvas.MouseMove(0, true, 580, 380);
  canvas.MouseMove(0, true, 500, 300);
  EXPECT_EQ(canvas.View.Gamma, 35) << "no rotation in delete mode";
}

TEST_F(CanvasTest, ShiftPansInRotateModeAndCtrlZoomsWithItsFloor) {
  // Shift in rotate mode pans. The start is taken at (110, 120); the move to (140, 90) gives
  // OffsetX 0 + 30 and OffsetY 0 − 30, so offsets follow the mouse pixel for pixel.
  canvas.MouseDown(CanvasButton::kLeft, kShiftHeld, 100, 100);
  canvas.MouseMove(kShiftHeld, true, 110, 120);
  canvas.MouseMove(kShiftHeld, true, 140, 90);
  EXPECT_EQ(canvas.View.OffsetX, 30);
  EXPECT_EQ(canvas.View.OffsetY, -30);
  EXPECT_EQ(canvas.View.Gamma, 45);
  canvas.MouseUp(CanvasButton::kLeft, kShiftHeld, 140, 90);

  // Ctrl zooms by zoom0 × (1 + pixels up / 30). 30 up from 10 gives 20. 300 down would give 10 ×
  // (1 − 10) = −90, which kLowestDragZoom holds at 0.1.
  canvas.View.Zoom = 10;
  canvas.MouseDown(CanvasButton::kLeft, kCtrlHeld, 100, 100);
  canvas.MouseMove(kCtrlHeld, true, 100, 100);
  canvas.MouseMove(kCtrlHeld, true, 100, 70);
  EXPECT_FLOAT_EQ(canvas.View.Zoom, 20.0f) << "one zoom step per 30 pixels up";
  canvas.MouseMove(kCtrlHeld, true, 100, 400);
  EXPECT_FLOAT_EQ(canvas.View.Zoom, 0.1f);
  canvas.MouseUp(CanvasButton::kLeft, kCtrlHeld, 100, 400);

  // Zoom mode without Ctrl, and translate mode without Shift.
  canvas.ToolMode = kZoomMode;
  canvas.View.Zoom = 4;
  // Zoom mode zooms without Ctrl: 15 pixels up from 4 gives 4 × (1 + 15/30) = 6.
  canvas.MouseDown(CanvasButton::kLeft, 0, 50, 300);
  canvas.MouseMove(0, true, 50, 290);
  canvas.MouseMove(0, true, 50, 275);
  EXPECT_FLOAT_EQ(canvas.View.Zoom, 6.0f);
  canvas.MouseUp(CanvasButton::kLeft, 0, 50, 275);
  canvas.ToolMode = kTranslateMode;
  // Translate mode pans without Shift, starting from offsets 30 and −30: dx −5 and dy +10 give 25
  // and −20.
  canvas.MouseDown(CanvasButton::kLeft, 0, 50, 300);
  canvas.MouseMove(0, true, 50, 300);
  canvas.MouseMove(0, true, 45, 310);
  EXPECT_EQ(canvas.View.OffsetX, 25);
  EXPECT_EQ(canvas.View.OffsetY, -20);

  // Moves without the left button, or after a right press, drag nothing.
  canvas.MouseUp(CanvasButton::kLeft, 0, 45, 310);
  // A right press arms no drag, so later moves with the left flag set still leave the offsets at
  // 25.
  canvas.MouseDown(CanvasButton::kRight, 0, 45, 310);
  canvas.MouseMove(0, true, 10, 10);
  canvas.MouseMove(0, true, 0, 0);
  EXPECT_EQ(canvas.View.OffsetX, 25);
}

// The first move takes the start at x 100; the move to 90 gives Gamma 45 + 10 = 55.
TEST_F(CanvasTest, AKeyReleaseMakesTheNextMoveTakeNewStartValues) {
  canvas.MouseDown(CanvasButton::kLeft, 0, 100, 100);
  canvas.MouseMove(0, true, 100, 100);
  canvas.MouseMove(0, true, 90, 100);
  EXPECT_EQ(canvas.View.Gamma, 55);
  // A Right release also changes Speed, which is not checked here. What matters is the flag: the
  // next move takes new start values from the current view.
  canvas.KeyUp(CanvasKey::kRight, 0, false);
  EXPECT_TRUE(canvas.Drag().resetAtNextMove);
  canvas.MouseMove(0, true, 50, 100);  // new start at x 50, no jump
  EXPECT_EQ(canvas.View.Gamma, 55);
  // From the new start at x 50: 55 + (50 − 45) = 60.
  canvas.MouseMove(0, true, 45, 100);
  EXPECT_EQ(canvas.View.Gamma, 60);
}

// The wheel adds delta × Zoom / 6000: 60 + 120 × 60 / 6000 = 61.2.
TEST_F(CanvasTest, WheelZoomsBySixThousandthsPerUnit) {
  canvas.View.Zoom = 60;
  canvas.DoMouseWheel(120);
  EXPECT_FLOAT_EQ(canvas.View.Zoom, 61.2f);
  canvas.DoMouseWheel(-240);
  EXPECT_FLOAT_EQ(canvas.View.Zoom, 61.2f - 240 * 61.2f / 6000);
  EXPECT_EQ(repaints, 2);
  const float before = canvas.View.Zoom;
  // −6000 would give Zoom × (1 − 1) = 0, the automatic zoom, so the step is dropped without a
  // repaint. At Zoom 0 every step is 0 and nothing changes.
  canvas.DoMouseWheel(-6000);
  EXPECT_EQ(canvas.View.Zoom, before) << "a step to 0 (automatic zoom) is dropped";
  canvas.View.Zoom = 0;
  canvas.DoMouseWheel(120);
  EXPECT_EQ(canvas.View.Zoom, 0.0f);
  EXPECT_EQ(repaints, 2);
}

TEST_F(CanvasTest, KeysChangeSpeedAndScaleOnReleaseOnly) {
  struct Case {
    CanvasKey key;
    bool autoRepeat;
    float speed, scale;
  };
  // Right and Left move Speed by ±0.1, and Up and Down move AnimScale. Only a release that is not
  // an auto-repeat acts; a press never does.
  const Case cases[] = {
      {CanvasKey::kRight, false, 1.1f, 1.0f}, {CanvasKey::kRight, true, 1.0f, 1.0f},
      {CanvasKey::kLeft, false, 0.9f, 1.0f},  {CanvasKey::kUp, false, 1.0f, 1.1f},
      {CanvasKey::kDown, false, 1.0f, 0.9f},  {CanvasKey::kDown, true, 1.0f, 1.0f},
      {CanvasKey::kOther, false, 1.0f, 1.0f},
  };
  int scaleChanges = 0;
  canvas.OnAnimScaleChanged = [&] { ++scaleChanges; };
  for (const Case& c : cases) {
    canvas.Speed = canvas.AnimScale = 1.0f;
    canvas.KeyDown(c.key, 0);
    EXPECT_FLOAT_EQ(canvas.Speed, 1.0f) << "presses change nothing";
    canvas.KeyUp(c.key, 0, c.autoRepeat);
    EXPECT_FLOAT_EQ(canvas.Speed, c.speed) << int(c.key) << " " << c.autoRepeat;
    EXPECT_FLOAT_EQ(canvas.AnimScale, c.scale) << int(c.key) << " " << c.autoRepeat;
  }
  EXPECT_EQ(scaleChanges, 2) << "Up and Down, not their auto-repeats, tell the owner";
  // ClientWidth − 205 is 395 at width 600, the SCALE + button. The selector tells the owner too.
  canvas.MouseDown(CanvasButton::kLeft, 0, canvas.ClientWidth() - 205, 2);  // SCALE +
  EXPECT_EQ(scaleChanges, 3);
  // 0.15 − 0.1 = 0.05 falls under the floor and becomes 0.1; the second release stays at 0.1.
  canvas.Speed = 0.15f;
  canvas.KeyUp(CanvasKey::kLeft, 0, false);
  canvas.KeyUp(CanvasKey::kLeft, 0, false);
  EXPECT_FLOAT_EQ(canvas.Speed, 0.1f);

  toolBarRepaints = 0;
  // A modifier press updates ShiftState and repaints only the tool bar, and only when the state
  // changes. The auto-repeated second press therefore adds no repaint.
  canvas.KeyDown(CanvasKey::kShift, kShiftHeld);
  EXPECT_EQ(canvas.ShiftState, kShiftHeld);
  EXPECT_EQ(canvas.ShownToolMode(), kTranslateMode);
  canvas.KeyDown(CanvasKey::kShift, kShiftHeld);  // auto-repeated press: same state
  EXPECT_EQ(toolBarRepaints, 1);
  // With both modifiers held, Ctrl wins and zoom is shown.
  canvas.KeyDown(CanvasKey::kControl, kShiftHeld | kCtrlHeld);
  EXPECT_EQ(canvas.ShownToolMode(), kZoomMode);
  // An auto-repeated release is ignored, so Ctrl stays in ShiftState although the passed modifiers
  // lack it.
  canvas.KeyUp(CanvasKey::kControl, kShiftHeld, true);
  EXPECT_EQ(canvas.ShiftState, kShiftHeld | kCtrlHeld) << "auto-repeat releases are ignored";
  canvas.KeyUp(CanvasKey::kControl, kShiftHeld, false);
  canvas.KeyUp(CanvasKey::kShift, 0, false);
  EXPECT_EQ(canvas.ShownToolMode(), kRotateMode);
  // Modifier changes touched only the tool bar, never the whole picture.
  EXPECT_EQ(repaints, 0);
}

TEST_F(CanvasTest, HoverFindsTheFirstNodeWithinThreePixels) {
  Paint();
  const geometry::TNode& n7 = Node(7);
  std::string text;
  // (+3, −3) is about 4.2 pixels away in a straight line but still hits. The tolerance is
  // therefore ±3 on each axis, and +4 on one axis misses.
  ASSERT_TRUE(canvas.PointsOnMouseOver(n7.ScreenX + 3, n7.ScreenY - 3, text));
  EXPECT_EQ(text, "7 (-0.1 ; -0.05 ; 0.0025)");
  EXPECT_FALSE(canvas.PointsOnMouseOver(n7.ScreenX + 4, n7.ScreenY, text));

  // HoverText changes on moves only while HoverHints is on.
  canvas.MouseMove(0, false, n7.ScreenX, n7.ScreenY);
  EXPECT_EQ(canvas.HoverText, "") << "HoverHints off";
  canvas.HoverHints = true;
  canvas.MouseMove(0, false, n7.ScreenX, n7.ScreenY);
  EXPECT_EQ(canvas.HintText(), "7 (-0.1 ; -0.05 ; 0.0025)");
  canvas.DeleteMode = true;
  EXPECT_EQ(canvas.HintText(), "Click To Delete Node 7 (-0.1 ; -0.05 ; 0.0025)");
  // The bottom-left corner is away from all nodes, so the hint clears.
  canvas.MouseMove(0, false, 5, 390);
  EXPECT_EQ(canvas.HintText(), "");
}

// The seeded generator makes any failure repeat. Labels advance by 1 to 3, giving roughly 1500
// nodes with gaps in the label range.
TEST(CanvasHover, TheGridAgreesWithTheScanOverAllNodes) {
  common::ScriptedMessageService messages;
  geometry::TUNVImport g;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  for (int label = 1; label <= 3000; label += 1 + static_cast<int>(rng() % 3))
    testing::AddNode(g, label, coordinate(rng), coordinate(rng), coordinate(rng));
  TUNVGeoCanvas canvas(messages);
  canvas.Geometry = &g;
  RecordingPainter p;
  canvas.Paint(p, 500, 400);
  // Probes reach 20 pixels beyond each edge of the 500×400 view. The grid must match the full scan
  // of geometry::PointsOnMouseOver in hit and text; where nodes overlap, this checks the
  // first-node rule too.
  std::uniform_int_distribution<int> x(-20, 520), y(-20, 420);
  int found = 0;
  for (int i = 0; i < 4000; ++i) {
    const int px = x(rng), py = y(rng);
    std::string fromGrid, fromScan;
    const bool hit = canvas.PointsOnMouseOver(px, py, fromGrid);
    ASSERT_EQ(hit, geometry::PointsOnMouseOver(g, px, py, fromScan)) << px << " " << py;
    EXPECT_EQ(fromGrid, hit ? fromScan : std::string());
    found += hit;
  }
  // A floor on the hits keeps the comparison from passing on misses alone.
  EXPECT_GT(found, 400);
}

// The answers are used in order. Yes deletes 7 and Yes selects another; then Yes deletes 8 and No
// ends the mode.
TEST_F(CanvasTest, DeleteModeAsksAndEndsOnNo) {
  Paint();
  canvas.DeleteMode = true;
  std::vector<std::string> events;
  canvas.OnBeforeEdit = [&] {
    events.push_back(plate.Node(7) ? "before, 7 there" : "before, 7 gone");
  };
  canvas.OnGeometryEdited = [&] { events.push_back(plate.Node(7) ? "after, 7 there" : "after"); };
  messages.answers = {MessageAnswer::kYes, MessageAnswer::kYes, MessageAnswer::kYes,
                      MessageAnswer::kNo};
  const int x7 = Node(7).ScreenX, y7 = Node(7).ScreenY;
  const int x8 = Node(8).ScreenX, y8 = Node(8).ScreenY;
  // (x7 + 2, y7 − 1) is inside the tolerance. OnBeforeEdit runs while node 7 still exists and
  // OnGeometryEdited after its removal.
  canvas.MouseDown(CanvasButton::kLeft, 0, x7 + 2, y7 - 1);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[0].text, "Delete Node 7 (-0.1 ; -0.05 ; 0.0025)?");
  EXPECT_EQ(messages.messages[0].kind, MessageKind::kWarning);
  EXPECT_EQ(messages.messages[0].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(messages.messages[1].text, "Select another?");
  EXPECT_EQ(messages.messages[1].kind, MessageKind::kInformation);
  EXPECT_EQ(plate.Node(7), nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"before, 7 there", "after"}));
  EXPECT_TRUE(canvas.DeleteMode) << "Yes to another";
  EXPECT_GE(repaints, 1);
  EXPECT_FALSE(canvas.Drag().armed);

  // Painted again so that the hover lookup and screen points reflect the geometry without node 7.
  Paint();
  canvas.MouseDown(CanvasButton::kLeft, 0, x8, y8);
  EXPECT_EQ(messages.messages[2].text, "Delete Node 8 (0 ; -0.05 ; 0)?");
  EXPECT_EQ(plate.Node(8), nullptr);
  EXPECT_FALSE(canvas.DeleteMode) << "No to another ends the mode";
  // Trace lines through the deleted nodes lift the pen there.
  const auto& inner = plate.TraceLines[1].Nodes;
  EXPECT_TRUE(inner[1]->IsPenLift());
  EXPECT_TRUE(inner[2]->IsPenLift());

  // A click beside the nodes asks nothing and starts a drag instead.
  canvas.DeleteMode = true;
  // (5, 395) is away from the nodes. The two questions of each deletion leave four messages, and
  // the press arms a drag.
  canvas.MouseDown(CanvasButton::kLeft, 0, 5, 395);
  EXPECT_EQ(messages.messages.size(), 4u);
  EXPECT_TRUE(canvas.Drag().armed);
}

// No to the first question keeps the node, asks nothing more, skips OnBeforeEdit and leaves
// DeleteMode.
TEST_F(CanvasTest, NoAtTheFirstQuestionKeepsTheNodeAndEndsDeleteMode) {
  Paint();
  canvas.DeleteMode = true;
  int edits = 0;
  canvas.OnBeforeEdit = [&] { ++edits; };
  messages.answers = {MessageAnswer::kNo};
  canvas.MouseDown(CanvasButton::kLeft, 0, Node(12).ScreenX, Node(12).ScreenY);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text, "Delete Node 12 (-0.1 ; 0.05 ; 0)?");
  EXPECT_NE(plate.Node(12), nullptr);
  EXPECT_FALSE(canvas.DeleteMode);
  EXPECT_EQ(edits, 0);
}

TEST_F(CanvasTest, AutoFocusAndResetView) {
  canvas.View.OffsetX = 17;
  canvas.View.Alpha = 3;
  // AutoFocus keeps the angles, here Alpha 3, and fits the nodes into 800 × (500 − 30). OffsetY of
  // kToolBarHeight moves the picture below the bar.
  canvas.AutoFocus(800, 500);
  // The nodes are fitted into the area under the 30-pixel tool bar.
  geometry::TGeoProjection reference;
  reference.Alpha = 3;
  reference.AutoFocus(plate, 800, 470);
  EXPECT_EQ(canvas.View.OffsetX, 0);
  EXPECT_EQ(canvas.View.OffsetY, kToolBarHeight);
  EXPECT_FLOAT_EQ(canvas.View.Zoom, reference.Zoom);
  EXPECT_EQ(canvas.View.ViewWidth, 800);
  EXPECT_EQ(repaints, 1);
  for (int label = 1; label <= plate.MaxLabel; ++label) {
    if (const geometry::TNode* n = plate.Node(label)) {
      EXPECT_GE(n->ScreenY, kToolBarHeight) << label;
      EXPECT_LT(n->ScreenY, 500) << label;
    }
  }

  // Zoom 0 is the automatic zoom, resolved with the view size at the next paint.
  canvas.ResetView();
  EXPECT_EQ(canvas.View.Alpha, 45);
  EXPECT_EQ(canvas.View.Beta, 0);
  EXPECT_EQ(canvas.View.Gamma, 45);
  EXPECT_EQ(canvas.View.Zoom, 0.0f);
  Paint(300, 200);
  EXPECT_EQ(canvas.View.ViewWidth, 300) << "a reset view is centred in the next paint";
  EXPECT_FLOAT_EQ(canvas.View.Zoom, 300.0f / 0.4f / 3);
}

// Four nodes on the x axis and a trace line with a 0 between 2 and 3. The 0 lifts the pen, so the
// line is drawn as two width-2 polylines, 1–2 and 3–4.
TEST_F(CanvasTest, PenLiftSplitsTheStrokes) {
  geometry::TUNVImport g;
  for (int label = 1; label <= 4; ++label) testing::AddNode(g, label, label, 0, 0);
  testing::AddTraceLine(g, "lift", {1, 2, 0, 3, 4});
  canvas.Geometry = &g;
  RecordingPainter p;
  canvas.Paint(p, 600, 400);
  std::vector<std::vector<graphs::Point>> strokes;
  for (const graphs::DrawCall& call : p.Of(CallKind::kPolyline))
    if (call.color == kTraceColour) {
      EXPECT_EQ(call.penWidth, 2);
      strokes.push_back(call.points);
    }
  auto at = [&](int label) {
    return graphs::Point{g.Node(label)->ScreenX, g.Node(label)->ScreenY};
  };
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0], (std::vector<graphs::Point>{at(1), at(2)}));
  EXPECT_EQ(strokes[1], (std::vector<graphs::Point>{at(3), at(4)}));
}

// Node 555 does not exist, so its arrow is skipped while 13's is drawn.
TEST_F(CanvasTest, PaintOrderLabelsNamesAndArrows) {
  canvas.ShowLabels = true;
  canvas.ShowTraceNames = true;
  plate.AddArrow(13, 3, 0x0000FF);
  plate.AddArrow(555, 1, 0x00FF00);  // no such node: not drawn
  RecordingPainter p;
  canvas.Paint(p, 600, 400);
  // Background first, the tool bar last; the triad's labels in yellow.
  ASSERT_FALSE(p.calls.empty());
  EXPECT_EQ(p.calls.front().kind, CallKind::kFillRect);
  EXPECT_EQ(p.calls.front().color, kBackground);
  EXPECT_EQ(p.calls.front().rect, (graphs::Rect{0, 0, 600, 400}));
  const graphs::DrawCall* x = p.FindText("X");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->color, kTriadLabelColour);
  // The X axis from the triad's origin at (25, 55), its label just beyond the end.
  const geometry::ScreenPoint xEnd = canvas.View.TransCoordSystemToCanvas({15, 0, 0});
  bool axis = false;
  for (const graphs::DrawCall& c : p.Of(CallKind::kLine))
    axis |= c.color == kTraceColour && c.points[0] == graphs::Point{25, 55} &&
            c.points[1] == graphs::Point{xEnd.x, xEnd.y};
  EXPECT_TRUE(axis);
  EXPECT_NEAR(x->points[0].x, xEnd.x + 5, 6);
  EXPECT_NEAR(x->points[0].y, xEnd.y, 8);

  // Node labels sit 4 pixels right of and below the node's screen point.
  const geometry::TNode& n13 = Node(13);
  const graphs::DrawCall* label = p.FindText("13");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->points[0], (graphs::Point{n13.ScreenX + 4, n13.ScreenY + 4}));
  // Node rings are 2 × kNodeRadius + 1 = 7 wide. The arrow ring is 2 × kArrowRingRadius + 1 = 11
  // wide, centred on node 13.
  int rings = 0, arrowRings = 0;
  for (const graphs::DrawCall& e : p.Of(CallKind::kEllipse)) {
    if (e.color == kNodeColour && e.rect.Width() == 7) ++rings;
    if (e.color == 0x0000FF) {
      ++arrowRings;
      EXPECT_EQ(e.rect,
                (graphs::Rect{n13.ScreenX - 5, n13.ScreenY - 5, n13.ScreenX + 6, n13.ScreenY + 6}));
    }
  }
  EXPECT_EQ(rings, 20) << "every node of the plate";
  EXPECT_EQ(arrowRings, 1);
  // The arrow: node → tip → H1 → H4 → tip → H2 → H3 → tip, then H1–H3 and H2–H4.
  const geometry::ArrowShape shape = geometry::ArrowPoints(canvas.View, 3, nullptr);
  auto rel = [&](const geometry::ScreenPoint& q) {
    return graphs::Point{n13.ScreenX + q.x, n13.ScreenY + q.y};
  };
  bool chainFound = false;
  for (const graphs::DrawCall& c : p.Of(CallKind::kPolyline))
    if (c.color == 0x0000FF)
      chainFound = c.points == std::vector<graphs::Point>{{n13.ScreenX, n13.ScreenY},
                                                          rel(shape.tip),
                                                          rel(shape.h1),
                                                          rel(shape.h4),
                                                          rel(shape.tip),
                                                          rel(shape.h2),
                                                          rel(shape.h3),
                                                          rel(shape.tip)};
  EXPECT_TRUE(chainFound);
  // The trace-line names at the midpoints, 2 pixels up and left.
  const geometry::TNode &n1 = Node(1), &n2 = Node(2);
  bool nameFound = false;
  for (const graphs::DrawCall& c : p.Of(CallKind::kText))
    nameFound |=
        c.text == "Outline" && c.points[0] == graphs::Point{(n1.ScreenX + n2.ScreenX) / 2 - 2,
                                                            (n1.ScreenY + n2.ScreenY) / 2 - 2};
  EXPECT_TRUE(nameFound);
  // The tool bar comes after everything of the geometry.
  std::size_t toolBar = p.calls.size(), lastGeometry = 0;
  for (std::size_t i = 0; i < p.calls.size(); ++i) {
    const graphs::DrawCall& c = p.calls[i];
    if (c.kind == CallKind::kFillRect && c.color == kToolBarColour) toolBar = std::min(toolBar, i);
    if (c.kind == CallKind::kEllipse || c.kind == CallKind::kPolyline) lastGeometry = i;
  }
  EXPECT_LT(lastGeometry, toolBar);
  // Seven pictures, one per button: three modes, editor and three toggles. The selectors show
  // caption and value as text, here SPEED 1 Hz and SCALE 1 x from the defaults.
  EXPECT_EQ(p.Of(CallKind::kPicture).size(), 7u);
  EXPECT_TRUE(p.FindText("SPEED") && p.FindText("SCALE") && p.FindText("1 Hz") &&
              p.FindText("1 x"));
}

TEST_F(CanvasTest, ToolBarShowsTheModeSunkenAndTheToggles) {
  // Frame3D's flag marks a sunken button. Button frames precede the selector frames, so frames[i]
  // belongs to pictures[i].
  auto sunkenPictures = [&] {
    RecordingPainter p;
    canvas.PaintToolBar(p, 600);
    std::vector<graphs::PictureId> sunken;
    const auto frames = p.Of(CallKind::kFrame3D);
    const auto pictures = p.Of(CallKind::kPicture);
    // One frame per button, then two per selector.
    for (std::size_t i = 0; i < pictures.size(); ++i)
      if (frames[i].flag) sunken.push_back(pictures[i].picture);
    return sunken;
  };
  using graphs::PictureId;
  // By default, rotate is sunken, along with the button of ShowArrows, which starts true.
  EXPECT_EQ(sunkenPictures(),
            (std::vector<PictureId>{PictureId::kUnvRotate, PictureId::kUnvArrows}));
  // Shift shows translate sunken, and setting ShowLabels adds its button.
  canvas.ShiftState = kShiftHeld;
  canvas.ShowLabels = true;
  EXPECT_EQ(sunkenPictures(),
            (std::vector<PictureId>{PictureId::kUnvTranslate, PictureId::kUnvLines,
                                    PictureId::kUnvArrows}));
  // With both modifiers, zoom is shown. OnlyNodes adds its button, and ShowArrows false removes
  // the arrows button.
  canvas.ShiftState = kShiftHeld | kCtrlHeld;
  canvas.OnlyNodes = true;
  canvas.ShowArrows = false;
  EXPECT_EQ(sunkenPictures(), (std::vector<PictureId>{PictureId::kUnvZoom, PictureId::kUnvPoints,
                                                      PictureId::kUnvLines}));
  canvas.ShiftState = 0;
  // A hidden editor button draws no picture at all.
  canvas.ShowEditorButton = false;
  RecordingPainter p;
  canvas.PaintToolBar(p, 600);
  for (const graphs::DrawCall& c : p.Of(CallKind::kPicture))
    EXPECT_NE(c.picture, PictureId::kUnvEditor);
}

// Every line ends within a few pixels of the view and only nodes near it are drawn, however
// far the zoom goes.
TEST_F(CanvasTest, HugeZoomDrawsOnlyWhatIsNearTheView) {
  canvas.ShowLabels = true;
  canvas.ShowTraceNames = true;
  plate.AddArrow(8, 1, 0xFF);
  // At 1e12 a coordinate of 0.1 maps to about 1e11 pixels, beyond a 32-bit int. Every line point
  // must still stay within 30 pixels of the 400×300 view.
  for (float zoom : {1e3f, 1e6f, 1e9f, 1e12f}) {
    canvas.View.Zoom = zoom;
    // The inner grid's line 8–13 (x = 0) then runs through the centre of the view.
    canvas.View.Alpha = 0;
    canvas.View.Gamma = 10;
    RecordingPainter p;
    canvas.Paint(p, 400, 300);
    int polylines = 0;
    for (const graphs::DrawCall& c : p.calls) {
      if (c.kind != CallKind::kPolyline && c.kind != CallKind::kLine) continue;
      if (c.color == kTraceColour && c.penWidth == 2) ++polylines;
      for (const graphs::Point& q : c.points) {
        EXPECT_GE(q.x, -30) << zoom;
        EXPECT_LE(q.x, 430) << zoom;
        EXPECT_GE(q.y, -30) << zoom;
        EXPECT_LE(q.y, 330) << zoom;
      }
    }
    EXPECT_GE(polylines, 1) << "lines through the view are still drawn at " << zoom;
    for (const graphs::DrawCall& c : p.Of(CallKind::kEllipse)) {
      EXPECT_GT(c.rect.right, -10);
      EXPECT_LT(c.rect.left, 410);
    }
    // Text may start left of the view as long as it lies near enough to run into it.
    for (const graphs::DrawCall& c : p.Of(CallKind::kText)) {
      EXPECT_LT(c.points[0].x, 400);
      EXPECT_GT(c.points[0].x, -200);
    }
  }
}

}  // namespace
}  // namespace appgeo
