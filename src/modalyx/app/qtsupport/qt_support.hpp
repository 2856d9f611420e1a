// What every widget of the window program needs: sizes at the screen's resolution, colours of
// the logic (0x00BBGGRR), text conversion, and the guard every slot and event handler runs its
// body in, so that no exception crosses the Qt event loop.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/error_report.hpp"

namespace appqt {

// A size given in pixels at 96 dpi, at the widget's logical resolution.
inline int Scaled(const QWidget* widget, int pixels) {
  return qRound(pixels * widget->logicalDpiY() / 96.0);
}

// 0x00BBGGRR → QColor.
inline QColor ColorFromBgr(std::uint32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

inline QString ToQt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text) { return text.toStdString(); }

// Runs a handler's body; an exception goes to the application's error report with the
// handler's place name, and the handler returns.
template <class Body>
void GuardedSlot(const char* place, Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    try {
      common::HandleException(e, place);
    } catch (const std::exception& unreported) {
      qWarning("%s", unreported.what());
    } catch (...) {
      qWarning("Unknown error while reporting in %s", place);
    }
  } catch (...) {
    try {
      common::HandleException(std::runtime_error("Unknown error"), place);
    } catch (...) {
      qWarning("Unknown error in %s", place);
    }
  }
}

}  // namespace appqt
