// The AVX2 kernels of the decoder: the inverse DCT of one block and the
// row writers' pixel loops. Only these functions are compiled for AVX2 (a
// target attribute), so the library runs on any x86 processor (64-bit or
// 32-bit); the row functions call them only after JpegUseVector() has said yes.
//
// Every kernel gives exactly the bytes of its portable form. The inverse DCT
// keeps the 32-bit wrap-around arithmetic in 32-bit lanes (vpmulld), takes
// each column's and row's shortcut per lane, and computes the range-limit
// table's entries instead of reading them: entry 128 + (v & 1023) is v's low
// ten bits read as a signed number, plus 128, clamped to 0..255.
#include "imaging/jpeg/kernels.h"

#include "base/cpu.h"

#if LLC_JPEG_AVX2
#include <immintrin.h>
#endif

namespace llc {

#if LLC_JPEG_AVX2

namespace {

using V = __m256i;

LLC_AVX2 inline V Add(V a, V b) { return _mm256_add_epi32(a, b); }
LLC_AVX2 inline V Sub(V a, V b) { return _mm256_sub_epi32(a, b); }
LLC_AVX2 inline V Mul(V a, int32_t c) { return _mm256_mullo_epi32(a, _mm256_set1_epi32(c)); }
LLC_AVX2 inline V Load(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
LLC_AVX2 inline void Store(int32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }

// The one-dimensional transform of JpegIdctBlock on eight lanes at once.
LLC_AVX2 inline void Idct1D(const V a[8], V y[8]) {
  V z1 = Mul(Add(a[2], a[6]), 4433);
  V t2 = Sub(z1, Mul(a[6], 15137));
  V t3 = Add(z1, Mul(a[2], 6270));
  V t0 = _mm256_slli_epi32(Add(a[0], a[4]), 13);
  V t1 = _mm256_slli_epi32(Sub(a[0], a[4]), 13);
  V e10 = Add(t0, t3), e13 = Sub(t0, t3), e11 = Add(t1, t2), e12 = Sub(t1, t2);

  z1 = Add(a[7], a[1]);
  V z2 = Add(a[5], a[3]);
  V z3 = Add(a[7], a[3]);
  V z4 = Add(a[5], a[1]);
  V z5 = Mul(Add(z3, z4), 9633);
  z1 = Mul(z1, -7373);
  z2 = Mul(z2, -20995);
  z3 = Add(Mul(z3, -16069), z5);
  z4 = Add(Mul(z4, -3196), z5);
  V o0 = Add(Add(Mul(a[7], 2446), z1), z3);
  V o1 = Add(Add(Mul(a[5], 16819), z2), z4);
  V o2 = Add(Add(Mul(a[3], 25172), z2), z3);
  V o3 = Add(Add(Mul(a[1], 12299), z1), z4);

  y[0] = Add(e10, o3);
  y[7] = Sub(e10, o3);
  y[1] = Add(e11, o2);
  y[6] = Sub(e11, o2);
  y[2] = Add(e12, o1);
  y[5] = Sub(e12, o1);
  y[3] = Add(e13, o0);
  y[4] = Sub(e13, o0);
}

// Rows become columns.
LLC_AVX2 inline void Transpose(V m[8]) {
  V t0 = _mm256_unpacklo_epi32(m[0], m[1]), t1 = _mm256_unpackhi_epi32(m[0], m[1]);
  V t2 = _mm256_unpacklo_epi32(m[2], m[3]), t3 = _mm256_unpackhi_epi32(m[2], m[3]);
  V t4 = _mm256_unpacklo_epi32(m[4], m[5]), t5 = _mm256_unpackhi_epi32(m[4], m[5]);
  V t6 = _mm256_unpacklo_epi32(m[6], m[7]), t7 = _mm256_unpackhi_epi32(m[6], m[7]);
  V u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  V u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  V u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  V u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  m[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  m[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  m[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  m[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  m[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  m[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  m[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  m[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// rangeLimit[128 + ((v >> shift) & 1023)], from the value before the shift.
template <int kShift>
LLC_AVX2 inline V Limit(V v) {
  V s = _mm256_srai_epi32(_mm256_slli_epi32(v, 22 - kShift), 22);
  s = Add(s, _mm256_set1_epi32(128));
  return _mm256_min_epi32(_mm256_max_epi32(s, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// The eight grey levels of (76 R + 150 G + 29 B) >> 8 for the samples y and
// the chroma terms red, green and blue (each R = clamp(y + red) and so on).
// The products stay below 2^16, so a 16-bit multiply gives them.
LLC_AVX2 inline V Grey(V y, V red, V green, V blue) {
  const V zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255);
  V r = _mm256_min_epi32(_mm256_max_epi32(Add(y, red), zero), top);
  V g = _mm256_min_epi32(_mm256_max_epi32(Add(y, green), zero), top);
  V b = _mm256_min_epi32(_mm256_max_epi32(Add(y, blue), zero), top);
  V sum = Add(Add(_mm256_mullo_epi16(r, _mm256_set1_epi32(76)), _mm256_mullo_epi16(g, _mm256_set1_epi32(150))),
              _mm256_mullo_epi16(b, _mm256_set1_epi32(29)));
  return _mm256_srli_epi32(sum, 8);
}

// Sixteen values of 0..255 in two vectors, as sixteen bytes in order.
LLC_AVX2 inline __m128i Bytes16(V lo, V hi) {
  V w = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);  // 16 words in order
  return _mm_packus_epi16(_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1));
}

LLC_AVX2 inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Grey in 16-bit words, sixteen pixels at once: the same sums, which stay
// below 2^16 (255 x 255), so the wrapping word products and sum give them.
LLC_AVX2 inline V Grey16(V y, V red, V green, V blue) {
  const V zero = _mm256_setzero_si256(), top = _mm256_set1_epi16(255);
  V r = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(y, red), zero), top);
  V g = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(y, green), zero), top);
  V b = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(y, blue), zero), top);
  V sum = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, _mm256_set1_epi16(76)),
                                            _mm256_mullo_epi16(g, _mm256_set1_epi16(150))),
                           _mm256_mullo_epi16(b, _mm256_set1_epi16(29)));
  return _mm256_srli_epi16(sum, 8);
}

// Sixteen 32-bit values (each in -32768..32767) as words: those of `a` in
// the low lane, those of `b` in the high one, each in order.
LLC_AVX2 inline V Words(V a, V b) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8); }

// The chroma terms of JpegBuildColorTables' tables for eight Cb and Cr
// samples: crToR[cr], (cbToG[cb] + crToG[cr]) >> 16 and cbToB[cb].
struct Terms {
  V red, green, blue;
};
LLC_AVX2 inline Terms ChromaTerms(V cb, V cr) {
  const V half = _mm256_set1_epi32(32768), centre = _mm256_set1_epi32(128);
  V x = Sub(cb, centre), z = Sub(cr, centre);
  return Terms{_mm256_srai_epi32(Add(Mul(z, 91881), half), 16),
               _mm256_srai_epi32(Add(Add(Mul(x, -22554), half), Mul(z, -46802)), 16),
               _mm256_srai_epi32(Add(Mul(x, 116130), half), 16)};
}

}  // namespace

