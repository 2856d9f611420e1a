// Hv of one line for many responses at once: each lane of a vector of doubles carries one
// response through the steps of THvLine's scalar solve (included by the per-instruction-set
// translation units inside an unnamed namespace; the compiler maps the vector extension onto
// the registers of that instruction set). Every lane does the same work, so the responses of a
// block share the loads of G_xx's eigenvectors and the root steps run until the slowest lane of
// the block has converged; a converged lane keeps its root.

template <int kLanes>
struct HvLanes {
  typedef double Vec __attribute__((vector_size(kLanes * sizeof(double))));
};

template <int kLanes>
inline typename HvLanes<kLanes>::Vec HvSplat(double value) {
  typename HvLanes<kLanes>::Vec v;
  for (int j = 0; j < kLanes; ++j) v[j] = value;
  return v;
}

// Lane-wise square root in one instruction (a loop over the lanes would go through the
// library's sqrt, which checks for errno).
template <int kLanes>
inline typename HvLanes<kLanes>::Vec HvSqrt(typename HvLanes<kLanes>::Vec v) {
#if defined(__AVX512F__)
  if constexpr (kLanes == 8) return (typename HvLanes<kLanes>::Vec)_mm512_sqrt_pd((__m512d)v);
#endif
#if defined(__AVX__)
  if constexpr (kLanes == 4) return (typename HvLanes<kLanes>::Vec)_mm256_sqrt_pd((__m256d)v);
#endif
  if constexpr (kLanes == 2) return (typename HvLanes<kLanes>::Vec)_mm_sqrt_pd((__m128d)v);
  static_assert(kLanes == 2 || kLanes == 4 || kLanes == 8);
  __builtin_unreachable();
}

// The responses [first, first + kLanes) of the line (lanes past count get g = 0, which leaves
// them unsolved, and are not stored).
template <int kLanes>
void HvBlock(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
             std::int32_t first, std::int32_t count, float* h, std::uint8_t* solved) {
  using Vec = typename HvLanes<kLanes>::Vec;
  const int n = e.size;
  const int lanes = count - first < kLanes ? count - first : kLanes;
  Vec gr[kHvMaxSize], gi[kHvMaxSize], cr[kHvMaxSize], ci[kHvMaxSize], w[kHvMaxSize];
  Vec power = HvSplat<kLanes>(0);
  for (int i = 0; i < n; ++i) {
    const float* row = g + 2 * (i * stride + first);
    for (int j = 0; j < kLanes; ++j) {
      gr[i][j] = j < lanes ? row[2 * j] : 0.0;
      gi[i][j] = j < lanes ? row[2 * j + 1] : 0.0;
    }
  }
  for (int j = 0; j < kLanes; ++j) power[j] = j < lanes ? gyy[2 * (first + j)] : 0.0;

  // c = V^H g and the weights |c_k|^2 of the secular equation.
  Vec total = HvSplat<kLanes>(0);
  for (int k = 0; k < n; ++k) {
    Vec sr = HvSplat<kLanes>(0), si = HvSplat<kLanes>(0);
    for (int i = 0; i < n; ++i) {
      const double vr = e.vectorsRe[i * n + k], vi = e.vectorsIm[i * n + k];
      sr += vr * gr[i] + vi * gi[i];
      si += vr * gi[i] - vi * gr[i];
    }
    cr[k] = sr;
    ci[k] = si;
    w[k] = sr * sr + si * si;
    total += w[k];
  }

  // The root below the smallest eigenvalue, step for step as THvLine::SmallestRoot takes it.
  const double pole = e.smallest;
  const auto modelRoot = [pole](Vec a, Vec b) {
    const Vec half = 0.5 * (a - pole);
    return 0.5 * (a + pole) - HvSqrt<kLanes>(half * half + b);
  };
  Vec lo = modelRoot(power, total), hi = HvSplat<kLanes>(pole);
  Vec rest = HvSplat<kLanes>(0);
  for (int k = 0; k < n; ++k) rest += w[k] * e.gapInverse[k];
  const Vec start = modelRoot(power - rest, w[e.smallestIndex]);
  Vec x = start > lo ? start : lo, root = x;
  const double tolerance = e.tolerance;
  // Lanes still stepping: not those with nothing to solve, nor those with a non-finite weight.
  auto active = (total != 0.0) & (total == total) & (power == power);
  for (int step = 0; step < kHvMaxRootSteps; ++step) {
    bool any = false;
    for (int j = 0; j < kLanes; ++j) any |= active[j] != 0;
    if (!any) break;
    Vec psi = HvSplat<kLanes>(0), slope = HvSplat<kLanes>(0);
    for (int k = 0; k < n; ++k) {
      const Vec d = 1.0 / (e.values[k] - x);
      psi += w[k] * d;
      slope += w[k] * d * d;
    }
    const Vec f = power - x - psi;
    const auto exact = active & (f == 0.0);
    root = exact ? x : root;
    active &= ~exact;
    lo = (active & (f > 0.0)) ? x : lo;
    hi = (active & ~(f > 0.0)) ? x : hi;
    const Vec gap = pole - x;
    const Vec b = slope * gap * gap;
    Vec next = modelRoot(power - (psi - b / gap), b);
    Vec change = next - x;
    change = change < 0.0 ? -change : change;
    Vec allowed = 1e-8 * (pole - next);
    allowed = allowed < tolerance ? HvSplat<kLanes>(tolerance) : allowed;
    const auto converged = active & (change <= allowed);
    Vec clamped = next < lo ? lo : next;
    clamped = clamped > hi ? hi : clamped;
    root = converged ? clamped : root;
    active &= ~converged;
    next = ((next > lo) & (next < hi)) ? next : 0.5 * (lo + hi);
    const auto closed = active & (hi - lo <= tolerance);
    root = closed ? next : root;
    active &= ~closed;
    x = active ? next : x;
  }
  root = active ? x : root;

  // h = V (Lambda - x)^-1 c.
  for (int k = 0; k < n; ++k) {
    const Vec scale = 1.0 / (e.values[k] - root);
    cr[k] *= scale;
    ci[k] *= scale;
  }
  const Vec margin = pole - root;
  for (int j = 0; j < lanes; ++j) {
    solved[first + j] = total[j] != 0 && margin[j] > 1e-9 * e.largest;
  }
  for (int row = 0; row < n; ++row) {
    Vec sr = HvSplat<kLanes>(0), si = HvSplat<kLanes>(0);
    for (int k = 0; k < n; ++k) {
      const double vr = e.vectorsRe[row * n + k], vi = e.vectorsIm[row * n + k];
      sr += vr * cr[k] - vi * ci[k];
      si += vr * ci[k] + vi * cr[k];
    }
    float* out = h + 2 * (row * stride + first);
    for (int j = 0; j < lanes; ++j) {
      out[2 * j] = static_cast<float>(sr[j]);
      out[2 * j + 1] = static_cast<float>(si[j]);
    }
  }
}

template <int kLanes>
void HvResponsesImpl(const HvEigen& e, const float* g, std::size_t stride, const float* gyy,
                     std::int32_t count, float* h, std::uint8_t* solved) {
  for (std::int32_t first = 0; first < count; first += kLanes) {
    HvBlock<kLanes>(e, g, stride, gyy, first, count, h, solved);
  }
}
