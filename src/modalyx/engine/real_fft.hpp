#pragma once
// The windowed spectrum of one channel: packs a block of real samples, windows it,
// transforms it and stores the gain-scaled complex conjugate of each line.

#include <cstdint>
#include <vector>

#include "modalyx/engine/math_items.hpp"

namespace engine {

// Reciprocal of the mean value of each window type (1 for rectangular and decay).
float WindowGain(std::uint8_t windowType);

class TRealFFT : public TBlockMathItem {
 public:
  std::uint8_t WindowType = 0;
  std::int32_t WindowParam = 0;
  float BlockMin = 3.4e38f;
  float BlockMax = -3.4e38f;
  float LevelHold = -3.4e38f;
  std::uint8_t Prepared = 0;
  std::vector<float> TimeData;

  TRealFFT();
  // True when a new block was taken in and transformed.
  bool Calculate() override;
  void Clear() override;
  void PrepareInput();
  void ScaleResult(bool conjugate);

 protected:
  std::int32_t ComplexCapacity(std::int32_t n) const override { return n > 0 ? 2 * n + 1 : 0; }

 private:
  void Window();
};

}  // namespace engine
