#pragma once
// The FFTW yardstick (built with every x86 codelet, linked under renamed symbols): time of one
// single-precision real-to-complex transform of 2n samples, out of place, with the plan
// FFTW_PATIENT finds, minimum of repeats.

namespace bench {

double AnchorFftwNanos(const float* input, int n);

}  // namespace bench
