// Complex-interleaved vector helpers for the kernels. Included only by the per-instruction-set
// translation units, inside an unnamed namespace (after <immintrin.h> and <cstdint>), so that
// no inline function compiled for a wide instruction set can be picked up by code compiled
// for a narrower one.

struct VecSse2 {
  using V = __m128;
  static constexpr int kComplex = 2;
  static V Load(const float* p) { return _mm_loadu_ps(p); }
  static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V Set1(float x) { return _mm_set1_ps(x); }
  static V Swap(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)); }
  // x * (wr + j wi) with wr, wi given in every lane
  static V Mul(V x, V wr, V wi) { return MulSwapped(x, Swap(x), wr, wi); }
  // The same with Swap(x) already at hand.
  static V MulSwapped(V x, V swapped, V wr, V wi) {
    const V sign = _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, 0, INT32_MIN));
    return _mm_add_ps(_mm_mul_ps(x, wr), _mm_xor_ps(_mm_mul_ps(swapped, wi), sign));
  }
  // a b + c in the real parts, a b - c in the imaginary parts; a b - c.
  static V FmSubAdd(V a, V b, V c) { return _mm_add_ps(_mm_mul_ps(a, b), Conj(c)); }
  static V FmSub(V a, V b, V c) { return _mm_sub_ps(_mm_mul_ps(a, b), c); }
  // x * (-j)
  static V MulMinusJ(V x) {
    const V sign = _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0));
    return _mm_xor_ps(Swap(x), sign);
  }
  // lo = S0 D0, hi = S1 D1 (complex elements)
  static void Interleave(V s, V d, V& lo, V& hi) {
    lo = _mm_castpd_ps(_mm_unpacklo_pd(_mm_castps_pd(s), _mm_castps_pd(d)));
    hi = _mm_castpd_ps(_mm_unpackhi_pd(_mm_castps_pd(s), _mm_castps_pd(d)));
  }
  static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
  // Real parts, imaginary parts, each copied into both halves of its complex lane.
  static V DupRe(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 2, 0, 0)); }
  static V DupIm(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 1, 1)); }
  // The complex value at w in every lane.
  static V Broadcast(const float* w) {
    return _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(w)));
  }
  static V Reverse(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2)); }
  // (a.re, b.im) per complex lane
  static V BlendReIm(V a, V b) {
    const V re = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
    return _mm_or_ps(_mm_and_ps(re, a), _mm_andnot_ps(re, b));
  }
  static V Conj(V x) {
    return _mm_xor_ps(x, _mm_castsi128_ps(_mm_set_epi32(INT32_MIN, 0, INT32_MIN, 0)));
  }
  // The complex lanes below `lanes` from a, the others from b.
  static V TakeLow(V a, V b, int lanes) {
    const V low = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_set_epi32(1, 1, 0, 0), _mm_set1_epi32(lanes)));
    return _mm_or_ps(_mm_and_ps(low, a), _mm_andnot_ps(low, b));
  }
  // Pair-major layout: a register holds kComplex / 2 pairs of adjacent complex values.
  // Twiddles of consecutive pairs from kComplex / 2 (cos, -sin) values at w: every lane of
  // pair t gets the real part (wr) and the imaginary part (wi) of w[t].
  static void ExpandPairTwiddles(const float* w, V& wr, V& wi) {
    const V t = _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(w)));
    wr = _mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 0, 0));
    wi = _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 1, 1));
  }
  // Stores pair t of y0 .. y3 side by side (16 singles) at out + t * stride.
  static void StorePairs4(float* out, int /*stride*/, V y0, V y1, V y2, V y3) {
    Store(out, y0);
    Store(out + 4, y1);
    Store(out + 8, y2);
    Store(out + 12, y3);
  }
};

