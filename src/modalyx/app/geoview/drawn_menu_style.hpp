// The look of the three drop-down menus of the analysis tool bar (animation mode, function
// export, clipboard): a grey strip at the left, white behind the caption, a light-blue fill
// with a blue frame under the pointer, the export pictures or a check mark in the strip.
// Set it on those menus only (QWidget::setStyle); everything else is left to the base style.
#pragma once

#include <QIcon>
#include <QProxyStyle>

#include "modalyx/graphs/painter.hpp"

namespace appgeo {

// Colours 0x00BBGGRR as the menus draw them.
inline constexpr std::uint32_t kMenuStripColour = 0xCBBDB9;
inline constexpr std::uint32_t kMenuSelectedFill = 0xEFD3C6;
inline constexpr std::uint32_t kMenuSelectedFrame = 0xC66931;

// A drawn picture as an icon, sharp at 100 % and 200 %.
QIcon PictureIcon(graphs::PictureId id);

class DrawnMenuStyle : public QProxyStyle {
 public:
  DrawnMenuStyle();

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
};

}  // namespace appgeo
