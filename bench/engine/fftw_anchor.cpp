#include "fftw_anchor.hpp"

// The yardstick's library is a copy whose fftwf_ symbols carry the prefix anchor_ (see
// rename_fftw_anchor.cmake); its own header declares them under the renamed names.
#define fftwf_plan_dft_r2c_1d anchor_fftwf_plan_dft_r2c_1d
#define fftwf_execute anchor_fftwf_execute
#define fftwf_destroy_plan anchor_fftwf_destroy_plan
#define fftwf_alloc_real anchor_fftwf_alloc_real
#define fftwf_alloc_complex anchor_fftwf_alloc_complex
#define fftwf_free anchor_fftwf_free
#include <fftw3.h>

#include <cstring>

#include "bench_timer.hpp"

namespace bench {

double AnchorFftwNanos(const float* input, int n) {
  float* in = fftwf_alloc_real(2 * n);
  fftwf_complex* out = fftwf_alloc_complex(n + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(2 * n, in, out, FFTW_PATIENT);
  std::memcpy(in, input, sizeof(float) * 2 * n);
  auto run = [&] { fftwf_execute(plan); };
  const double t = ShortCallNanos(run);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  return t;
}

}  // namespace bench
