#include <immintrin.h>

#include <cstdint>

#include "modalyx/engine/simd_kernels.hpp"

namespace engine::simd {
namespace {
#include "modalyx/engine/simd_vectors.hpp"
#include "modalyx/engine/simd_stockham_impl.hpp"
}  // namespace

float* StockhamAvx2(const StockhamTables& t, float* data, float* work) {
  return StockhamRun<VecAvx2>(t, data, work);
}

}  // namespace engine::simd
