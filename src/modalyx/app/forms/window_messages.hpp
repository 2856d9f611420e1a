// The two window messages of the measurement as Qt events of the same numbers: the display
// refresh (sent after every new block, posted between replayed blocks) and the engine's stop
// request (always posted), which carries the generation of the measurement that asked.
#pragma once

#include <QEvent>
#include <cstdint>

#include "modalyx/app/session/measurement_workflow.hpp"

namespace appforms {

inline const QEvent::Type kRefreshEvent = static_cast<QEvent::Type>(session::kRefreshMessage);
inline const QEvent::Type kStopRequestEvent = static_cast<QEvent::Type>(session::kStopMessage);

class RefreshEvent : public QEvent {
 public:
  RefreshEvent() : QEvent(kRefreshEvent) {}
};

class StopRequestEvent : public QEvent {
 public:
  StopRequestEvent(int wparam, std::uint64_t generation)
      : QEvent(kStopRequestEvent), wparam(wparam), generation(generation) {}
  const int wparam;
  const std::uint64_t generation;
};

}  // namespace appforms
