// Fused spectrum updates (held += conj(a) b and held.re += |a|^2) and the row operations of
// the per-line solver, whole vectors first, the rest line by line. Included by the
// per-instruction-set translation units inside an unnamed namespace, after simd_vectors.hpp.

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

// y -= (mr + j mi) x over n interleaved complex values (one elimination step of a line system).
template <class T>
void SubtractScaledImpl(float* y, const float* x, float mr, float mi, int n) {
  using V = typename T::V;
  const V wr = T::Set1(mr), wi = T::Set1(mi);
  int k = 0;
  for (; k + T::kComplex <= n; k += T::kComplex) {
    T::Store(y + 2 * k, T::Sub(T::Load(y + 2 * k), T::Mul(T::Load(x + 2 * k), wr, wi)));
  }
  for (; k < n; ++k) {
    const float xr = x[2 * k], xi = x[2 * k + 1];
    y[2 * k] -= mr * xr - mi * xi;
    y[2 * k + 1] -= mr * xi + mi * xr;
  }
}

// x *= (sr + j si) over n interleaved complex values.
template <class T>
void ScaleImpl(float* x, float sr, float si, int n) {
  using V = typename T::V;
  const V wr = T::Set1(sr), wi = T::Set1(si);
  int k = 0;
  for (; k + T::kComplex <= n; k += T::kComplex) {
    T::Store(x + 2 * k, T::Mul(T::Load(x + 2 * k), wr, wi));
  }
  for (; k < n; ++k) {
    const float xr = x[2 * k], xi = x[2 * k + 1];
    x[2 * k] = sr * xr - si * xi;
    x[2 * k + 1] = sr * xi + si * xr;
  }
}
