// In-place radix-2 and radix-4 decimation-in-time passes over reordered data, the reordering
// itself, and the real-input split step. Included by the per-instruction-set translation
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

// Radix-4 groups of four adjacent points (span 1, unit twiddles), two complex per register.
inline void Radix4Span1(float* x, int n) {
  const __m128 signHigh = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, 0, 0));
  for (int g = 0; g < n; g += 4) {
    float* p = x + 2 * g;
    const __m128 a = _mm_loadu_ps(p), b = _mm_loadu_ps(p + 4);
    const __m128 sum = _mm_add_ps(a, b);   // apc | bpd
    const __m128 diff = _mm_sub_ps(a, b);  // amc | bmd
    const __m128 q = _mm_castpd_ps(_mm_unpacklo_pd(_mm_castps_pd(sum), _mm_castps_pd(diff)));
    __m128 r = _mm_castpd_ps(_mm_unpackhi_pd(_mm_castps_pd(sum), _mm_castps_pd(diff)));
    r = _mm_xor_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 3, 1, 0)), signHigh);  // bpd | -j bmd
    _mm_storeu_ps(p, _mm_add_ps(q, r));
    _mm_storeu_ps(p + 4, _mm_sub_ps(q, r));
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

// Reordering by the table fused with the span-1 radix-4 pass, from data into out: group g
// of out is the butterfly of data[table[4g + t]], t = 0 .. 3.
inline void ReorderRadix4Span1(const float* data, float* out, const std::int32_t* table, int n) {
  const __m128 signHigh = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, 0, 0));
  auto pair = [&](int i, int j) {
    const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(data + 2 * i)));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(data + 2 * j));
  };
  for (int g = 0; g < n; g += 4) {
    const std::int32_t* t = table + g;
    const __m128 a = pair(t[0], t[1]), b = pair(t[2], t[3]);
    const __m128 sum = _mm_add_ps(a, b);
    const __m128 diff = _mm_sub_ps(a, b);
    const __m128 q = _mm_castpd_ps(_mm_unpacklo_pd(_mm_castps_pd(sum), _mm_castps_pd(diff)));
    __m128 r = _mm_castpd_ps(_mm_unpackhi_pd(_mm_castps_pd(sum), _mm_castps_pd(diff)));
    r = _mm_xor_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 3, 1, 0)), signHigh);
    _mm_storeu_ps(out + 2 * g, _mm_add_ps(q, r));
    _mm_storeu_ps(out + 2 * g + 4, _mm_sub_ps(q, r));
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
void Radix4Span(float* x, int n, int q, const float* w) {
  using V = typename T::V;
  const int step = n / (4 * q);
  const V lanes1 = LaneTwiddles<T>(w, step);
  const V lanes2 = LaneTwiddles<T>(w, 2 * step);
  const V lanes3 = LaneTwiddles<T>(w, 3 * step);
  for (int j = 0; j < q; j += T::kComplex) {
    const V w1 = ChunkTwiddle<T>(w, j * step, lanes1);
    const V w2 = ChunkTwiddle<T>(w, 2 * j * step, lanes2);
    const V w3 = ChunkTwiddle<T>(w, 3 * j * step, lanes3);
    const V w1r = T::DupRe(w1), w1i = T::DupIm(w1);
    const V w2r = T::DupRe(w2), w2i = T::DupIm(w2);
    const V w3r = T::DupRe(w3), w3i = T::DupIm(w3);
    for (int g = 0; g < n; g += 4 * q) {
      float* p = x + 2 * (g + j);
      const V a = T::Load(p);
      const V b = T::Mul(T::Load(p + 2 * q), w1r, w1i);
      const V c = T::Mul(T::Load(p + 4 * q), w2r, w2i);
      const V d = T::Mul(T::Load(p + 6 * q), w3r, w3i);
      const V apc = T::Add(a, c), amc = T::Sub(a, c);
      const V bpd = T::Add(b, d), jbmd = T::MulMinusJ(T::Sub(b, d));
      T::Store(p, T::Add(apc, bpd));
      T::Store(p + 2 * q, T::Add(amc, jbmd));
      T::Store(p + 4 * q, T::Sub(apc, bpd));
      T::Store(p + 6 * q, T::Sub(amc, jbmd));
    }
  }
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

// With a work buffer the reordering and the first pass run out of place into it and the
// result stays there; returns where it is.
template <class T, class Narrow>
float* InPlaceRadix4(float* data, float* work, const std::int32_t* table, const float* w, int n) {
  if (n < 4 || !work) {
    Reorder(data, table, n);
    if (n >= 4) Radix4Span1(data, n);
  } else {
    ReorderRadix4Span1(data, work, table, n);
    data = work;
  }
  for (int q = 4; q < n; q *= 4) {
    BySpan<T, Narrow>(q, [&](auto type) { Radix4Span<decltype(type)>(data, n, q, w); });
  }
  return data;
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
  const int width = T::kComplex;
  for (; 2 * (k + width) - 2 < n; k += width) {
    const int m = n - k - width + 1;  // lowest index of the mirrored chunk
    const V a = T::Load(z + 2 * k);
    const V b = T::Reverse(T::Load(z + 2 * m));
    const V sc = T::Load(factors + 2 * k);                // (sin, cos) pairs
    const V p = T::Add(a, b);                             // (u, v)
    const V d = T::Sub(a, b);                             // (d, e)
    const V vd = T::BlendReIm(T::Swap(p), T::Swap(d));    // (v, d)
    const V wq = T::Mul(vd, T::DupIm(sc), T::DupRe(sc));  // (c + j s)(v + j d) = (w, q)
    const V ue = T::BlendReIm(p, d);                      // (u, e)
    T::Store(out + 2 * k, T::Mul(h, T::Add(ue, T::Conj(wq))));
    T::Store(out + 2 * m, T::Reverse(T::Mul(h, T::Sub(T::Conj(ue), wq))));
  }
  return k;
}
