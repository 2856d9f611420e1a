// Self-sorting (Stockham) transform of n = 2^k points: one radix-2 pass, a radix-4, -8 or -16
// head pass (StockhamHeadRadix), radix-16 passes (each worth two radix-4 passes) and a last
// radix-4 or radix-2 pass for what remains; each pass reads one buffer and writes the other.
// Included by the per-instruction-set translation units inside an unnamed namespace, after
// simd_vectors.hpp.

// Padding after each row of the padded layout (PaddedRun): one cache line.
constexpr int kRowPadPoints = 8;

// Where the points of a buffer lie: one after the other (Flat, the passes' default, which
// compiles to the plain index), or in rows of 2^rowShift points with pad points after each
// (Padding, the layout of PaddedRun).
struct Flat {
  static constexpr int At(int i) { return i; }
};
struct Padding {
  int rowShift;  // rows of 2^rowShift points
  int pad;       // points of padding after each row
  int At(int i) const { return i + pad * (i >> rowShift); }
};

// Radix-2 pass over all n points: y[2p] = a + b, y[2p+1] = (a - b) w^p, a = x[p], b = x[p+n/2].
template <class T, class Out = Flat>
void Radix2Pass(const float* x, float* y, const float* join, int n, Out out = {}) {
  using V = typename T::V;
  const int half = n / 2;
  for (int p = 0; p < half; p += T::kComplex) {
    const V a = T::Load(x + 2 * p);
    const V b = T::Load(x + 2 * (p + half));
    const V s = T::Add(a, b);
    const V w = T::Load(join + 2 * p);
    const V d = T::Mul(T::Sub(a, b), T::DupRe(w), T::DupIm(w));
    V lo, hi;
    T::Interleave(s, d, lo, hi);
    float* to = y + 2 * out.At(2 * p);
    T::Store(to, lo);
    T::Store(to + 2 * T::kComplex, hi);
  }
}

// In-register 4-point DFT: (a0, a1, a2, a3) becomes (y0, y1, y2, y3).
template <class T>
void Dft4(typename T::V& a0, typename T::V& a1, typename T::V& a2, typename T::V& a3) {
  using V = typename T::V;
  const V apc = T::Add(a0, a2), amc = T::Sub(a0, a2);
  const V bpd = T::Add(a1, a3), jbmd = T::MulMinusJ(T::Sub(a1, a3));
  a0 = T::Add(apc, bpd);
  a1 = T::Add(amc, jbmd);
  a2 = T::Sub(apc, bpd);
  a3 = T::Sub(amc, jbmd);
}

template <class T>
typename T::V MulConst(typename T::V x, float re, float im) {
  return T::Mul(x, T::Set1(re), T::Set1(im));
}

// The in-register DFTs are always inlined: their arrays must stay in registers.

// In-register 16-point DFT of a[0 .. 15]: a 4 x 4 decomposition with the inner twiddles
// exp(-2 pi i j k / 16) as constants. The result is left in transposed order.
template <class T>
[[gnu::always_inline]] inline void Dft16(typename T::V* a) {
  constexpr float c1 = 0.92387953251128674f, s1 = 0.38268343236508977f;
  constexpr float h = 0.70710678118654752f;
#pragma GCC unroll 4
  for (int j1 = 0; j1 < 4; ++j1) Dft4<T>(a[j1], a[j1 + 4], a[j1 + 8], a[j1 + 12]);
  // a[j1 + 4 k1] now holds B[j1][k1]; scale by exp(-2 pi i j1 k1 / 16).
  a[5] = MulConst<T>(a[5], c1, -s1);
  a[6] = MulConst<T>(a[6], h, -h);
  a[7] = MulConst<T>(a[7], s1, -c1);
  a[9] = MulConst<T>(a[9], h, -h);
  a[10] = T::MulMinusJ(a[10]);
  a[11] = MulConst<T>(a[11], -h, -h);
  a[13] = MulConst<T>(a[13], s1, -c1);
  a[14] = MulConst<T>(a[14], -h, -h);
  a[15] = MulConst<T>(a[15], -c1, s1);
#pragma GCC unroll 4
  for (int k1 = 0; k1 < 4; ++k1) {
    Dft4<T>(a[4 * k1], a[4 * k1 + 1], a[4 * k1 + 2], a[4 * k1 + 3]);
  }
  // a[4 k1 + k2] now holds X[k1 + 4 k2].
}

