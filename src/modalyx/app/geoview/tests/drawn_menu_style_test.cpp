/*
 * Checks how DrawnMenuStyle paints a single menu item by drawing it into an image and sampling
 * pixels. The checks cover the coloured strip on the left with white to its right, the framed fill
 * of a selected item, the caption, the check mark, and an export picture in place of the check.
 * Draw turns an Item into a QStyleOptionMenuItem and calls drawControl. AnyPixelIn scans a
 * rectangle for any pixel that passes a test.
 */
#include "modalyx/app/geoview/drawn_menu_style.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <functional>
#include <utility>

#include "modalyx/app/qtsupport/qt_support.hpp"

namespace appgeo {
namespace {

// Fonts, icons and painting need a QApplication. It is created once and kept for the whole run,
// and argc and argv are static because QApplication keeps a reference to argc.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "app_geoview_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

struct Item {
  Item(QString caption, bool isSelected = false, bool isCheckable = false, bool isChecked = false,
       QIcon picture = QIcon())
      : text(std::move(caption)),
        selected(isSelected),
        checkable(isCheckable),
        checked(isChecked),
        icon(std::move(picture)) {}
  QString text;
  bool selected;
  bool checkable;
  bool checked;
  QIcon icon;
};

// One menu item drawn by the style into a white 200 × 22 image.
QImage Draw(const DrawnMenuStyle& style, const Item& item) {
  QImage image(200, 22, QImage::Format_RGB32);
  // Any pixel the style leaves unpainted stays magenta and so fails the white and strip checks.
  image.fill(Qt::magenta);
  QStyleOptionMenuItem option;
  option.rect = image.rect();
  option.text = item.text;
  option.menuItemType = QStyleOptionMenuItem::Normal;
  // Checkable items are drawn as Exclusive, like the radio-grouped tool-bar drop-downs.
  option.checkType = item.checkable ? QStyleOptionMenuItem::Exclusive
                                    : QStyleOptionMenuItem::NotCheckable;
  option.checked = item.checked;
  option.icon = item.icon;
  option.font = QApplication::font();
  option.state = QStyle::State_Enabled;
  if (item.selected) option.state |= QStyle::State_Selected;
  QPainter painter(&image);
  style.drawControl(QStyle::CE_MenuItem, &option, &painter);
  return image;
}

// Both bounds are inclusive. QRect(30, 3, 60, 18) scans x 30 to 89 and y 3 to 20.
bool AnyPixelIn(const QImage& image, QRect area, const std::function<bool(QColor)>& test) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (test(image.pixelColor(x, y))) return true;
  return false;
}

TEST(DrawnMenuStyle, StripFillFrameCaptionAndPictures) {
  EnsureApp();
  const DrawnMenuStyle style;
  const QColor strip = appqt::ColorFromBgr(kMenuStripColour);
  const QColor fill = appqt::ColorFromBgr(kMenuSelectedFill);
  const QColor frame = appqt::ColorFromBgr(kMenuSelectedFrame);
  const auto dark = [](QColor c) { return c.lightness() < 100; };

  // The strip ends at x 24 and the white area starts at x 25.
  const QImage normal = Draw(style, {"&Real"});
  EXPECT_EQ(normal.pixelColor(2, 11), strip);
  EXPECT_EQ(normal.pixelColor(24, 11), strip);
  EXPECT_EQ(normal.pixelColor(25, 11), QColor(Qt::white));
  EXPECT_EQ(normal.pixelColor(190, 11), QColor(Qt::white));
  EXPECT_TRUE(AnyPixelIn(normal, QRect(30, 3, 60, 18), dark)) << "the caption in black at x 30";
  // QRect(0, 0, 29, 22) covers x 0 to 28, so it includes the whole strip and the gap before the
  // caption.
  EXPECT_FALSE(AnyPixelIn(normal, QRect(0, 0, 29, 22), dark)) << "nothing in the strip";
  EXPECT_EQ(normal, Draw(style, {"Real"})) << "the hot-key mark is not drawn";

  const QImage selected = Draw(style, {"&Real", true});
  // Opposite corners of the 200 × 22 image carry the frame colour.
  EXPECT_EQ(selected.pixelColor(0, 0), frame);
  EXPECT_EQ(selected.pixelColor(199, 21), frame);
  EXPECT_EQ(selected.pixelColor(10, 11), fill) << "no strip under the pointer";
  EXPECT_EQ(selected.pixelColor(190, 11), fill);

  // A checked item shows the check mark in the strip; an item with an export picture shows
  // the picture instead, one pixel further right and down when not selected.
  const QImage checked = Draw(style, {"&Complex", false, true, true});
  // Scans x 5 to 20 and y 1 to 16, where the check mark stands.
  EXPECT_TRUE(AnyPixelIn(checked, QRect(5, 1, 16, 16), [&](QColor c) { return c != strip; }));
  const QImage unchecked = Draw(style, {"&Complex", false, true, false});
  EXPECT_FALSE(AnyPixelIn(unchecked, QRect(0, 0, 25, 22), [&](QColor c) { return c != strip; }));

  const QIcon picture = PictureIcon(graphs::PictureId::kExportFrf);
  const QImage exportItem = Draw(style, {"&FRF data", false, true, true, picture});
  const QImage exportSelected = Draw(style, {"&FRF data", true, true, true, picture});
  // Where the picture's pixels lie in the strip.
  const auto pictureBox = [](const QImage& image, QColor background, QColor border) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < 25; ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c != background && c != border) box |= QRect(x, y, 1, 1);
      }
    return box;
  };
  const QRect plain = pictureBox(exportItem, strip, strip);
  const QRect under = pictureBox(exportSelected, fill, frame);
  ASSERT_FALSE(plain.isEmpty());
  ASSERT_FALSE(under.isEmpty());
  EXPECT_EQ(plain.topLeft() - under.topLeft(), QPoint(1, 1))
      << "one pixel further right and down when not selected";
  EXPECT_NE(exportItem, checked) << "the picture, not the check mark";
}

}  // namespace
}  // namespace appgeo
