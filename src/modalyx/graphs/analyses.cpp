/*
 * Add toggles a marker: it removes the first marker on the same channel within Tolerance lines, or
 * else appends one and makes it Last.
 */
#include "modalyx/graphs/analyses.hpp"

#include <cstdlib>

#include "common/error_report.hpp"

namespace graphs {

void TAnalyses::Add(std::int32_t channel, std::int32_t line) {
  try {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
      if ((*it)->Channel == channel && std::abs((*it)->Line - line) <= Tolerance) {
        // Last is cleared before erasing, as it would otherwise point at the freed marker.
        if (Last == it->get()) Last = nullptr;
        items_.erase(it);
        return;
      }
    }
    items_.push_back(std::make_unique<TAnalysis>(TAnalysis{channel, line}));
    Last = items_.back().get();
  } catch (const std::exception& e) {
    common::HandleException(e, "Analyses.Add");
  }
}

void TAnalyses::Clear() {
  items_.clear();
  Last = nullptr;
}

}  // namespace graphs
