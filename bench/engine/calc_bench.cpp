// engine exc=<e> resp=<r> lines=<n> block_us=<t> fft_us=<t> update_us=<t> update_vs_stream=<x>
// block: one TAveFRFCalc::Calculate taking one new block on every channel (linear
// averaging); fft: the channel FFT items alone; update: the auto and cross spectrum updates
// alone; stream: a plain complex multiply-accumulate over arrays of the same total size
// (held value += conj(a) * b per line of every spectrum item, vectorised by the compiler),
// measured in the same run.
//
// engine frfs method=<H1|Hv> exc=<e> resp=<r> lines=<n> all_ms=<t> items_ms=<t>
// every FRF of the method (and H1) and every response's coherence of one averaged block: all
// at once (TAveFRFCalc::CalculateAll) and item by item as the displays ask for them (left out,
// "-", where that takes many seconds).

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_timer.hpp"
#include "engine_fakes.hpp"
#include "modalyx/engine/ave_frf_calc.hpp"
#include "modalyx/engine/connections.hpp"
#include "modalyx/engine/windows.hpp"

namespace {

using engine::testing::FakeData;
using engine::testing::FakeSignal;

// held += conj(a) * b, the loop left to the compiler's vectoriser at its best setting for
// this processor, so that it runs at the memory-bound floor rather than below it.
__attribute__((target("avx2,fma"), optimize("O3"))) void StreamMacWide(float* __restrict held,
                                                                       const float* __restrict a,
                                                                       const float* __restrict b,
                                                                       int n) {
  for (int k = 0; k < n; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    held[2 * k] += ar * br + ai * bi;
    held[2 * k + 1] += ar * bi - ai * br;
  }
}

__attribute__((optimize("O3"))) void StreamMacBase(float* __restrict held,
                                                   const float* __restrict a,
                                                   const float* __restrict b, int n) {
  for (int k = 0; k < n; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    held[2 * k] += ar * br + ai * bi;
    held[2 * k + 1] += ar * bi - ai * br;
  }
}

void StreamMac(float* held, const float* a, const float* b, int n) {
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if (wide) {
    StreamMacWide(held, a, b, n);
  } else {
    StreamMacBase(held, a, b, n);
  }
}

struct Rig {
  std::vector<FakeSignal> signals;
  std::shared_ptr<FakeData> data = std::make_shared<FakeData>();
  engine::TAveFRFCalc calc;
  std::vector<float> block;

  Rig(int nexc, int nresp, int n) {
    engine::FRFOptions() = engine::TFRFOptions{};
    std::int16_t key = 1;
    for (int c = 0; c < nexc + nresp; ++c) {
      std::string name = "C";
      name += std::to_string(c);  // "C" + to_string trips a false -Wrestrict in GCC 12
      signals.emplace_back(name, key++);
      data->channels.push_back(signals.back().channel);
      auto entry = std::make_unique<engine::TChListEntry>();
      entry->Key = signals.back().channel->Key();
      (c < nexc ? calc.ExcEntries : calc.RespEntries).push_back(std::move(entry));
    }
    calc.SetWindow(engine::kHanning);
    calc.EstablishConnections(data);
    calc.SetLines(n);
    calc.Reset(true);
    std::mt19937 gen(3);
    std::normal_distribution<float> dist;
    block.resize(2 * n);
    for (auto& v : block) v = dist(gen);
  }

  void Offer() {
    for (auto& s : signals) s.connection->blocks.push_back(block);
  }
};

// Nanoseconds of f for one block, after the blocks were offered outside the timing.
template <class F>
double PerBlock(Rig& rig, F&& f, int repeats) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    rig.Offer();
    best = std::min(best, bench::MinNanos(f, 1, 1));
  }
  return best;
}

