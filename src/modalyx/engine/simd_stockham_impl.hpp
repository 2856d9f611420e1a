// Self-sorting (Stockham) transform of n = 2 * 4^B points: one radix-2 pass, one radix-4 pass,
// radix-16 passes (each worth two radix-4 passes) and, for even B, a last radix-4 pass; each
// pass reads one buffer and writes the other. Included by the per-instruction-set
// translation units inside an unnamed namespace, after simd_vectors.hpp.

// Radix-2 pass over all n points: y[2p] = a + b, y[2p+1] = (a - b) w^p, a = x[p], b = x[p+n/2].
template <class T>
void Radix2Pass(const float* x, float* y, const float* join, int n) {
  using V = typename T::V;
  const int half = n / 2;
  const float* wr = join;
  const float* wi = join + n;
  for (int p = 0; p < half; p += T::kComplex) {
    const V a = T::Load(x + 2 * p);
    const V b = T::Load(x + 2 * (p + half));
    const V s = T::Add(a, b);
    const V d = T::Mul(T::Sub(a, b), T::Load(wr + 2 * p), T::Load(wi + 2 * p));
    V lo, hi;
    T::Interleave(s, d, lo, hi);
    T::Store(y + 4 * p, lo);
    T::Store(y + 4 * p + 2 * T::kComplex, hi);
  }
}

// Radix-4 pass on sub-transforms of length 4m spaced s points apart (s >= T::kComplex).
template <class T>
void Radix4Pass(const float* x, float* y, const float* tw, int s, int m) {
  using V = typename T::V;
  const int s2 = 2 * s;
  for (int p = 0; p < m; ++p) {
    const float* xp = x + s2 * p;
    float* yp = y + s2 * 4 * p;
    const bool unit = p == 0;
    const float* w = unit ? nullptr : tw + 6 * p;
    const V w1r = T::Set1(unit ? 1 : w[0]), w1i = T::Set1(unit ? 0 : w[1]);
    const V w2r = T::Set1(unit ? 1 : w[2]), w2i = T::Set1(unit ? 0 : w[3]);
    const V w3r = T::Set1(unit ? 1 : w[4]), w3i = T::Set1(unit ? 0 : w[5]);
    for (int q = 0; q < s2; q += 2 * T::kComplex) {
      const V a = T::Load(xp + q);
      const V b = T::Load(xp + q + s2 * m);
      const V c = T::Load(xp + q + 2 * s2 * m);
      const V d = T::Load(xp + q + 3 * s2 * m);
      const V apc = T::Add(a, c), amc = T::Sub(a, c);
      const V bpd = T::Add(b, d), jbmd = T::MulMinusJ(T::Sub(b, d));
      const V y0 = T::Add(apc, bpd);
      V y1 = T::Add(amc, jbmd);
      V y2 = T::Sub(apc, bpd);
      V y3 = T::Sub(amc, jbmd);
      if (!unit) {
        y1 = T::Mul(y1, w1r, w1i);
        y2 = T::Mul(y2, w2r, w2i);
        y3 = T::Mul(y3, w3r, w3i);
      }
      T::Store(yp + q, y0);
      T::Store(yp + q + s2, y1);
      T::Store(yp + q + 2 * s2, y2);
      T::Store(yp + q + 3 * s2, y3);
    }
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

// Radix-16 pass on sub-transforms of length 16m spaced s points apart (s >= T::kComplex):
// a 4 x 4 decomposition with the inner twiddles exp(-2 pi i j k / 16) as constants.
template <class T>
void Radix16Pass(const float* x, float* y, const float* tw, int s, int m) {
  using V = typename T::V;
  constexpr float c1 = 0.92387953251128674f, s1 = 0.38268343236508977f;
  constexpr float h = 0.70710678118654752f;
  const int s2 = 2 * s;
  for (int p = 0; p < m; ++p) {
    const float* xp = x + s2 * p;
    float* yp = y + s2 * 16 * p;
    const float* w = tw + 30 * p;
    for (int q = 0; q < s2; q += 2 * T::kComplex) {
      V a[16];
#pragma GCC unroll 16
      for (int j = 0; j < 16; ++j) a[j] = T::Load(xp + q + j * s2 * m);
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
#pragma GCC unroll 4
      for (int k1 = 0; k1 < 4; ++k1) {
#pragma GCC unroll 4
        for (int k2 = 0; k2 < 4; ++k2) {
          const int k = k1 + 4 * k2;
          V v = a[4 * k1 + k2];
          if (p != 0 && k != 0) v = MulConst<T>(v, w[2 * (k - 1)], w[2 * (k - 1) + 1]);
          T::Store(yp + q + k * s2, v);
        }
      }
    }
  }
}

template <class T>
float* StockhamRun(const engine::simd::StockhamTables& t, float* data, float* work) {
  const int n = t.n;
  float* x = data;
  float* y = work;
  Radix2Pass<T>(x, y, t.join, n);
  const float* tw = t.twiddles;
  int s = 2, len = n / 2;
  if (engine::simd::StockhamStartsWithRadix4(n)) {
    std::swap(x, y);
    const int m = len / 4;
    if (s >= T::kComplex) {
      Radix4Pass<T>(x, y, tw, s, m);
    } else {
      Radix4Pass<VecSse2>(x, y, tw, s, m);
    }
    if (m > 1) tw += 6 * m;
    s *= 4;
    len /= 4;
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
    Radix4Pass<T>(x, y, tw, s, 1);
  }
  return y;
}
