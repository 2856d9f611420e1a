/*
 * Draws menu items itself on top of a Fusion base style. drawControl paints each menu item that is
 * not a separator: the strip or the selection, then a picture or check mark, then the caption.
 * sizeFromContents measures those items from the same layout constants, and pixelMetric makes the
 * menu frame and margins one pixel. Separators and every other element, size and metric go to the
 * proxied Fusion style, so the constants below set both where the caption is drawn and how wide it
 * is measured.
 */
#include "modalyx/app/geoview/drawn_menu_style.hpp"

#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

#include "modalyx/app/qtsupport/qt_support.hpp"
#include "modalyx/graphs/resources.hpp"

namespace appgeo {

namespace {

// The caption starts at kCaptionX, 5 pixels past the end of this strip.
constexpr int kStripWidth = 25;
constexpr int kCaptionX = 30;
constexpr int kCaptionTop = 3;
constexpr int kPictureSize = 16;
// Lower bound only: sizeFromContents uses the larger of this and the font height plus twice
// kCaptionTop.
constexpr int kItemHeight = 22;

QPixmap PicturePixmap(graphs::PictureId id, qreal dpr) {
  return QPixmap::fromImage(graphs::PictureImage(id, dpr));
}

// The caption without its hot-key mark: the menus put "&" in front of the first letter.
QString Caption(const QString& text) {
  // Keeps only the text before the first tab, which drops the shortcut text Qt appends after '\t';
  // e.g. "&Copy\tCtrl+C" becomes "&Copy" here and "Copy" after the next line.
  QString caption = text.section('\t', 0, 0);
  if (caption.startsWith('&')) caption.remove(0, 1);
  caption.replace("&&", "&");
  return caption;
}

}  // namespace

// A 1x and a 2x pixmap, so QIcon can hand drawControl the one matching the painter's pixel ratio.
QIcon PictureIcon(graphs::PictureId id) {
  QIcon icon;
  icon.addPixmap(PicturePixmap(id, 1.0));
  icon.addPixmap(PicturePixmap(id, 2.0));
  return icon;
}

// QProxyStyle takes ownership of the style that QStyleFactory creates.
DrawnMenuStyle::DrawnMenuStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void DrawnMenuStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  // The cast gives null for options that are not menu item options, and those go to the base
  // style.
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element != CE_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  const QRect r = item->rect;
  // A highlighted item that is disabled is drawn like an unselected one.
  const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
  painter->save();
  if (selected) {
    painter->fillRect(r, appqt::ColorFromBgr(kMenuSelectedFill));
    painter->setPen(appqt::ColorFromBgr(kMenuSelectedFrame));
    // A one-pixel pen makes drawRect cover one pixel more in each direction, so the frame
    // rectangle is shrunk to stay inside the item.
    painter->drawRect(r.adjusted(0, 0, -1, -1));
  } else {
    painter->fillRect(QRect(r.left(), r.top(), kStripWidth, r.height()),
                      appqt::ColorFromBgr(kMenuStripColour));
    painter->fillRect(QRect(r.left() + kStripWidth, r.top(), r.width() - kStripWidth, r.height()),
                      Qt::white);
  }
  // Pictures are fetched at the device's physical resolution, or at 1.0 when the painter has no
  // device.
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  if (!item->icon.isNull()) {
    // An export picture: at the left edge, one pixel lower when selected, one pixel further
    // right and down otherwise.
    const int shift = selected ? 0 : 1;
    const QPixmap picture = item->icon.pixmap(QSize(kPictureSize, kPictureSize), dpr);
    painter->drawPixmap(r.left() + shift, r.top() + 1 + shift, picture);
  } else if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
    painter->drawPixmap(r.left() + 5, r.top() + 1,
                        PicturePixmap(graphs::PictureId::kCheckMark, dpr));
  }
  painter->setPen(item->state & State_Enabled ? QColor(Qt::black) : QColor(Qt::gray));
  painter->setFont(item->font);
  // The caption box runs from kCaptionX to 4 pixels short of the right edge; e.g. a 200x22 item
  // gives a 166x19 box at (30, 3) within the item.
  const QRect text(r.left() + kCaptionX, r.top() + kCaptionTop, r.width() - kCaptionX - 4,
                   r.height() - kCaptionTop);
  painter->drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    Caption(item->text));
  painter->restore();
}

QSize DrawnMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                       const QSize& size, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || !item || item->menuItemType == QStyleOptionMenuItem::Separator) {
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }
  const QFontMetrics metrics(item->font);
  // Width is the caption start, the caption's advance and 24 pixels more, ignoring the incoming
  // size; e.g. a 60-pixel caption gives 114.
  const int width = kCaptionX + metrics.horizontalAdvance(Caption(item->text)) + 24;
  // e.g. a font 15 pixels high gives max(22, 21) = 22, and a 20-pixel font gives 26.
  const int height = std::max(kItemHeight, metrics.height() + 2 * kCaptionTop);
  return {width, height};
}

int DrawnMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
  switch (metric) {
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
      return 1;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

}  // namespace appgeo
