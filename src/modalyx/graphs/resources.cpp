/*
 * Draws the program's small pictures and mouse cursors with QPainter. Render picks a drawing
 * routine for each PictureId and paints onto a canvas sized by PictureSize and scaled by the
 * device pixel ratio. PictureImage keeps each result in a static cache keyed by id and ratio, so
 * each pair is drawn once. The XOR-drawn data cursor is painted white on an opaque black canvas;
 * the other pictures are painted on transparent. CursorFor builds pixmap cursors for ids 1, 4 and
 * 7 through CursorPixmap and returns standard Qt shapes for other ids.
 */
#include "modalyx/graphs/resources.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <map>
#include <utility>

namespace graphs {

namespace {

// The physical size is rounded up. A 15 × 15 picture at ratio 1.25 gives 18.75, so the canvas is
// 19 × 19 pixels. Setting the ratio lets the drawing routines keep working in logical coordinates.
QImage Canvas(QSize logical, qreal dpr, QColor fill) {
  QImage image(QSize(static_cast<int>(std::ceil(logical.width() * dpr)),
                     static_cast<int>(std::ceil(logical.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(fill);
  return image;
}

// The data cursor: a small ring with four ticks, white on black so that an XOR draw shows
// it in the inverse of what lies under it and a second draw removes it.
void DrawCursor2(QPainter& p) {
  // With antialiasing off, every pixel is either pen white or the black background, with no grey
  // edges.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::white, 1));
  p.drawEllipse(QRectF(3.5, 3.5, 8, 8));
  p.drawLine(7, 0, 7, 3);
  p.drawLine(7, 12, 7, 14);
  p.drawLine(0, 7, 3, 7);
  p.drawLine(12, 7, 14, 7);
  p.drawPoint(7, 7);
}

// Draws the handle first, at 45° down-right from the rim, then the filled lens over it, so the
// lens covers the handle's inner end. d = r·0.7071 puts the handle's start on the rim. For a lens
// 9 wide, r is 4.5 and d ≈ 3.18.
void DrawMagnifier(QPainter& p, QRectF lens, QColor glass) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c = lens.center();
  const qreal r = lens.width() / 2;
  QPen handle(QColor(70, 70, 70), 2.6, Qt::SolidLine, Qt::RoundCap);
  p.setPen(handle);
  const qreal d = r * 0.7071;
  p.drawLine(QPointF(c.x() + d, c.y() + d), QPointF(c.x() + d + r * 0.9, c.y() + d + r * 0.9));
  p.setPen(QPen(QColor(40, 40, 40), 1.3));
  p.setBrush(glass);
  p.drawEllipse(lens);
  // The brush is reset so that shapes the caller draws afterwards are not filled with the glass
  // colour.
  p.setBrush(Qt::NoBrush);
}

void DrawZoomButton(QPainter& p, bool plus) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(QColor(60, 64, 72));
  // The 0.5 offsets place a one-pixel pen on pixel centres. The rectangle then spans 0.5 to 17.5
  // and fits the 18 × 18 canvas.
  p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 3, 3);
  p.setBrush(Qt::NoBrush);
  DrawMagnifier(p, QRectF(2.5, 2.5, 9, 9), QColor(210, 230, 250));
  p.setPen(QPen(QColor(20, 60, 140), 1.4));
  p.drawLine(QPointF(4.8, 7), QPointF(9.2, 7));
  // The horizontal bar is always drawn; plus adds the vertical bar across it.
  if (plus) p.drawLine(QPointF(7, 4.8), QPointF(7, 9.2));
}

void DrawEdit(QPainter& p) {
  // An arrow pointing at a line: the pick mode of the analysis display.
  p.setRenderHint(QPainter::Antialiasing, true);
  // The dashed line is drawn before the arrow, so the arrow's white fill covers any part of the
  // line under it.
  p.setPen(QPen(QColor(30, 110, 30), 1.2, Qt::DashLine));
  p.drawLine(QPointF(12.5, 1), QPointF(12.5, 15));
  QPainterPath arrow;
  arrow.moveTo(2, 2);
  arrow.lineTo(2, 13);
  arrow.lineTo(5, 10);
  arrow.lineTo(7.5, 14.5);
  arrow.lineTo(9.5, 13.5);
  arrow.lineTo(7, 9);
  arrow.lineTo(11, 9);
  arrow.closeSubpath();
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(Qt::white);
  p.drawPath(arrow);
}

void DrawZoomIcon(QPainter& p) {
  DrawMagnifier(p, QRectF(1.5, 1.5, 9, 9), QColor(210, 230, 250));
  // The red strokes form a bar between two short uprights, centred on the lens centre at (6, 6).
  p.setPen(QPen(QColor(200, 40, 40), 1.2));
  p.drawLine(QPointF(4, 6), QPointF(8, 6));
  p.drawLine(QPointF(4, 4), QPointF(4, 8));
  p.drawLine(QPointF(8, 4), QPointF(8, 8));
}

// --- The geometry canvas's tool bar (24 × 24, drawn on the light tool bar) -----------------

const QColor kInk(36, 44, 64);
const QColor kAccent(28, 92, 190);
const QColor kArrowRed(200, 48, 36);

// A filled arrow head with its tip at `tip`, pointing along `direction` (any length).
void ArrowHead(QPainter& p, QPointF tip, QPointF direction, qreal length, qreal halfWidth,
               QColor color) {
  // direction is normalised, so only its angle counts; a zero vector draws nothing. Worked
  // example: tip (12, 1.5), direction (0, -1) and length 5.5 give a base at (12, 7) and corners at
  // (15.6, 7) and (8.4, 7) for half width 3.6.
  const qreal norm = std::hypot(direction.x(), direction.y());
  if (norm <= 0) return;
  const QPointF d(direction.x() / norm, direction.y() / norm);
  const QPointF n(-d.y(), d.x());
  const QPointF base = tip - d * length;
  QPainterPath head;
  head.moveTo(tip);
  head.lineTo(base + n * halfWidth);
  head.lineTo(base - n * halfWidth);
  head.closeSubpath();
  // The pen is turned off so the head is only fill. The brush is reset after drawing; the pen is
  // left off, so callers set a new pen before stroking.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawPath(head);
  p.setBrush(Qt::NoBrush);
}

void NodeRing(QPainter& p, QPointF centre, qreal radius, QColor color) {
  p.setPen(QPen(color, 1.3));
  // The white fill hides whatever was drawn beneath the ring, so callers draw connecting lines
  // before the rings.
  p.setBrush(QColor(255, 255, 255));
  p.drawEllipse(centre, radius, radius);
  p.setBrush(Qt::NoBrush);
}

// A small wire cube, the object being turned or moved.
void SmallCube(QPainter& p, QPointF origin, qreal size, QColor color) {
  // The back face is offset up-right by 0.45 of the size; size 5 gives (2.25, -2.25). The four
  // lines join matching corners of the two faces.
  const QPointF depth(size * 0.45, -size * 0.45);
  const QRectF front(origin, QSizeF(size, size));
  p.setPen(QPen(color, 1.1));
  p.drawRect(front);
  p.drawRect(front.translated(depth));
  p.drawLine(front.topLeft(), front.topLeft() + depth);
  p.drawLine(front.topRight(), front.topRight() + depth);
  p.drawLine(front.bottomRight(), front.bottomRight() + depth);
  p.drawLine(front.bottomLeft(), front.bottomLeft() + depth);
}

// Rotate: a cube inside a circular arrow.
void DrawUnvRotate(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  SmallCube(p, QPointF(8.5, 10.5), 5, kInk);
  const QPointF c(12, 12);
  const qreal r = 8.5;
  // The arc covers only span - 20 = 260°, leaving 20° for the head, whose tip is at start + span =
  // 340°. Qt arc angles run counter-clockwise with y pointing up, hence c.y() - r·sin for the tip.
  // The tangent (-sin, -cos) is the screen direction of travel at that angle.
  const qreal start = 60, span = 280;  // degrees, counter-clockwise on the screen
  QPainterPath arc;
  arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start);
  arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start, span - 20);
  p.setPen(QPen(kAccent, 2.2, Qt::SolidLine, Qt::FlatCap));
  p.drawPath(arc);
  const qreal end = (start + span) * 3.14159265358979 / 180;
  const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
  const QPointF tangent(-std::sin(end), -std::cos(end));
  // The head's base lies 6 back along the tangent, farther than the 20° gap (a chord of about 3),
  // so the head overlaps the arc's end and no gap shows.
  ArrowHead(p, tip, tangent, 6, 3.6, kAccent);
}

// Translate: arrows in the four screen directions.
void DrawUnvTranslate(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF c(12, 12);
  p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::FlatCap));
  // The shafts end at 6 and 18, one unit inside the head bases (1.5 + 5.5 = 7), so shafts and
  // heads meet without a gap.
  p.drawLine(QPointF(12, 6), QPointF(12, 18));
  p.drawLine(QPointF(6, 12), QPointF(18, 12));
  ArrowHead(p, QPointF(12, 1.5), QPointF(0, -1), 5.5, 3.6, kAccent);
  ArrowHead(p, QPointF(12, 22.5), QPointF(0, 1), 5.5, 3.6, kAccent);
  ArrowHead(p, QPointF(1.5, 12), QPointF(-1, 0), 5.5, 3.6, kAccent);
  ArrowHead(p, QPointF(22.5, 12), QPointF(1, 0), 5.5, 3.6, kAccent);
  p.setPen(QPen(kInk, 1.2));
  // The white disc covers the crossing of the two shafts.
  p.setBrush(QColor(255, 255, 255));
  p.drawEllipse(c, 2.5, 2.5);
  p.setBrush(Qt::NoBrush);
}

