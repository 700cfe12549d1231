// The NEON kernels of the decoder on 64-bit ARM: the inverse DCT of one block
// and the row writers' pixel loops, in groups of 16 pixels. Advanced SIMD is part of the base
// architecture there, so they need no target flags; the row functions call
// them after JpegUseVector() has said yes. Each gives exactly the bytes of
// its portable form. The inverse DCT keeps the 32-bit wrap-around arithmetic
// in 32-bit lanes, eight columns (or rows) as two registers, takes each
// column's and row's shortcut per lane, and computes the range-limit table's
// entries instead of reading them: entry 128 + (v & 1023) is v's low ten bits
// read as a signed number, plus 128, clamped to 0..255. The row writers' sums
// are taken in 16-bit lanes: luma is 0..255 and
// the chroma terms -227..226, so y plus a term fits, and the weighted sum of
// three clamped channels stays below 2^16 (255 x 255).
#include "imaging/jpeg/kernels.h"

#if LLC_JPEG_NEON
#include <arm_neon.h>
#endif

namespace llc {

#if LLC_JPEG_NEON

namespace {

// Eight 32-bit samples (each fits 16 bits) as 16-bit lanes.
inline int16x8_t Narrow(const int32_t* p) { return vcombine_s16(vmovn_s32(vld1q_s32(p)), vmovn_s32(vld1q_s32(p + 4))); }

// The chroma terms of JpegBuildColorTables' tables for eight Cb and Cr
// samples: crToR[cr], (cbToG[cb] + crToG[cr]) >> 16 and cbToB[cb].
struct Terms {
  int16x8_t red, green, blue;
};
inline Terms ChromaTerms(const int32_t* cbs, const int32_t* crs) {
  const int32x4_t half = vdupq_n_s32(32768), centre = vdupq_n_s32(128);
  int32x4_t red[2], green[2], blue[2];
  for (int h = 0; h < 2; ++h) {
    const int32x4_t x = vsubq_s32(vld1q_s32(cbs + 4 * h), centre), z = vsubq_s32(vld1q_s32(crs + 4 * h), centre);
    red[h] = vshrq_n_s32(vmlaq_n_s32(half, z, 91881), 16);
    green[h] = vshrq_n_s32(vmlaq_n_s32(vmlaq_n_s32(half, x, -22554), z, -46802), 16);
    blue[h] = vshrq_n_s32(vmlaq_n_s32(half, x, 116130), 16);
  }
  return Terms{vcombine_s16(vmovn_s32(red[0]), vmovn_s32(red[1])),
               vcombine_s16(vmovn_s32(green[0]), vmovn_s32(green[1])),
               vcombine_s16(vmovn_s32(blue[0]), vmovn_s32(blue[1]))};
}

// The eight grey levels of (76 R + 150 G + 29 B) >> 8 for the samples y and
// the chroma terms red, green and blue (each R = clamp(y + red) and so on).
inline uint8x8_t Grey(int16x8_t y, int16x8_t red, int16x8_t green, int16x8_t blue) {
  const int16x8_t zero = vdupq_n_s16(0), top = vdupq_n_s16(255);
  auto channel = [&](int16x8_t term) {
    return vreinterpretq_u16_s16(vminq_s16(vmaxq_s16(vaddq_s16(y, term), zero), top));
  };
  uint16x8_t sum = vmulq_n_u16(channel(red), 76);
  sum = vmlaq_n_u16(sum, channel(green), 150);
  sum = vmlaq_n_u16(sum, channel(blue), 29);
  return vshrn_n_u16(sum, 8);
}


// Eight 32-bit lanes as two registers (lanes 0-3, 4-7).
struct V8 {
  int32x4_t lo, hi;
};
inline V8 Add(V8 a, V8 b) { return V8{vaddq_s32(a.lo, b.lo), vaddq_s32(a.hi, b.hi)}; }
inline V8 Sub(V8 a, V8 b) { return V8{vsubq_s32(a.lo, b.lo), vsubq_s32(a.hi, b.hi)}; }
inline V8 Mul(V8 a, int32_t c) { return V8{vmulq_n_s32(a.lo, c), vmulq_n_s32(a.hi, c)}; }
inline V8 Plus(V8 a, int32_t c) { return Add(a, V8{vdupq_n_s32(c), vdupq_n_s32(c)}); }
template <int kBits>
inline V8 Shl(V8 a) {
  return V8{vshlq_n_s32(a.lo, kBits), vshlq_n_s32(a.hi, kBits)};
}
template <int kBits>
inline V8 Sra(V8 a) {
  return V8{vshrq_n_s32(a.lo, kBits), vshrq_n_s32(a.hi, kBits)};
}
inline V8 Or(V8 a, V8 b) { return V8{vorrq_s32(a.lo, b.lo), vorrq_s32(a.hi, b.hi)}; }
// Lanes of `flat` where `mask` is zero, of `other` elsewhere.
inline V8 FlatWhereZero(V8 mask, V8 flat, V8 other) {
  return V8{vbslq_s32(vceqzq_s32(mask.lo), flat.lo, other.lo), vbslq_s32(vceqzq_s32(mask.hi), flat.hi, other.hi)};
}

// The one-dimensional transform of JpegIdctBlock on eight lanes at once.
inline void Idct1D(const V8 a[8], V8 y[8]) {
  V8 z1 = Mul(Add(a[2], a[6]), 4433);
  const V8 t2 = Sub(z1, Mul(a[6], 15137));
  const V8 t3 = Add(z1, Mul(a[2], 6270));
  const V8 t0 = Shl<13>(Add(a[0], a[4]));
  const V8 t1 = Shl<13>(Sub(a[0], a[4]));
  const V8 e10 = Add(t0, t3), e13 = Sub(t0, t3), e11 = Add(t1, t2), e12 = Sub(t1, t2);

  z1 = Add(a[7], a[1]);
  V8 z2 = Add(a[5], a[3]);
  V8 z3 = Add(a[7], a[3]);
  V8 z4 = Add(a[5], a[1]);
  const V8 z5 = Mul(Add(z3, z4), 9633);
  z1 = Mul(z1, -7373);
  z2 = Mul(z2, -20995);
  z3 = Add(Mul(z3, -16069), z5);
  z4 = Add(Mul(z4, -3196), z5);
  const V8 o0 = Add(Add(Mul(a[7], 2446), z1), z3);
  const V8 o1 = Add(Add(Mul(a[5], 16819), z2), z4);
  const V8 o2 = Add(Add(Mul(a[3], 25172), z2), z3);
  const V8 o3 = Add(Add(Mul(a[1], 12299), z1), z4);

  y[0] = Add(e10, o3);
  y[7] = Sub(e10, o3);
  y[1] = Add(e11, o2);
  y[6] = Sub(e11, o2);
  y[2] = Add(e12, o1);
  y[5] = Sub(e12, o1);
  y[3] = Add(e13, o0);
  y[4] = Sub(e13, o0);
}

// A 4 x 4 block of 32-bit values transposed.
inline void Transpose4(int32x4_t& r0, int32x4_t& r1, int32x4_t& r2, int32x4_t& r3) {
  const int64x2_t t0 = vreinterpretq_s64_s32(vtrn1q_s32(r0, r1)), t1 = vreinterpretq_s64_s32(vtrn2q_s32(r0, r1));
  const int64x2_t t2 = vreinterpretq_s64_s32(vtrn1q_s32(r2, r3)), t3 = vreinterpretq_s64_s32(vtrn2q_s32(r2, r3));
  r0 = vreinterpretq_s32_s64(vtrn1q_s64(t0, t2));
  r1 = vreinterpretq_s32_s64(vtrn1q_s64(t1, t3));
  r2 = vreinterpretq_s32_s64(vtrn2q_s64(t0, t2));
  r3 = vreinterpretq_s32_s64(vtrn2q_s64(t1, t3));
}

// Rows become columns: each 4 x 4 quarter transposed, the two off the
// diagonal swapped.
inline void Transpose(V8 m[8]) {
  Transpose4(m[0].lo, m[1].lo, m[2].lo, m[3].lo);
  Transpose4(m[4].hi, m[5].hi, m[6].hi, m[7].hi);
  Transpose4(m[0].hi, m[1].hi, m[2].hi, m[3].hi);
  Transpose4(m[4].lo, m[5].lo, m[6].lo, m[7].lo);
  for (int r = 0; r < 4; ++r) {
    const int32x4_t t = m[r].hi;
    m[r].hi = m[r + 4].lo;
    m[r + 4].lo = t;
  }
}

// rangeLimit[128 + ((v >> shift) & 1023)], from the value before the shift.
template <int kShift>
inline V8 Limit(V8 v) {
  const V8 s = Plus(Sra<22>(Shl<22 - kShift>(v)), 128);
  const int32x4_t zero = vdupq_n_s32(0), top = vdupq_n_s32(255);
  return V8{vminq_s32(vmaxq_s32(s.lo, zero), top), vminq_s32(vmaxq_s32(s.hi, zero), top)};
}

inline V8 Load8(const int32_t* p) { return V8{vld1q_s32(p), vld1q_s32(p + 4)}; }

}  // namespace

namespace {

// The inverse DCT of a block. With kBounded, first the bound of
// JpegIdctBlockBounded from the dequantised rows at hand: false, and
// nothing written, for a block beyond it; within it every value of both
// passes is far inside the range where the shortcuts agree with the
// transform, so they are not taken.
template <bool kBounded>
bool Block(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  const uint8_t* q = ctx.quant[table & 3];
  V8 a[8];
  V8 ac{vdupq_n_s32(0), vdupq_n_s32(0)};
  for (int r = 0; r < 8; ++r) {
    const V8 c = Load8(coef + 8 * r);
    if (r > 0) ac = Or(ac, c);
    const uint16x8_t qr = vmovl_u8(vld1_u8(q + 8 * r));
    a[r] = V8{vmulq_s32(c.lo, vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(qr)))),
              vmulq_s32(c.hi, vreinterpretq_s32_u32(vmovl_high_u16(qr)))};
  }
  if (kBounded) {
    // Each |d| is below 2^23 (16-bit coefficients, 8-bit steps), so the sum
    // of 64 fits a lane.
    int32x4_t sum = vaddq_s32(vabsq_s32(a[0].lo), vabsq_s32(a[0].hi));
    for (int r = 1; r < 8; ++r) sum = vaddq_s32(sum, vaddq_s32(vabsq_s32(a[r].lo), vabsq_s32(a[r].hi)));
    const uint32_t total = static_cast<uint32_t>(vaddvq_s32(sum));
    const uint32_t dc = static_cast<uint32_t>(vgetq_lane_s32(vabsq_s32(a[0].lo), 0));
    if (2 * total - dc > kJpegFastBound) return false;
  }
  // Pass 1, a column per lane; a column whose coefficients in rows 1 to 7
  // are zero (no bit of `ac`) gives its dequantised DC times 4 throughout.
  V8 y[8];
  Idct1D(a, y);
  if (kBounded) {
    for (int r = 0; r < 8; ++r) a[r] = Sra<11>(Plus(y[r], 1024));
  } else {
    const V8 flat = Shl<2>(a[0]);
    for (int r = 0; r < 8; ++r) a[r] = FlatWhereZero(ac, flat, Sra<11>(Plus(y[r], 1024)));
  }
  Transpose(a);
  // Pass 2, a workspace row per lane; a row whose values 1 to 7 are zero
  // takes its value 0 alone.
  Idct1D(a, y);
  if (kBounded) {
    for (int x = 0; x < 8; ++x) y[x] = Limit<18>(Plus(y[x], 131072));
  } else {
    V8 rest = a[1];
    for (int x = 2; x < 8; ++x) rest = Or(rest, a[x]);
    const V8 flatSample = Limit<5>(Plus(a[0], 16));
    for (int x = 0; x < 8; ++x) y[x] = FlatWhereZero(rest, flatSample, Limit<18>(Plus(y[x], 131072)));
  }
  Transpose(y);
  for (int r = 0; r < 8; ++r) {
    vst1q_s32(rows[r], y[r].lo);
    vst1q_s32(rows[r] + 4, y[r].hi);
  }
  return true;
}

}  // namespace