// Radix-16 pass on sub-transforms of length 16m spaced s points apart (s >= T::kComplex).
// In the padded layout (rows of s m points) the inputs j are rows j, and a butterfly group's
// 16 s outputs lie within one row, or (the last pass, m = 1) are the rows.
template <class T, class In = Flat, class Out = Flat>
void Radix16Pass(const float* x, float* y, const float* tw, int s, int m, In in = {},
                 Out out = {}) {
  using V = typename T::V;
  const int s2 = 2 * s, inRow = 2 * in.At(s * m), outStride = 2 * out.At(s);
  for (int p = 0; p < m; ++p) {
    const float* xp = x + s2 * p;
    float* yp = y + 2 * out.At(16 * s * p);
    const float* w = tw + 30 * p;
    for (int q = 0; q < s2; q += 2 * T::kComplex) {
      V a[16];
#pragma GCC unroll 16
      for (int j = 0; j < 16; ++j) a[j] = T::Load(xp + q + j * inRow);
      Dft16<T>(a);
#pragma GCC unroll 4
      for (int k1 = 0; k1 < 4; ++k1) {
#pragma GCC unroll 4
        for (int k2 = 0; k2 < 4; ++k2) {
          const int k = k1 + 4 * k2;
          V v = a[4 * k1 + k2];
          if (p != 0 && k != 0) v = MulConst<T>(v, w[2 * (k - 1)], w[2 * (k - 1) + 1]);
          T::Store(yp + q + k * outStride, v);
        }
      }
    }
  }
}

// In-register 8-point DFT of a[0 .. 7] (a 2 x 4 decomposition).
template <class T>
[[gnu::always_inline]] inline void Dft8(typename T::V* a) {
  using V = typename T::V;
  constexpr float h = 0.70710678118654752f;
  Dft4<T>(a[0], a[2], a[4], a[6]);
  Dft4<T>(a[1], a[3], a[5], a[7]);
  // a[j1 + 2 k1] now holds B[j1][k1]; scale by exp(-2 pi i j1 k1 / 8).
  a[3] = MulConst<T>(a[3], h, -h);
  a[5] = T::MulMinusJ(a[5]);
  a[7] = MulConst<T>(a[7], -h, -h);
  V b[8];
#pragma GCC unroll 4
  for (int k1 = 0; k1 < 4; ++k1) {
    b[k1] = T::Add(a[2 * k1], a[2 * k1 + 1]);
    b[k1 + 4] = T::Sub(a[2 * k1], a[2 * k1 + 1]);
  }
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) a[k] = b[k];
}

// The pass after the radix-2 one (stride 2), radix R = 4, 8 or 16 on sub-transforms of length
// R m. Its stride is narrower than a wide register, so the registers run across butterflies
// instead: each holds kComplex / 2 butterflies p with their two strided inputs side by side
// (contiguous loads), takes per-lane twiddles from the k-major head table and is written out
// by a transpose of complex pairs.
template <class T, int R, class In = Flat, class Out = Flat>
void HeadPass(const float* x, float* y, const float* tw, int m, In in = {}, Out out = {}) {
  using V = typename T::V;
  constexpr int kButterflies = T::kComplex / 2;
  const int span = 2 * in.At(2 * m);  // singles between the inputs j and j + 1
  for (int p = 0; p < m; p += kButterflies) {
    V a[R];
#pragma GCC unroll 16
    for (int j = 0; j < R; ++j) a[j] = T::Load(x + 4 * p + j * span);
    // X[k] ends in register slot(k).
    auto slot = [](int k) { return R == 16 ? 4 * (k % 4) + k / 4 : k; };
    if constexpr (R == 4) {
      Dft4<T>(a[0], a[1], a[2], a[3]);
    } else if constexpr (R == 8) {
      Dft8<T>(a);
    } else {
      Dft16<T>(a);
    }
    if (m > 1) {
#pragma GCC unroll 16
      for (int k = 1; k < R; ++k) {
        V wr, wi;
        T::ExpandPairTwiddles(tw + 2 * ((k - 1) * m + p), wr, wi);
        a[slot(k)] = T::Mul(a[slot(k)], wr, wi);
      }
    }
    float* to = y + 2 * out.At(2 * R * p);
#pragma GCC unroll 4
    for (int k = 0; k < R; k += 4) {
      T::StorePairs4(to + 4 * k, 4 * R, a[slot(k)], a[slot(k + 1)], a[slot(k + 2)],
                     a[slot(k + 3)]);
    }
  }
}