#ifdef __AVX2__
struct VecAvx2 {
  using V = __m256;
  static constexpr int kComplex = 4;
  static V Load(const float* p) { return _mm256_loadu_ps(p); }
  static void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
  static V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V Set1(float x) { return _mm256_set1_ps(x); }
  static V Swap(V x) { return _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V Mul(V x, V wr, V wi) { return MulSwapped(x, Swap(x), wr, wi); }
  static V MulSwapped(V x, V swapped, V wr, V wi) {
    return _mm256_fmaddsub_ps(x, wr, _mm256_mul_ps(swapped, wi));
  }
  static V FmSubAdd(V a, V b, V c) { return _mm256_fmsubadd_ps(a, b, c); }
  static V FmSub(V a, V b, V c) { return _mm256_fmsub_ps(a, b, c); }
  static V MulMinusJ(V x) {
    const V sign = _mm256_castsi256_ps(
        _mm256_set_epi32(INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0));
    return _mm256_xor_ps(Swap(x), sign);
  }
  static void Interleave(V s, V d, V& lo, V& hi) {
    const __m256d u = _mm256_unpacklo_pd(_mm256_castps_pd(s), _mm256_castps_pd(d));
    const __m256d v = _mm256_unpackhi_pd(_mm256_castps_pd(s), _mm256_castps_pd(d));
    lo = _mm256_castpd_ps(_mm256_permute2f128_pd(u, v, 0x20));
    hi = _mm256_castpd_ps(_mm256_permute2f128_pd(u, v, 0x31));
  }
  static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V DupRe(V x) { return _mm256_moveldup_ps(x); }
  static V DupIm(V x) { return _mm256_movehdup_ps(x); }
  static V Broadcast(const float* w) {
    return _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(w)));
  }
  static V Reverse(V x) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(x), _MM_SHUFFLE(0, 1, 2, 3)));
  }
  static V BlendReIm(V a, V b) { return _mm256_blend_ps(b, a, 0x55); }
  static V TakeLow(V a, V b, int lanes) {
    const __m256i low =
        _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
    return _mm256_blendv_ps(b, a, _mm256_castsi256_ps(low));
  }
  static V Conj(V x) {
    return _mm256_xor_ps(x, _mm256_castsi256_ps(_mm256_set_epi32(INT32_MIN, 0, INT32_MIN, 0,
                                                                 INT32_MIN, 0, INT32_MIN, 0)));
  }
  static void ExpandPairTwiddles(const float* w, V& wr, V& wi) {
    const V t = _mm256_castps128_ps256(_mm_loadu_ps(w));
    wr = _mm256_permutevar8x32_ps(t, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    wi = _mm256_permutevar8x32_ps(t, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
  }
  static void StorePairs4(float* out, int stride, V y0, V y1, V y2, V y3) {
    Store(out, _mm256_permute2f128_ps(y0, y1, 0x20));
    Store(out + 8, _mm256_permute2f128_ps(y2, y3, 0x20));
    Store(out + stride, _mm256_permute2f128_ps(y0, y1, 0x31));
    Store(out + stride + 8, _mm256_permute2f128_ps(y2, y3, 0x31));
  }
};
#endif

#ifdef __AVX512F__
struct VecAvx512 {
  using V = __m512;
  static constexpr int kComplex = 8;
  static V Load(const float* p) { return _mm512_loadu_ps(p); }
  static void Store(float* p, V v) { _mm512_storeu_ps(p, v); }
  static V Add(V a, V b) { return _mm512_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_ps(a, b); }
  static V Set1(float x) { return _mm512_set1_ps(x); }
  static V Swap(V x) { return _mm512_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V Mul(V x, V wr, V wi) { return MulSwapped(x, Swap(x), wr, wi); }
  static V MulSwapped(V x, V swapped, V wr, V wi) {
    return _mm512_fmaddsub_ps(x, wr, _mm512_mul_ps(swapped, wi));
  }
  static V FmSubAdd(V a, V b, V c) { return _mm512_fmsubadd_ps(a, b, c); }
  static V FmSub(V a, V b, V c) { return _mm512_fmsub_ps(a, b, c); }
  static V MulMinusJ(V x) {
    const __m512i sign = _mm512_set_epi32(INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0,
                                          INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0);
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(Swap(x)), sign));
  }
  static void Interleave(V s, V d, V& lo, V& hi) {
    const __m512d u = _mm512_unpacklo_pd(_mm512_castps_pd(s), _mm512_castps_pd(d));
    const __m512d v = _mm512_unpackhi_pd(_mm512_castps_pd(s), _mm512_castps_pd(d));
    lo = _mm512_castpd_ps(_mm512_permutex2var_pd(u, _mm512_set_epi64(11, 10, 3, 2, 9, 8, 1, 0), v));
    hi = _mm512_castpd_ps(
        _mm512_permutex2var_pd(u, _mm512_set_epi64(15, 14, 7, 6, 13, 12, 5, 4), v));
  }
  static V Mul(V a, V b) { return _mm512_mul_ps(a, b); }
  static V DupRe(V x) { return _mm512_moveldup_ps(x); }
  static V DupIm(V x) { return _mm512_movehdup_ps(x); }
  static V Broadcast(const float* w) {
    return _mm512_castpd_ps(_mm512_broadcastsd_pd(_mm_load_sd(reinterpret_cast<const double*>(w))));
  }
  static V Reverse(V x) {
    return _mm512_castpd_ps(
        _mm512_permutexvar_pd(_mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_castps_pd(x)));
  }
  static V BlendReIm(V a, V b) { return _mm512_mask_blend_ps(0x5555, b, a); }
  static V TakeLow(V a, V b, int lanes) {
    return _mm512_mask_blend_ps(static_cast<__mmask16>((1u << (2 * lanes)) - 1), b, a);
  }
  static V Conj(V x) {
    const __m512i sign = _mm512_set_epi32(INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0,
                                          INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0, INT32_MIN, 0);
    return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(x), sign));
  }
  static void ExpandPairTwiddles(const float* w, V& wr, V& wi) {
    const V t = _mm512_castps256_ps512(_mm256_loadu_ps(w));
    wr = _mm512_permutexvar_ps(
        _mm512_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2, 4, 4, 4, 4, 6, 6, 6, 6), t);
    wi = _mm512_permutexvar_ps(
        _mm512_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7), t);
  }
  // A 4 x 4 transpose of 128-bit blocks.
  static void StorePairs4(float* out, int stride, V y0, V y1, V y2, V y3) {
    const V t0 = _mm512_shuffle_f32x4(y0, y1, 0x44), t1 = _mm512_shuffle_f32x4(y0, y1, 0xEE);
    const V t2 = _mm512_shuffle_f32x4(y2, y3, 0x44), t3 = _mm512_shuffle_f32x4(y2, y3, 0xEE);
    Store(out, _mm512_shuffle_f32x4(t0, t2, 0x88));
    Store(out + stride, _mm512_shuffle_f32x4(t0, t2, 0xDD));
    Store(out + 2 * stride, _mm512_shuffle_f32x4(t1, t3, 0x88));
    Store(out + 3 * stride, _mm512_shuffle_f32x4(t1, t3, 0xDD));
  }
};
#endif