namespace {

// True when every lane lies in -2^18 .. 2^18 - 1. For such a value a0 the
// transform of a column (or row) whose other inputs are zero gives exactly
// the shortcut's value (a0 << 13 does not wrap), so the shortcut need not be
// taken apart from the transform.
LLC_AVX2 inline bool Small(V v) {
  return _mm256_testz_si256(Add(v, _mm256_set1_epi32(1 << 18)), _mm256_set1_epi32(~((1 << 19) - 1))) != 0;
}

// Pass 1, a column per lane, from the dequantised rows a into the workspace
// rows; with kShortcut, a column whose coefficients in rows 1 to 7 are zero
// (no bit of `ac`) gives its dequantised DC times 4 throughout.
template <bool kShortcut>
LLC_AVX2 inline void Columns(V a[8], V ac) {
  V y[8];
  Idct1D(a, y);
  if (kShortcut) {
    const V columnFlat = _mm256_cmpeq_epi32(ac, _mm256_setzero_si256());
    const V flat = _mm256_slli_epi32(a[0], 2);
    for (int r = 0; r < 8; ++r) {
      a[r] = _mm256_blendv_epi8(_mm256_srai_epi32(Add(y[r], _mm256_set1_epi32(1024)), 11), flat, columnFlat);
    }
  } else {
    for (int r = 0; r < 8; ++r) a[r] = _mm256_srai_epi32(Add(y[r], _mm256_set1_epi32(1024)), 11);
  }
}

// Pass 2, a workspace row per lane (a holds the rows as columns), into the
// samples y; with kShortcut, a row whose values 1 to 7 are zero takes its
// value 0 alone.
template <bool kShortcut>
LLC_AVX2 inline void Rows(const V a[8], V y[8]) {
  Idct1D(a, y);
  if (kShortcut) {
    V rest = a[1];
    for (int x = 2; x < 8; ++x) rest = _mm256_or_si256(rest, a[x]);
    const V rowFlat = _mm256_cmpeq_epi32(rest, _mm256_setzero_si256());
    const V flatSample = Limit<5>(Add(a[0], _mm256_set1_epi32(16)));
    for (int x = 0; x < 8; ++x) {
      y[x] = _mm256_blendv_epi8(Limit<18>(Add(y[x], _mm256_set1_epi32(131072))), flatSample, rowFlat);
    }
  } else {
    for (int x = 0; x < 8; ++x) y[x] = Limit<18>(Add(y[x], _mm256_set1_epi32(131072)));
  }
}

}  // namespace