template <class T, int R>
void RunHeadPass(const float* x, float* y, const float* tw, int m) {
  if (m >= T::kComplex / 2) {
    HeadPass<T, R>(x, y, tw, m);
  } else {
    HeadPass<VecSse2, R>(x, y, tw, m);
  }
}

// Last radix-4 pass (one sub-transform of length 4, s = n/4 >= T::kComplex, no twiddles).
template <class T>
void Radix4LastPass(const float* x, float* y, int s) {
  using V = typename T::V;
  const int s2 = 2 * s;
  for (int q = 0; q < s2; q += 2 * T::kComplex) {
    V a0 = T::Load(x + q), a1 = T::Load(x + q + s2);
    V a2 = T::Load(x + q + 2 * s2), a3 = T::Load(x + q + 3 * s2);
    Dft4<T>(a0, a1, a2, a3);
    T::Store(y + q, a0);
    T::Store(y + q + s2, a1);
    T::Store(y + q + 2 * s2, a2);
    T::Store(y + q + 3 * s2, a3);
  }
}

// Last radix-2 pass (one sub-transform of length 2, s = n/2 >= T::kComplex).
template <class T>
void Radix2LastPass(const float* x, float* y, int s) {
  using V = typename T::V;
  const int s2 = 2 * s;
  for (int q = 0; q < s2; q += 2 * T::kComplex) {
    const V a = T::Load(x + q), b = T::Load(x + q + s2);
    T::Store(y + q, T::Add(a, b));
    T::Store(y + q + s2, T::Sub(a, b));
  }
}

// Split step of the real transform on the lanes of a (the spectrum at k, k + 1, ...) and b
// (the spectrum at n - k, n - k - 1, ..., already in that lane order) with the factors of
// k, k + 1, ...: writes the real spectrum at k, ... to outK and, lanes reversed back, at
// n - k - width + 1, ... to outM.
template <class T>
[[gnu::always_inline]] inline void SplitLanes(typename T::V a, typename T::V b,
                                              const float* factors, float* outK, float* outM,
                                              typename T::V h, typename T::V hConj) {
  using V = typename T::V;
  const V sc = T::Load(factors);    // (sin, cos) pairs
  const V p = T::Add(a, b);         // (u, v)
  const V d = T::Sub(a, b);         // (d, e)
  const V dv = T::BlendReIm(d, p);  // (d, v)
  // (c + j s)(v + j d) = (w, q); (d, v) is (v, d) swapped
  const V wq = T::MulSwapped(T::Swap(dv), dv, T::DupIm(sc), T::DupRe(sc));
  const V ue = T::BlendReIm(p, d);  // (u, e)
  const V hwq = T::Mul(h, wq);
  T::Store(outK, T::FmSubAdd(ue, h, hwq));                // h (u + w, e - q)
  T::Store(outM, T::Reverse(T::FmSub(ue, hConj, hwq)));  // h (u - w, -e - q)
}