void Case(int nexc, int nresp, int lines) {
  const int n = static_cast<int>(std::nearbyint(lines * 1.28));
  Rig rig(nexc, nresp, n);
  const int repeats = nexc * nresp > 100 ? 15 : 60;
  const double block = PerBlock(
      rig, [&] { rig.calc.Calculate(); }, repeats);
  const double fft = PerBlock(
      rig,
      [&] {
        for (auto* item : rig.calc.FFTItems) item->Calculate();
      },
      repeats);
  // Drain what the FFT-only rounds left behind so the update rounds see consistent spectra.
  rig.calc.Calculate();
  auto updates = [&] { rig.calc.UpdateSpectra(); };
  const double update = bench::MinNanos(updates, 1, repeats);

  // The floor: one fused multiply-accumulate pass per item over the same arrays.
  struct Pass {
    const float* a;
    const float* b;
    float* held;
  };
  std::vector<Pass> passes;
  auto lines0 = [](engine::TAveragedItem& item, int i) {
    return reinterpret_cast<const float*>(
        static_cast<engine::TBlockConnection*>(item.Connections.at(i).get())
            ->Source->ComplexBuffer);
  };
  std::vector<std::vector<float>> heldCopies;
  auto add = [&](engine::TAveragedItem& item) {
    heldCopies.emplace_back(2 * n, 0.0f);
    const float* a = lines0(item, 0);
    const float* b = item.GetConnCount() > 1 ? lines0(item, 1) : a;
    passes.push_back({a, b, heldCopies.back().data()});
  };
  for (auto& row : rig.calc.ExcSpectra) {
    for (auto& item : row) add(*item);
  }
  for (auto& item : rig.calc.RespSpectra) add(*item);
  for (auto& row : rig.calc.CrossSpectra) {
    for (auto& item : row) add(*item);
  }
  auto stream = [&] {
    for (const Pass& p : passes) StreamMac(p.held, p.a, p.b, n);
    asm volatile("" ::: "memory");
  };
  const double floor = bench::MinNanos(stream, 1, repeats);
  std::printf(
      "engine exc=%d resp=%d lines=%d block_us=%.1f fft_us=%.1f update_us=%.1f "
      "update_vs_stream=%.2f\n",
      nexc, nresp, lines, block / 1e3, fft / 1e3, update / 1e3, update / floor);
  std::fflush(stdout);
}

void FrfCase(std::uint8_t method, int nexc, int nresp, int lines) {
  const int n = static_cast<int>(std::nearbyint(lines * 1.28));
  Rig rig(nexc, nresp, n);
  std::mt19937 gen(5);
  std::normal_distribution<float> dist;
  for (int b = 0; b < nexc + 2; ++b) {
    for (auto& s : rig.signals) {
      std::vector<float> block(2 * n);
      for (auto& v : block) v = dist(gen);
      s.connection->blocks.push_back(std::move(block));
    }
  }
  rig.calc.Calculate();
  engine::FRFOptions().FRFMethod = method;
  auto invalidate = [&] {
    for (auto* lists : {&rig.calc.FRFs, &rig.calc.H1FRFs}) {
      for (auto& row : *lists) {
        for (auto& tf : row) tf->Valid = 0;
      }
    }
  };
  std::vector<std::vector<float>> gamma;
  const double all = bench::MinNanos(
      [&] {
        invalidate();
        rig.calc.CalculateAll(&gamma);
      },
      1, 5);
  engine::TCoherence coherence;
  coherence.Calc = &rig.calc;
  char items[32] = "-";
  if (method == engine::kH1 || nexc * nresp <= 32) {
    const double nanos = bench::MinNanos(
        [&] {
          invalidate();
          for (int r = 0; r < nresp; ++r) {
            coherence.RespIndex = r;
            coherence.Calculate();
            rig.calc.FRFs[0][r]->Calculate();
          }
        },
        1, 1);
    std::snprintf(items, sizeof items, "%.1f", nanos / 1e6);
  }
  std::printf("engine frfs method=%s exc=%d resp=%d lines=%d all_ms=%.1f items_ms=%s\n",
              method == engine::kH1 ? "H1" : "Hv", nexc, nresp, lines, all / 1e6, items);
  std::fflush(stdout);
  engine::FRFOptions() = engine::TFRFOptions{};
}

}  // namespace

// With an argument, only that group runs ("blocks" or "frfs"), e.g. under a profiler.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  if (only.empty() || only == "blocks") {
    Case(1, 1, 800);
    Case(2, 16, 3200);
    Case(8, 64, 6400);
  }
  if (only.empty() || only == "frfs") {
    FrfCase(engine::kH1, 2, 16, 3200);
    FrfCase(engine::kH1, 8, 64, 6400);
    FrfCase(engine::kHv, 2, 16, 3200);
    FrfCase(engine::kHv, 8, 64, 6400);
  }
  return 0;
}
