// Draws a display list on the host's painter; nothing else happens here.
#pragma once

class QPainter;

namespace gyrobal::vc {

struct DisplayList;

void Render(QPainter& painter, const DisplayList& list);

}  // namespace gyrobal::vc