// The whole split step from the transform z in a padded layout into out (n points).
template <class T>
void SplitPadded(const float* z, float* out, const float* factors, int n, Padding layout) {
  const auto at = [z, layout](int k) { return z + 2 * layout.At(k); };
  const auto pair = [&](int k) {  // lines k and n - k, one at a time
    const float* a = at(k);
    const float* b = at(n - k);
    const float sn = factors[2 * k], cs = factors[2 * k + 1];
    const float u = a[0] + b[0], v = a[1] + b[1], d = a[0] - b[0], e = a[1] - b[1];
    const float w = cs * v - sn * d, q = sn * v + cs * d;
    out[2 * k] = (u + w) / 2;
    out[2 * k + 1] = (e - q) / 2;
    out[2 * (n - k)] = (u - w) / 2;
    out[2 * (n - k) + 1] = (-e - q) / 2;
  };
  out[0] = z[0] + z[1];
  out[1] = z[0] - z[1];
  const auto h = T::Set1(0.5f);
  const auto hConj = T::Conj(h);
  constexpr int width = T::kComplex;
  int k = 1;
  for (; 2 * (k + width) - 2 < n; k += width) {
    const int m = n - k - width + 1;  // width-aligned, so its chunk never crosses a row
    auto a = T::Load(at(k));
    const int rowEnd = ((k >> layout.rowShift) + 1) << layout.rowShift;
    if (k + width > rowEnd) {
      // The chunk crosses a row end: its lanes from there on lie one padding further.
      a = T::TakeLow(a, T::Load(at(k) + 2 * layout.pad), rowEnd - k);
    }
    SplitLanes<T>(a, T::Reverse(T::Load(at(m))), factors + 2 * k, out + 2 * k, out + 2 * m, h,
                  hConj);
  }
  for (; 2 * k <= n; ++k) pair(k);
}

// The plans of n = 2 * 16^k >= 8192 points made for 32 registers (radix 2, then radix-16
// passes only) on two plan-owned buffers in the padded layout: rows of n/16 points, each
// followed by one cache line. Every radix-16 pass reads its 16 inputs a row apart, and the
// last one writes its 16 outputs a row apart; unpadded, those rows lie 4 KiB (or a multiple)
// apart and all fall into one set of the L1 cache. The split step reads the last pass's
// padded result and writes the real spectrum into data.
template <class T>
void PaddedRun(const engine::simd::StockhamTables& t, float* data) {
  const int n = t.n;
  const Padding layout{__builtin_ctz(static_cast<unsigned>(n / 16)), kRowPadPoints};
  float* x = t.paddedWork;
  float* y = t.padded;
  Radix2Pass<T>(data, x, t.join, n, layout);
  const float* tw = t.twiddles;
  int s = 32, len = n / 32;
  HeadPass<T, 16>(x, y, tw, len, layout, layout);
  tw += 2 * 15 * len;
  std::swap(x, y);
  for (; len > 16; s *= 16, len /= 16) {
    const int m = len / 16;
    Radix16Pass<T>(x, y, tw, s, m, layout, layout);
    tw += 30 * m;
    std::swap(x, y);
  }
  Radix16Pass<T>(x, y, tw, s, 1, layout, layout);  // the last: its output rows padded too
  SplitPadded<T>(y, data, t.realFactors, n, layout);
}

template <class T>
float* StockhamRun(const engine::simd::StockhamTables& t, float* data, float* work) {
  if (t.padded != nullptr) {
    PaddedRun<T>(t, data);
    return nullptr;
  }
  const int n = t.n;
  float* x = data;
  float* y = work;
  Radix2Pass<T>(x, y, t.join, n);
  const float* tw = t.twiddles;
  int s = 2, len = n / 2;
  if (const int head = engine::simd::StockhamHeadRadix(n, t.registers); head != 0) {
    std::swap(x, y);
    const int m = len / head;
    if (head == 4) {
      RunHeadPass<T, 4>(x, y, tw, m);
    } else if (head == 8) {
      RunHeadPass<T, 8>(x, y, tw, m);
    } else {
      RunHeadPass<T, 16>(x, y, tw, m);
    }
    if (m > 1) tw += 2 * (head - 1) * m;
    s *= head;
    len /= head;
  }
  for (; len >= 16; s *= 16, len /= 16) {
    std::swap(x, y);
    const int m = len / 16;
    if (s >= T::kComplex) {
      Radix16Pass<T>(x, y, tw, s, m);
    } else {
      Radix16Pass<VecSse2>(x, y, tw, s, m);
    }
    if (m > 1) tw += 30 * m;
  }
  if (len == 4) {
    std::swap(x, y);
    Radix4LastPass<T>(x, y, s);
  } else if (len == 2) {
    std::swap(x, y);
    Radix2LastPass<T>(x, y, s);
  }
  return y;
}
