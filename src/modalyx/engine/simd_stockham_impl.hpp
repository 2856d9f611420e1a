// Self-sorting (Stockham) transform of n = 2 * 4^B points: one radix-2 pass, then B radix-4
// passes, each reading one buffer and writing the other. Included by the per-instruction-set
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

template <class T>
float* StockhamRun(const engine::simd::StockhamTables& t, float* data, float* work) {
  const int n = t.n;
  float* x = data;
  float* y = work;
  Radix2Pass<T>(x, y, t.join, n);
  const float* tw = t.twiddles;
  for (int s = 2, len = n / 2; len >= 4; s *= 4, len /= 4) {
    float* tmp = x;
    x = y;
    y = tmp;
    const int m = len / 4;
    if (s >= T::kComplex) {
      Radix4Pass<T>(x, y, tw, s, m);
    } else {
      Radix4Pass<VecSse2>(x, y, tw, s, m);
    }
    if (m > 1) tw += 6 * m;
  }
  return y;
}