// Zoom: a magnifier with a plus over a small cube.
void DrawUnvZoom(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const QRectF lens(2.5, 2.5, 13, 13);
  const QPointF c = lens.center();
  const qreal r = lens.width() / 2;
  // With the lens centre at (9, 9) and r = 6.5, d ≈ 4.6 puts the handle's start on the rim at 45°.
  const qreal d = r * 0.7071;
  p.setPen(QPen(kInk, 3.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x() + d, c.y() + d), QPointF(21.5, 21.5));
  p.setPen(QPen(kInk, 1.5));
  p.setBrush(QColor(214, 232, 250));
  p.drawEllipse(lens);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kAccent, 1.8, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(c.x() - 3.5, c.y()), QPointF(c.x() + 3.5, c.y()));
  p.drawLine(QPointF(c.x(), c.y() - 3.5), QPointF(c.x(), c.y() + 3.5));
}

// Editor: a pencil over a small node grid.
void DrawUnvEditor(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(120, 130, 150), 1.1));
  p.drawLine(QPointF(4, 6), QPointF(14, 6));
  p.drawLine(QPointF(4, 6), QPointF(4, 18));
  p.drawLine(QPointF(4, 18), QPointF(10, 18));
  for (const QPointF n : {QPointF(4, 6), QPointF(14, 6), QPointF(4, 18)}) NodeRing(p, n, 2.2, kInk);
  // The pencil from the upper right down to its tip at the lower middle.
  const QPointF tip(11, 21);
  // along is the unit direction up-right from the tip and across is perpendicular to it. The body
  // spans 5 to 17 along from the tip and 5.2 across; the wood is the triangle from the tip to the
  // body. The lead covers the first 2 units of the wood, and the eraser adds 2.2 beyond the back.
  // Each part is drawn in that order, over the previous one.
  const QPointF along(0.7071, -0.7071), across(0.7071, 0.7071);
  const QPointF woodEnd = tip + along * 5;
  const QPointF back = tip + along * 17;
  QPainterPath body;
  body.moveTo(woodEnd + across * 2.6);
  body.lineTo(back + across * 2.6);
  body.lineTo(back - across * 2.6);
  body.lineTo(woodEnd - across * 2.6);
  body.closeSubpath();
  p.setPen(QPen(kInk, 1));
  p.setBrush(QColor(244, 192, 64));
  p.drawPath(body);
  QPainterPath wood;
  wood.moveTo(tip);
  wood.lineTo(woodEnd + across * 2.6);
  wood.lineTo(woodEnd - across * 2.6);
  wood.closeSubpath();
  p.setBrush(QColor(236, 210, 170));
  p.drawPath(wood);
  // The lead and eraser are filled without an outline.
  p.setPen(Qt::NoPen);
  p.setBrush(kInk);
  QPainterPath lead;
  lead.moveTo(tip);
  lead.lineTo(tip + along * 2 + across * 1.05);
  lead.lineTo(tip + along * 2 - across * 1.05);
  lead.closeSubpath();
  p.drawPath(lead);
  p.setBrush(QColor(220, 110, 110));
  QPainterPath eraser;
  eraser.moveTo(back + across * 2.6);
  eraser.lineTo(back + along * 2.2 + across * 2.6);
  eraser.lineTo(back + along * 2.2 - across * 2.6);
  eraser.lineTo(back - across * 2.6);
  eraser.closeSubpath();
  p.drawPath(eraser);
  p.setBrush(Qt::NoBrush);
}

