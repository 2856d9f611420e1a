// Builds the display list of one paint from the procedure and the control's view state: header,
// step band with the buttons, channel page, run table, entry fields of the attach pages, polar
// plot(s) with the trace, current values, rotor sketch and result panel. Every distance is given
// at 96 dpi and scaled by the paint's factor.
#pragma once

#include <vector>

#include "balancing_procedure.hpp"
#include "display_list.hpp"
#include "plot_state.hpp"

namespace gyrobal::vc {

struct PaintView {
  PixelRect area;
  double scale = 1.0;      // logical dpi / 96
  bool light = false;      // light background: black text, darker run colours
  bool acquiring = false;
  bool showNames = false;
  int stopCounter = 0;     // 0 … 21, the dots around STOP
  int focus = 0;           // focused entry (0 none, 3 a table cell)
  int focusColumn = 0;
  const TraceRing* trace = nullptr;
  const ControlChannels* channels = nullptr;  // may be null
};

// The colour of run row `row` (from 1); with the light flag each channel reduced by 40 %.
Rgb RunColor(int row, bool light);

// Builds the page; `scale` is the plot scale memory, advanced by this paint.
DisplayList BuildPage(const BalancingProcedure& procedure, const PaintView& view,
                      PlotScale& scale);

}  // namespace gyrobal::vc
