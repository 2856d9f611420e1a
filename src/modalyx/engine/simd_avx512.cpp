// GCC 12's AVX-512 intrinsics initialise their "undefined" operands from themselves.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include <cstdint>

#include "modalyx/engine/simd_kernels.hpp"

namespace engine::simd {
namespace {
#include "modalyx/engine/simd_vectors.hpp"
#include "modalyx/engine/simd_stockham_impl.hpp"
}  // namespace

float* StockhamAvx512(const StockhamTables& t, float* data, float* work) {
  return StockhamRun<VecAvx512>(t, data, work);
}

}  // namespace engine::simd