// Nodes only: four nodes whose trace lines are left out (drawn dotted).
void DrawUnvPoints(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  const QPointF nodes[] = {{5.5, 5.5}, {18.5, 5.5}, {18.5, 18.5}, {5.5, 18.5}};
  p.setPen(QPen(QColor(150, 160, 178), 1.2, Qt::DotLine));
  // The dotted edges are drawn before the rings, so the white-filled rings cover their ends.
  for (int i = 0; i < 4; ++i) p.drawLine(nodes[i], nodes[(i + 1) % 4]);
  for (const QPointF& n : nodes) NodeRing(p, n, 3.2, kInk);
}

// Node labels: a node with a label tag carrying two text strokes.
void DrawUnvLines(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(120, 130, 150), 1.1));
  // The connecting line is drawn first so the ring drawn next covers its lower end.
  p.drawLine(QPointF(7, 16), QPointF(12, 11));
  NodeRing(p, QPointF(6, 17.5), 3.4, kInk);
  const QRectF tag(10.5, 3.5, 11.5, 9);
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(QColor(255, 250, 214));
  p.drawRoundedRect(tag, 1.5, 1.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kAccent, 1.5, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(13, 6.5), QPointF(19.5, 6.5));
  p.drawLine(QPointF(13, 9.5), QPointF(17.5, 9.5));
}

