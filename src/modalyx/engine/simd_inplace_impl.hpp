// In-place radix-2 decimation-in-time passes over bit-reversed data, the reordering itself,
// and the real-input split step. Included by the per-instruction-set translation
// units inside an unnamed namespace, after simd_vectors.hpp. T is the widest vector type of
// the unit; passes whose butterfly span is narrower than T fall back to narrower types.

// Swaps element i with table[i] when i < table[i], without branches.
inline void Reorder(float* data, const std::int32_t* table, int n) {
  std::uint64_t* x = reinterpret_cast<std::uint64_t*>(data);
  for (int i = 0; i < n; ++i) {
    const int j = table[i];
    const std::uint64_t a = x[i], b = x[j];
    const bool swap = i < j;
    x[i] = swap ? b : a;
    x[j] = swap ? a : b;
  }
}

// Radix-2 pairs of adjacent points (span 1, unit twiddle).
inline void Radix2Span1(float* x, int n) {
  for (int g = 0; g < n; g += 2) {
    float* p = x + 2 * g;
    const __m128 a = _mm_loadu_ps(p);
    const __m128 s = _mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 3, 2));
    _mm_storeu_ps(p, _mm_shuffle_ps(_mm_add_ps(a, s), _mm_sub_ps(a, s), _MM_SHUFFLE(1, 0, 1, 0)));
  }
}

// Twiddles of the lanes of one vector: w[l * stride], l = 0 .. kComplex - 1. A chunk starting
// at butterfly j then takes w[j * stride] times these (both exact table values).
template <class T>
typename T::V LaneTwiddles(const float* w, int stride) {
  alignas(64) float lanes[2 * 16];
  for (int l = 0; l < T::kComplex; ++l) {
    lanes[2 * l] = w[2 * l * stride];
    lanes[2 * l + 1] = w[2 * l * stride + 1];
  }
  return T::Load(lanes);
}

template <class T>
typename T::V ChunkTwiddle(const float* w, int index, typename T::V lanes) {
  const typename T::V base = T::Broadcast(w + 2 * index);
  return T::Mul(lanes, T::DupRe(base), T::DupIm(base));
}

template <class T>
void Radix2Span(float* x, int n, int h, const float* w) {
  using V = typename T::V;
  const int step = n / (2 * h);
  const V lanes = LaneTwiddles<T>(w, step);
  for (int j = 0; j < h; j += T::kComplex) {
    const V tw = ChunkTwiddle<T>(w, j * step, lanes);
    const V wr = T::DupRe(tw), wi = T::DupIm(tw);
    for (int g = 0; g < n; g += 2 * h) {
      float* p = x + 2 * (g + j);
      const V a = T::Load(p);
      const V t = T::Mul(T::Load(p + 2 * h), wr, wi);
      T::Store(p, T::Add(a, t));
      T::Store(p + 2 * h, T::Sub(a, t));
    }
  }
}

// Picks the widest available vector type not wider than the span.
template <class T, class Narrow, class F>
void BySpan(int span, F&& run) {
  if (span >= T::kComplex) {
    run(T{});
  } else if (span >= Narrow::kComplex) {
    run(Narrow{});
  } else {
    run(VecSse2{});
  }
}

template <class T, class Narrow>
void InPlaceRadix2(float* data, const std::int32_t* table, const float* w, int n) {
  Reorder(data, table, n);
  if (n >= 2) Radix2Span1(data, n);
  for (int h = 2; h < n; h *= 2) {
    BySpan<T, Narrow>(h, [&](auto type) { Radix2Span<decltype(type)>(data, n, h, w); });
  }
}

// Split step for lines k and n - k taken kComplex at a time from both ends; the lines
// around the middle are left to the caller. Returns the first k not done.
template <class T>
int SplitVector(const float* z, float* out, const float* factors, float half, int n, int k = 1) {
  using V = typename T::V;
  const V h = T::Set1(half);
  const V hConj = T::Conj(h);  // (half, -half) per complex lane
  const int width = T::kComplex;
  for (; 2 * (k + width) - 2 < n; k += width) {
    const int m = n - k - width + 1;  // lowest index of the mirrored chunk
    SplitLanes<T>(T::Load(z + 2 * k), T::Reverse(T::Load(z + 2 * m)), factors + 2 * k,
                  out + 2 * k, out + 2 * m, h, hConj);
  }
  return k;
}