namespace {

// The dequantised rows a of a block (its coefficients times an 8-bit table)
// into its samples. With kBounded, first the bound of
// JpegIdctBlockBounded from the vectors at hand: false, and nothing
// written, for a block beyond it; within it every value of both passes is
// far inside the range where the shortcuts agree with the transform, so
// neither is tested.
template <bool kBounded>
LLC_AVX2 inline bool Transform(V a[8], V ac, int32_t* const rows[8]) {
  if (kBounded) {
    // Each |d| is below 2^23 (16-bit coefficients, 8-bit steps), so the sum
    // of 64 fits a lane.
    V sum = _mm256_abs_epi32(a[0]);
    for (int r = 1; r < 8; ++r) sum = Add(sum, _mm256_abs_epi32(a[r]));
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    const uint32_t total = static_cast<uint32_t>(_mm_cvtsi128_si32(s));
    const uint32_t dc = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(_mm256_abs_epi32(a[0]))));
    if (2 * total - dc > kJpegFastBound) return false;
    Columns<false>(a, ac);
  } else if (Small(a[0])) {
    // The shortcuts of both passes, taken apart only where the values are
    // so large that they differ from the transform (a corrupt scan).
    Columns<false>(a, ac);
  } else {
    Columns<true>(a, ac);
  }
  Transpose(a);
  V y[8];
  if (kBounded || Small(a[0])) {
    Rows<false>(a, y);
  } else {
    Rows<true>(a, y);
  }
  Transpose(y);
  for (int r = 0; r < 8; ++r) Store(rows[r], y[r]);
  return true;
}

template <bool kBounded>
LLC_AVX2 inline bool Block(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  const uint8_t* q = ctx.quant[table & 3];
  V a[8];
  V ac = _mm256_setzero_si256();
  for (int r = 0; r < 8; ++r) {
    V c = Load(coef + 8 * r);
    if (r > 0) ac = _mm256_or_si256(ac, c);
    V qr = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 8 * r)));
    a[r] = _mm256_mullo_epi32(c, qr);
  }
  return Transform<kBounded>(a, ac, rows);
}

}  // namespace

LLC_AVX2_ENTRY void JpegIdctBlockAvx2(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8],
                                      uint32_t table) {
  Block<false>(ctx, coef, rows, table);
}

LLC_AVX2_ENTRY bool JpegIdctBlockBoundedAvx2(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8],
                                             uint32_t table) {
  return Block<true>(ctx, coef, rows, table);
}