// Measurement arrows: a node with an arrow in its measured direction.
void DrawUnvArrows(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(kArrowRed, 2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(7, 17), QPointF(16.5, 7.5));
  // The direction (1, -1) normalises to (0.7071, -0.7071), so length 7 puts the base at about
  // (16.05, 7.95). The shaft's end at (16.5, 7.5) therefore lies inside the head.
  ArrowHead(p, QPointF(21, 3), QPointF(1, -1), 7, 3.6, kArrowRed);
  NodeRing(p, QPointF(6.5, 17.5), 3.6, kInk);
}

// --- Pictures of the drawn menus (16 × 16) ----------------------------------------------------

// A sheet with a folded corner and a curve on it: the exported function.
void ExportSheet(QPainter& p, std::initializer_list<QPointF> curve, QColor color) {
  // The sheet, fold and grey base line are drawn first, then the curve joins the given points in
  // order. An empty list gives an empty path, which draws nothing.
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath sheet;
  sheet.moveTo(2.5, 0.5);
  sheet.lineTo(10, 0.5);
  sheet.lineTo(13.5, 4);
  sheet.lineTo(13.5, 15.5);
  sheet.lineTo(2.5, 15.5);
  sheet.closeSubpath();
  p.setPen(QPen(QColor(70, 78, 96), 1));
  p.setBrush(QColor(255, 255, 255));
  p.drawPath(sheet);
  p.setBrush(QColor(214, 220, 232));
  QPainterPath fold;
  fold.moveTo(10, 0.5);
  fold.lineTo(10, 4);
  fold.lineTo(13.5, 4);
  fold.closeSubpath();
  p.drawPath(fold);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(190, 196, 208), 0.8));
  p.drawLine(QPointF(4, 13.5), QPointF(12, 13.5));
  QPainterPath path;
  bool first = true;
  // The first point starts the path with moveTo; each later point adds a segment.
  for (const QPointF& q : curve) {
    if (first)
      path.moveTo(q);
    else
      path.lineTo(q);
    first = false;
  }
  p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// FRF data: a resonance peak.
void DrawExportFrf(QPainter& p) {
  ExportSheet(p, {{4, 12.5}, {6, 11.5}, {7.3, 8}, {8, 4}, {8.7, 8}, {10, 11}, {12, 12}},
              QColor(28, 92, 190));
}

// Coherence: near one with a dip.
void DrawExportCoh(QPainter& p) {
  ExportSheet(p, {{4, 6}, {6, 5.5}, {7.4, 6.5}, {8.2, 11}, {9, 6.5}, {10.5, 5.5}, {12, 5.5}},
              QColor(30, 150, 60));
}

