// fft n=<complex points> ours_ns=<t> fftw_ns=<t> ratio=<ours/fftw>
//     [fftw_best_ns=<t> ratio_best=<ours/best>]  (when built with FFTW_ANCHOR_PREFIX)
// ours: one TFFT::Calculate on a prepared plan (the transform and the split step); FFTW:
// single-precision real-to-complex of the same 2n samples, FFTW_MEASURE, out of place.
// Our transform works in place, so each call first restores the input; the time of that
// copy alone is measured in the same way and taken off. The yardstick (fftw_anchor.hpp) is
// FFTW built with all its x86 codelets and planned with FFTW_PATIENT.

#include <fftw3.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_timer.hpp"
#ifdef ENGINE_BENCH_FFTW_ANCHOR
#include "fftw_anchor.hpp"
#endif
#include "common/aligned_memory.hpp"
#include "modalyx/engine/fft.hpp"

namespace {

struct AlignedFloats {
  float* p = nullptr;
  explicit AlignedFloats(int n) { common::GetMemAlign(p, n, 64); }
  ~AlignedFloats() { common::FreeAndNilAlign(p); }
};

double OursNanos(const std::vector<float>& input, int n) {
  engine::TFFT plan;
  plan.Length = 2 * n;
  plan.Init();
  AlignedFloats work(2 * n);
  const std::size_t bytes = sizeof(float) * 2 * n;
  auto copy = [&] { std::memcpy(work.p, input.data(), bytes); };
  auto both = [&] {
    copy();
    plan.Calculate(work.p);
  };
  int calls = 0;
  const double total = bench::ShortCallNanos(both, &calls);
  const double copyOnly = bench::MinNanos(
      [&] {
        copy();
        asm volatile("" ::: "memory");
      },
      calls, 61);
  return total - copyOnly;
}

double FftwNanos(const std::vector<float>& input, int n) {
  float* in = fftwf_alloc_real(2 * n);
  fftwf_complex* out = fftwf_alloc_complex(n + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(2 * n, in, out, FFTW_MEASURE);
  std::memcpy(in, input.data(), sizeof(float) * 2 * n);
  auto run = [&] { fftwf_execute(plan); };
  const double t = bench::ShortCallNanos(run);
  fftwf_destroy_plan(plan);
  fftwf_free(in);
  fftwf_free(out);
  return t;
}

}  // namespace

int main() {
  std::mt19937 gen(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int n : {128, 256, 512, 1024, 2048, 4096, 8192}) {
    std::vector<float> input(2 * n);
    for (auto& v : input) v = dist(gen);
    const double ours = OursNanos(input, n);
    const double fftw = FftwNanos(input, n);
    std::printf("fft n=%d ours_ns=%.0f fftw_ns=%.0f ratio=%.2f", n, ours, fftw, ours / fftw);
#ifdef ENGINE_BENCH_FFTW_ANCHOR
    const double best = bench::AnchorFftwNanos(input.data(), n);
    std::printf(" fftw_best_ns=%.0f ratio_best=%.2f", best, ours / best);
#endif
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}
