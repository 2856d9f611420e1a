// Peak markers of the live FRF display: a click on a marked peak (within Tolerance lines of
// the same curve) removes the marker, any other click adds one.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace graphs {

struct TAnalysis {
  std::int32_t Channel = 0;
  std::int32_t Line = 0;
};

class TAnalyses {
 public:
  std::int32_t Tolerance = 2;
  TAnalysis* Last = nullptr;

  void Add(std::int32_t channel, std::int32_t line);
  void Clear();
  std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
  const TAnalysis& Item(std::int32_t i) const { return *items_[i]; }

 private:
  std::vector<std::unique_ptr<TAnalysis>> items_;
};

}  // namespace graphs