// Excitation data: a hammer spectrum, flat and then falling off.
void DrawExportExc(QPainter& p) {
  ExportSheet(p, {{4, 6}, {7, 6.2}, {9, 7}, {10.5, 9}, {12, 12}}, QColor(214, 100, 20));
  // Adds a short vertical stroke at x = 4, above the start of the curve.
  p.setPen(QPen(QColor(214, 100, 20), 1.2));
  p.drawLine(QPointF(4, 3), QPointF(4, 5.5));
}

void DrawCheckMark(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath tick;
  tick.moveTo(3, 8.5);
  tick.lineTo(6.5, 12);
  tick.lineTo(13, 4);
  p.setPen(QPen(QColor(20, 24, 32), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
}

// Only kCursor2 gets an opaque black background, which its XOR drawing relies on. The other
// pictures get transparent backgrounds. The switch has no default, so a value outside the
// enumerators leaves the canvas blank.
QImage Render(PictureId id, qreal dpr) {
  const QSize size = PictureSize(id);
  const bool xor_ = id == PictureId::kCursor2;
  QImage image = Canvas(size, dpr, xor_ ? QColor(Qt::black) : QColor(Qt::transparent));
  QPainter p(&image);
  switch (id) {
    case PictureId::kCursor2:
      DrawCursor2(p);
      break;
    case PictureId::kZoomPlus:
      DrawZoomButton(p, true);
      break;
    case PictureId::kZoomMinus:
      DrawZoomButton(p, false);
      break;
    case PictureId::kEdit:
      DrawEdit(p);
      break;
    case PictureId::kZoom:
      DrawZoomIcon(p);
      break;
    case PictureId::kUnvRotate:
      DrawUnvRotate(p);
      break;
    case PictureId::kUnvTranslate:
      DrawUnvTranslate(p);
      break;
    case PictureId::kUnvZoom:
      DrawUnvZoom(p);
      break;
    case PictureId::kUnvEditor:
      DrawUnvEditor(p);
      break;
    case PictureId::kUnvPoints:
      DrawUnvPoints(p);
      break;
    case PictureId::kUnvLines:
      DrawUnvLines(p);
      break;
    case PictureId::kUnvArrows:
      DrawUnvArrows(p);
      break;
    case PictureId::kExportFrf:
      DrawExportFrf(p);
      break;
    case PictureId::kExportCoh:
      DrawExportCoh(p);
      break;
    case PictureId::kExportExc:
      DrawExportExc(p);
      break;
    case PictureId::kCheckMark:
      DrawCheckMark(p);
      break;
  }
  return image;
}

// Cursor pictures: black outline with a white core so they read on any background.
void OutlinedPath(QPainter& p, const QPainterPath& path) {
  // Strokes a wide black line and then a narrow white one along the same path, which leaves a
  // black border of (3 - 1.4) / 2 = 0.8 on each side.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// The canvas is 32 × 32 logical pixels. Id 1 and id 4 have their own shapes; any other id,
// including 7, gets the magnifier.
QPixmap CursorPixmap(int id, qreal dpr) {
  QImage image = Canvas(QSize(32, 32), dpr, Qt::transparent);
  QPainter p(&image);
  QPainterPath path;
  if (id == 1) {  // "ENTERV": an I-beam with an entry box
    path.moveTo(5, 3);
    path.lineTo(11, 3);
    path.moveTo(8, 3);
    path.lineTo(8, 19);
    path.moveTo(5, 19);
    path.lineTo(11, 19);
    OutlinedPath(p, path);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 255, 200));
    p.drawRect(QRectF(13.5, 12.5, 15, 9));
    p.setPen(QPen(QColor(0, 0, 160), 1.2));
    p.drawLine(QPointF(16, 17), QPointF(26, 17));
  } else if (id == 4) {  // "ASY": a vertical double arrow (auto-scale Y)
    path.moveTo(12, 2);
    path.lineTo(12, 26);
    path.moveTo(8, 6);
    path.lineTo(12, 2);
    path.lineTo(16, 6);
    path.moveTo(8, 22);
    path.lineTo(12, 26);
    path.lineTo(16, 22);
    path.moveTo(17, 11);
    path.lineTo(24, 11);
    path.moveTo(17, 17);
    path.lineTo(24, 17);
    OutlinedPath(p, path);
  } else {  // "ZOOM": a magnifier with a range bracket
    path.addEllipse(QRectF(2.5, 2.5, 14, 14));
    path.moveTo(14.5, 14.5);
    path.lineTo(22, 22);
    path.moveTo(6.5, 7);
    path.lineTo(6.5, 12);
    path.moveTo(12.5, 7);
    path.lineTo(12.5, 12);
    path.moveTo(6.5, 9.5);
    path.lineTo(12.5, 9.5);
    OutlinedPath(p, path);
  }
  // Painting is ended before the image is converted, so the conversion sees every stroke.
  p.end();
  return QPixmap::fromImage(image);
}

}  // namespace

