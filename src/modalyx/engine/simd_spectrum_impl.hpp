// Fused spectrum updates: held += conj(a) b and held.re += |a|^2, whole vectors first, the
// rest line by line. Included by the per-instruction-set translation units inside an
// unnamed namespace, after simd_vectors.hpp.

template <class T>
void AccumulateCrossImpl(float* held, const float* a, const float* b, int n) {
  using V = typename T::V;
  int k = 0;
  for (; k + T::kComplex <= n; k += T::kComplex) {
    const V va = T::Load(a + 2 * k), vb = T::Load(b + 2 * k);
    // (ar br + ai bi, ar bi - ai br)
    const V t1 = T::Mul(vb, T::DupRe(va));
    const V t2 = T::Conj(T::Mul(T::Swap(vb), T::DupIm(va)));
    T::Store(held + 2 * k, T::Add(T::Load(held + 2 * k), T::Add(t1, t2)));
  }
  for (; k < n; ++k) {
    const float ar = a[2 * k], ai = a[2 * k + 1], br = b[2 * k], bi = b[2 * k + 1];
    held[2 * k] += ar * br + ai * bi;
    held[2 * k + 1] += ar * bi - ai * br;
  }
}

template <class T>
void AccumulatePowerImpl(float* held, const float* a, int n) {
  using V = typename T::V;
  const V zero = T::Set1(0.0f);
  int k = 0;
  for (; k + T::kComplex <= n; k += T::kComplex) {
    const V va = T::Load(a + 2 * k);
    const V sq = T::Mul(va, va);
    const V power = T::BlendReIm(T::Add(sq, T::Swap(sq)), zero);
    T::Store(held + 2 * k, T::Add(T::Load(held + 2 * k), power));
  }
  for (; k < n; ++k) held[2 * k] += a[2 * k] * a[2 * k] + a[2 * k + 1] * a[2 * k + 1];
}