LLC_AVX2_ENTRY uint32_t JpegGreyLineAvx2(uint8_t* out, const int32_t* y, uint32_t from, uint32_t width) {
  uint32_t x = from;
  for (; x + 32 <= width; x += 32) {
    Store16(out + x, Bytes16(Load(y + x), Load(y + x + 8)));
    Store16(out + x + 16, Bytes16(Load(y + x + 16), Load(y + x + 24)));
  }
  return x;
}

LLC_AVX2_ENTRY uint32_t JpegColorLineAvx2(const JpegColorLine& line, uint32_t from, uint32_t width) {
  uint32_t x = from;
  if (!line.half) {
    for (; x + 16 <= width; x += 16) {
      Terms t0 = ChromaTerms(Load(line.cbs + x), Load(line.crs + x));
      Terms t1 = ChromaTerms(Load(line.cbs + x + 8), Load(line.crs + x + 8));
      V g0 = Grey(Load(line.ys + x), t0.red, t0.green, t0.blue);
      V g1 = Grey(Load(line.ys + x + 8), t1.red, t1.green, t1.blue);
      Store16(line.out + x, Bytes16(g0, g1));
    }
    return x;
  }
  // Half-width chroma in 16-bit words: sixteen samples serve 32 pixels (of
  // each line). The words of the chroma terms, each doubled, and of the luma
  // come as pixels 0-7 and 16-23 in one vector, 8-15 and 24-31 in the other,
  // which a byte pack puts back in order.
  for (; x + 32 <= width; x += 32) {
    const Terms t0 = ChromaTerms(Load(line.cbs + x / 2), Load(line.crs + x / 2));
    const Terms t1 = ChromaTerms(Load(line.cbs + x / 2 + 8), Load(line.crs + x / 2 + 8));
    const V red = Words(t0.red, t1.red), green = Words(t0.green, t1.green), blue = Words(t0.blue, t1.blue);
    const Terms a{_mm256_unpacklo_epi16(red, red), _mm256_unpacklo_epi16(green, green),
                  _mm256_unpacklo_epi16(blue, blue)};
    const Terms b{_mm256_unpackhi_epi16(red, red), _mm256_unpackhi_epi16(green, green),
                  _mm256_unpackhi_epi16(blue, blue)};
    auto write = [&](uint8_t* out, const int32_t* ys) LLC_AVX2 {
      const V ya = Words(Load(ys + x), Load(ys + x + 16)), yb = Words(Load(ys + x + 8), Load(ys + x + 24));
      const V grey = _mm256_packus_epi16(Grey16(ya, a.red, a.green, a.blue), Grey16(yb, b.red, b.green, b.blue));
      _mm256_storeu_si256(reinterpret_cast<V*>(out + x), grey);
    };
    write(line.out, line.ys);
    if (line.out2 != nullptr) write(line.out2, line.ys2);
  }
  // Eight samples serve sixteen pixels.
  const V lower = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), upper = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  for (; x + 16 <= width; x += 16) {
    Terms t = ChromaTerms(Load(line.cbs + x / 2), Load(line.crs + x / 2));
    Terms lo{_mm256_permutevar8x32_epi32(t.red, lower), _mm256_permutevar8x32_epi32(t.green, lower),
             _mm256_permutevar8x32_epi32(t.blue, lower)};
    Terms hi{_mm256_permutevar8x32_epi32(t.red, upper), _mm256_permutevar8x32_epi32(t.green, upper),
             _mm256_permutevar8x32_epi32(t.blue, upper)};
    V g0 = Grey(Load(line.ys + x), lo.red, lo.green, lo.blue);
    V g1 = Grey(Load(line.ys + x + 8), hi.red, hi.green, hi.blue);
    Store16(line.out + x, Bytes16(g0, g1));
    if (line.out2 != nullptr) {
      g0 = Grey(Load(line.ys2 + x), lo.red, lo.green, lo.blue);
      g1 = Grey(Load(line.ys2 + x + 8), hi.red, hi.green, hi.blue);
      Store16(line.out2 + x, Bytes16(g0, g1));
    }
  }
  return x;
}

#endif  // LLC_JPEG_AVX2

}  // namespace llc
