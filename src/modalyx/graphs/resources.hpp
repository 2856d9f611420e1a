// The pictures and mouse cursors the graphs show, drawn here rather than loaded from files:
// "CURSOR2" (the data cursor, XOR-drawn), "ZOOMPLUS", "ZOOMMINUS", "EDIT", "ZOOM", and the
// cursors 1 "ENTERV", 4 "ASY", 7 "ZOOM"; the geometry canvas's tool bar (24 × 24: "UNVROTATE",
// "UNVTRANSLATE", "UNVZOOM", "UNVEDITOR", "UNVPOINTS", "UNVLINES", "UNVARROWS") and the
// pictures of the drawn menus (16 × 16: "EXPORTFRF", "EXPORTCOH", "EXPORTEXC", "CHECKMARK").
// Each is drawn for the device pixel ratio asked for, so it stays sharp at 200 % scaling.
#pragma once

#include <QCursor>
#include <QImage>
#include <string_view>

#include "modalyx/graphs/painter.hpp"

namespace graphs {

// Size in logical pixels.
QSize PictureSize(PictureId id);
// The picture for a device pixel ratio (cached); ARGB32 premultiplied, transparent
// background except for "CURSOR2", which is white on black for XOR drawing.
const QImage& PictureImage(PictureId id, qreal devicePixelRatio);
// Resource name of a picture ("CURSOR2", "ZOOMPLUS", …).
std::string_view PictureName(PictureId id);
// The mouse cursor of an id (1, 4, 7, −7, −9; anything else the arrow).
QCursor CursorFor(int id, qreal devicePixelRatio);

}  // namespace graphs
