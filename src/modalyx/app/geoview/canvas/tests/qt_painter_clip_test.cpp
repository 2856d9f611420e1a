// The direct-write paths of QtPainter with lines partly and wholly outside the image: only the
// visible part is drawn, nothing is written beyond the image, and lines inside keep their
// pixels. Also the drawn pictures the canvas and the menus use.
#include <gtest/gtest.h>

#include <QPainter>
#include <climits>

#include "canvas_rig.hpp"
#include "modalyx/graphs/qt_painter.hpp"
#include "modalyx/graphs/resources.hpp"

namespace appgeo {
namespace {

using graphs::Point;
using graphs::QtPainter;
using testing::GuardedImage;
using testing::Rgb;

// 0xFFFFFF reads the same in BGR and RGB order, so the pen colour needs no FromBgr.
constexpr std::uint32_t kWhite = 0xFFFFFF;

struct Drawn {
  int guardTouched = 0;
  QImage image;
};

template <class Draw>
Drawn DrawGuarded(int penWidth, Draw&& draw, int w = 60, int h = 40) {
  GuardedImage guarded(w, h);
  {
    QPainter p(&guarded.Image());
    QtPainter painter(p, &guarded.Image());
    painter.SetPen(0xFFFFFF, penWidth, graphs::PenStyle::kSolid);
    draw(painter);
  }
  // The guarded image wraps memory owned by GuardedImage, which goes away on return, so copy() is
  // needed to keep the pixels.
  return {guarded.TouchedGuardPixels(), guarded.Image().copy()};
}

int WhitePixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += Rgb(image, x, y) == kWhite;
  return n;
}

TEST(QtPainterClipping, PolylinesPartlyAndWhollyOutside) {
  testing::EnsureApp();
  for (int width : {1, 2}) {
    // Wholly outside, on every side and far away: nothing is drawn.
    const Point outside[] = {
        {-100, -100}, {-10, -50}, {70, 0},           {2000000000, 39},   {5, 41},
        {50, 900},    {-1, -1},   {-2000000000, 60}, {INT_MIN, INT_MIN}, {INT_MIN + 5, INT_MAX}};
    Drawn d = DrawGuarded(width, [&](QtPainter& p) {
      for (int i = 0; i + 1 < 10; i += 2) p.Polyline(&outside[i], 2);
    });
    EXPECT_EQ(d.guardTouched, 0) << width;
    EXPECT_EQ(WhitePixels(d.image), 0) << width;

    // Partly outside: the visible part, also from ends near the integer limits.
    d = DrawGuarded(width, [&](QtPainter& p) {
      const Point across[] = {{-50, 10}, {30, 10}};
      p.Polyline(across, 2);
      const Point diagonal[] = {{-2000000000, -2000000000}, {2000000000, 2000000000}};
      p.Polyline(diagonal, 2);
      const Point vertical[] = {{50, INT_MIN}, {50, INT_MAX}};
      p.Polyline(vertical, 2);
      // Row 40 is the first row outside the 40-row image, so this line only shows where the second
      // pixel of a wide pen reaches upwards.
      const Point below[] = {{-10, 40}, {70, 40}};  // the first row below the image
      p.Polyline(below, 2);
    });
    EXPECT_EQ(d.guardTouched, 0) << width;
    // The end point at x = 30 is drawn as well.
    for (int x = 0; x <= 30; ++x) EXPECT_EQ(Rgb(d.image, x, 10), kWhite) << x;
    EXPECT_NE(Rgb(d.image, 31, 11), kWhite);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(Rgb(d.image, i, i), kWhite) << i;
    for (int y = 0; y < 40; ++y) EXPECT_EQ(Rgb(d.image, 50, y), kWhite) << y;
    if (width == 2) {
      EXPECT_EQ(Rgb(d.image, 15, 9), kWhite) << "a flat line doubles upwards";
      EXPECT_EQ(Rgb(d.image, 49, 20), kWhite) << "a steep line doubles to the left";
      EXPECT_EQ(Rgb(d.image, 5, 39), kWhite) << "a line just below reaches into the image";
    } else {
      EXPECT_NE(Rgb(d.image, 15, 9), kWhite);
      EXPECT_NE(Rgb(d.image, 5, 39), kWhite);
    }
  }
}

TEST(QtPainterClipping, AxisParallelLinesOutsideWriteNothing) {
  testing::EnsureApp();
  // Fourteen points give seven segments; only the three at y = 20, x = 12 and y = 30 cross the
  // image.
  const Point lines[] = {{-30, 5},  {-5, 5},  {65, 7},       {90, 7},      {3, -20},
                         {3, -2},   {8, 45},  {8, 60},       {-10, 20},    {100, 20},
                         {12, -50}, {12, 50}, {INT_MIN, 30}, {INT_MAX, 30}};
  const Drawn d = DrawGuarded(1, [&](QtPainter& p) { p.Lines(lines, 7); });
  EXPECT_EQ(d.guardTouched, 0);
  int white = 0;
  for (int x = 0; x < 60; ++x) {
    EXPECT_EQ(Rgb(d.image, x, 20), kWhite);
    EXPECT_EQ(Rgb(d.image, x, 30), kWhite);
  }
  for (int y = 0; y < 40; ++y) EXPECT_EQ(Rgb(d.image, 12, y), kWhite);
  white = WhitePixels(d.image);
  // The column at x = 12 crosses both rows, so two of its pixels are already counted in the rows.
  EXPECT_EQ(white, 60 + 60 + 40 - 2) << "only the three visible lines";
}

TEST(QtPainterClipping, RingsSetTheSamePixelsAsQtAndStopAtTheEdges) {
  testing::EnsureApp();
  const Drawn fast = DrawGuarded(1, [&](QtPainter& p) {
    // Ellipse takes left, top, right and bottom, with right − left one more than the width passed
    // to Qt: for i = 1, {17, 5, 25, 13} matches QRect(17, 5, 7, 7).
    for (int i = 0; i < 4; ++i) p.Ellipse({5 + 12 * i, 5, 12 + 13 * i, 12 + i}, 0, false);
  });
  QImage reference(60, 40, QImage::Format_RGB32);
  reference.fill(Qt::black);
  {
    QPainter p(&reference);
    // A pen width of 0 is Qt's cosmetic one-pixel pen, which is what the direct path must copy
    // pixel for pixel.
    p.setPen(QPen(Qt::white, 0));
    for (int i = 0; i < 4; ++i) p.drawEllipse(QRect(5 + 12 * i, 5, 6 + i, 6 + i));
  }
  EXPECT_EQ(fast.image, reference);
  EXPECT_EQ(fast.guardTouched, 0);
  // Rings cut by the edges: the corner pixels of the arc inside, nothing outside.
  const Drawn edge = DrawGuarded(1, [&](QtPainter& p) {
    p.Ellipse({-3, -3, 4, 4}, 0, false);
    p.Ellipse({57, 37, 64, 44}, 0, false);
    // This ring lies wholly to the left and adds no pixels.
    p.Ellipse({-1000, 5, -993, 12}, 0, false);
  });
  EXPECT_EQ(edge.guardTouched, 0);
  EXPECT_EQ(Rgb(edge.image, 3, 0), kWhite);
  EXPECT_EQ(Rgb(edge.image, 0, 3), kWhite);
  EXPECT_EQ(Rgb(edge.image, 57, 39), kWhite);
  EXPECT_EQ(Rgb(edge.image, 58, 38), kWhite);
  // Only the two corner arcs give pixels, eight in all.
  EXPECT_EQ(WhitePixels(edge.image), 8);
}

TEST(Pictures, EveryPictureHasANameAndIsSharpAtTwiceTheRatio) {
  testing::EnsureApp();
  using graphs::PictureId;
  const std::pair<PictureId, const char*> pictures[] = {
      {PictureId::kUnvRotate, "UNVROTATE"}, {PictureId::kUnvTranslate, "UNVTRANSLATE"},
      {PictureId::kUnvZoom, "UNVZOOM"},     {PictureId::kUnvEditor, "UNVEDITOR"},
      {PictureId::kUnvPoints, "UNVPOINTS"}, {PictureId::kUnvLines, "UNVLINES"},
      {PictureId::kUnvArrows, "UNVARROWS"}, {PictureId::kExportFrf, "EXPORTFRF"},
      {PictureId::kExportCoh, "EXPORTCOH"}, {PictureId::kExportExc, "EXPORTEXC"},
      {PictureId::kCheckMark, "CHECKMARK"}};
  std::vector<QImage> seen;
  for (const auto& [id, name] : pictures) {
    EXPECT_EQ(graphs::PictureName(id), name);
    const QSize size = graphs::PictureSize(id);
    // The images are taken by reference, and this test compares each one with those of earlier
    // pictures.
    const QImage& one = graphs::PictureImage(id, 1.0);
    const QImage& two = graphs::PictureImage(id, 2.0);
    EXPECT_EQ(one.size(), size) << name;
    EXPECT_EQ(two.size(), size * 2) << name << ": drawn for the ratio, not scaled up";
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    // Something is drawn, and the transparent background stays.
    int opaque = 0;
    for (int y = 0; y < one.height(); ++y)
      for (int x = 0; x < one.width(); ++x) opaque += qAlpha(one.pixel(x, y)) > 200;
    // More than a twentieth of the pixels must be nearly opaque, while the corner stays fully
    // transparent.
    EXPECT_GT(opaque, size.width() * size.height() / 20) << name;
    EXPECT_EQ(qAlpha(one.pixel(0, 0)), 0) << name;
    // Each picture must differ from every picture before it in the list.
    for (const QImage& other : seen) EXPECT_NE(other, one) << name << " looks like another";
    seen.push_back(one);
  }
}

}  // namespace
}  // namespace appgeo
