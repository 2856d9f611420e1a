// The window program's common widget helpers as the analysis widgets use them.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "common/curve_colors.hpp"
#include "common/error_report.hpp"
#include "modalyx/app/qtsupport/qt_support.hpp"

namespace appanalysis {

using appqt::GuardedSlot;
using appqt::Scaled;
using appqt::ToQt;

inline QColor ToQColor(common::ColorRef bgr) { return appqt::ColorFromBgr(bgr); }

}  // namespace appanalysis