void JpegIdctBlockNeon(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  Block<false>(ctx, coef, rows, table);
}

bool JpegIdctBlockBoundedNeon(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table) {
  return Block<true>(ctx, coef, rows, table);
}

uint32_t JpegGreyLineNeon(uint8_t* out, const int32_t* y, uint32_t from, uint32_t width) {
  // The low byte of each sample, as the portable copy takes it.
  uint32_t x = from;
  for (; x + 16 <= width; x += 16) {
    const uint16x8_t lo = vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(vld1q_s32(y + x))),
                                       vmovn_u32(vreinterpretq_u32_s32(vld1q_s32(y + x + 4))));
    const uint16x8_t hi = vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(vld1q_s32(y + x + 8))),
                                       vmovn_u32(vreinterpretq_u32_s32(vld1q_s32(y + x + 12))));
    vst1q_u8(out + x, vcombine_u8(vmovn_u16(lo), vmovn_u16(hi)));
  }
  return x;
}

uint32_t JpegColorLineNeon(const JpegColorLine& line, uint32_t from, uint32_t width) {
  uint32_t x = from;
  if (!line.half) {
    for (; x + 16 <= width; x += 16) {
      const Terms t0 = ChromaTerms(line.cbs + x, line.crs + x);
      const Terms t1 = ChromaTerms(line.cbs + x + 8, line.crs + x + 8);
      vst1q_u8(line.out + x, vcombine_u8(Grey(Narrow(line.ys + x), t0.red, t0.green, t0.blue),
                                         Grey(Narrow(line.ys + x + 8), t1.red, t1.green, t1.blue)));
    }
    return x;
  }
  if (x % 2 != 0) return x;
  // Half-width chroma: eight samples serve sixteen pixels (of each line),
  // each sample's terms doubled by zipping them with themselves.
  for (; x + 16 <= width; x += 16) {
    const Terms t = ChromaTerms(line.cbs + x / 2, line.crs + x / 2);
    const Terms lo{vzip1q_s16(t.red, t.red), vzip1q_s16(t.green, t.green), vzip1q_s16(t.blue, t.blue)};
    const Terms hi{vzip2q_s16(t.red, t.red), vzip2q_s16(t.green, t.green), vzip2q_s16(t.blue, t.blue)};
    auto write = [&](uint8_t* out, const int32_t* ys) {
      vst1q_u8(out + x, vcombine_u8(Grey(Narrow(ys + x), lo.red, lo.green, lo.blue),
                                    Grey(Narrow(ys + x + 8), hi.red, hi.green, hi.blue)));
    };
    write(line.out, line.ys);
    if (line.out2 != nullptr) write(line.out2, line.ys2);
  }
  return x;
}

#endif  // LLC_JPEG_NEON

}  // namespace llc