// Values outside the enumerators fall through to 16 × 16.
QSize PictureSize(PictureId id) {
  switch (id) {
    case PictureId::kCursor2:
      return {15, 15};
    case PictureId::kZoomPlus:
    case PictureId::kZoomMinus:
      return {18, 18};
    case PictureId::kEdit:
    case PictureId::kZoom:
      return {16, 16};
    case PictureId::kUnvRotate:
    case PictureId::kUnvTranslate:
    case PictureId::kUnvZoom:
    case PictureId::kUnvEditor:
    case PictureId::kUnvPoints:
    case PictureId::kUnvLines:
    case PictureId::kUnvArrows:
      return {24, 24};
    case PictureId::kExportFrf:
    case PictureId::kExportCoh:
    case PictureId::kExportExc:
    case PictureId::kCheckMark:
      return {16, 16};
  }
  return {16, 16};
}

// The names are string literals, so the returned views stay valid for the whole program. Unknown
// values give an empty view.
std::string_view PictureName(PictureId id) {
  switch (id) {
    case PictureId::kCursor2:
      return "CURSOR2";
    case PictureId::kZoomPlus:
      return "ZOOMPLUS";
    case PictureId::kZoomMinus:
      return "ZOOMMINUS";
    case PictureId::kEdit:
      return "EDIT";
    case PictureId::kZoom:
      return "ZOOM";
    case PictureId::kUnvRotate:
      return "UNVROTATE";
    case PictureId::kUnvTranslate:
      return "UNVTRANSLATE";
    case PictureId::kUnvZoom:
      return "UNVZOOM";
    case PictureId::kUnvEditor:
      return "UNVEDITOR";
    case PictureId::kUnvPoints:
      return "UNVPOINTS";
    case PictureId::kUnvLines:
      return "UNVLINES";
    case PictureId::kUnvArrows:
      return "UNVARROWS";
    case PictureId::kExportFrf:
      return "EXPORTFRF";
    case PictureId::kExportCoh:
      return "EXPORTCOH";
    case PictureId::kExportExc:
      return "EXPORTEXC";
    case PictureId::kCheckMark:
      return "CHECKMARK";
  }
  return "";
}

// The ratio is stored in hundredths and rounded, so 1.25 becomes 125, and ratios that round to the
// same hundredth share one image. The returned reference stays valid because std::map does not
// move existing entries when new ones are inserted.
const QImage& PictureImage(PictureId id, qreal dpr) {
  static std::map<std::pair<int, int>, QImage> cache;
  const std::pair<int, int> key{static_cast<int>(id), static_cast<int>(std::lround(dpr * 100))};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, Render(id, dpr)).first;
  return it->second;
}

// Hot spots are in logical pixels: (8, 11) on the I-beam's stem, (12, 14) on the double arrow's
// shaft and (9, 9) inside the magnifier's lens. Ids -7 and -9 give Qt's vertical and horizontal
// size cursors; any other id gives the arrow.
QCursor CursorFor(int id, qreal dpr) {
  switch (id) {
    case 1:
      return QCursor(CursorPixmap(1, dpr), 8, 11);
    case 4:
      return QCursor(CursorPixmap(4, dpr), 12, 14);
    case 7:
      return QCursor(CursorPixmap(7, dpr), 9, 9);
    case -7:
      return QCursor(Qt::SizeVerCursor);
    case -9:
      return QCursor(Qt::SizeHorCursor);
    default:
      return QCursor(Qt::ArrowCursor);
  }
}

}  // namespace graphs
