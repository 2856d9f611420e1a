#pragma once
// Minimum-of-repeats timing: other builds share the machine, so the fastest run is the one
// least disturbed.

#include <algorithm>
#include <chrono>
#include <limits>

namespace bench {

// Nanoseconds per call of f: the minimum over `repeats` rounds of `calls` calls each.
template <class F>
double MinNanos(F&& f, int calls, int repeats = 15) {
  double best = std::numeric_limits<double>::max();
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    const auto end = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(end - start).count() / calls);
  }
  return best;
}

// Enough calls to keep one round near the given time for a call of about `estimate` ns.
inline int CallsFor(double estimateNs, double roundNs = 2e6) {
  return std::max(1, static_cast<int>(roundNs / std::max(estimateNs, 1.0)));
}

// Per-call time of a short call (below some microseconds) on a loaded machine: many short
// rounds, so that some of them run undisturbed. Returns the call count of a round too.
template <class F>
double ShortCallNanos(F&& f, int* callsPerRound = nullptr) {
  const int calls = CallsFor(MinNanos(f, 10, 3), 5e5);
  if (callsPerRound) *callsPerRound = calls;
  return MinNanos(f, calls, 61);
}

}  // namespace bench
