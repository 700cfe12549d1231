// The NEON loops of the picture exports on 64-bit ARM (see filters.h), in
// groups of 16 pixels (one 128-bit register). Advanced SIMD is part of the
// base architecture there, so they need no target flags; the exports call
// them after ImagingUseVector() has said yes. Each gives exactly the portable
// loop's bytes.
#include "imaging/filters.h"

#if LLC_ARM_NEON
#include <arm_neon.h>
#endif

namespace llc {

#if LLC_ARM_NEON

namespace {

// Bytes as 16-bit words in two halves (the low and high eight bytes).
struct Words {
  uint16x8_t lo, hi;
};
inline Words Plus(Words a, Words b) { return Words{vaddq_u16(a.lo, b.lo), vaddq_u16(a.hi, b.hi)}; }
inline Words Minus(Words a, Words b) { return Words{vsubq_u16(a.lo, b.lo), vsubq_u16(a.hi, b.hi)}; }

// The quantised tone of 16 pixels from the eight neighbours' sums n (16-bit
// words) and the centres: i = n / 16 + centre / 2 (at most 127 + 127, so
// bytes from here on), then 0 below 16, 16 up to 20, min(i + 30, 255) & 0xF0.
inline uint8x16_t Tone(Words n, uint8x16_t centre) {
  const uint8x16_t quarter = vshrn_high_n_u16(vshrn_n_u16(n.lo, 4), n.hi, 4);
  const uint8x16_t i = vaddq_u8(quarter, vshrq_n_u8(centre, 1));
  const uint8x16_t tone = vandq_u8(vqaddq_u8(i, vdupq_n_u8(30)), vdupq_n_u8(0xF0));
  const uint8x16_t lifted = vbslq_u8(vcleq_u8(i, vdupq_n_u8(20)), vdupq_n_u8(16), tone);
  return vbicq_u8(lifted, vcltq_u8(i, vdupq_n_u8(16)));
}

// A row's pixels x - 1, x and x + 1 summed (16-bit words), and its pixels x.
struct Three {
  Words sum;
  Words centre;
  uint8x16_t centreBytes;
};
inline Three Across(const uint8_t* row, std::size_t x) {
  const uint8x16_t l = vld1q_u8(row + x - 1), c = vld1q_u8(row + x), r = vld1q_u8(row + x + 1);
  const Words centre{vmovl_u8(vget_low_u8(c)), vmovl_high_u8(c)};
  const Words sum{vaddw_u8(vaddl_u8(vget_low_u8(l), vget_low_u8(c)), vget_low_u8(r)),
                  vaddw_high_u8(vaddl_high_u8(l, c), r)};
  return Three{sum, centre, c};
}

// The 16 pixels from x of two rows that follow each other (out0 and out1,
// rows r1 and r2, with r0 above and r3 below), sharing the rows between.
inline void CompensationGroup(uint8_t* out0, uint8_t* out1, const uint8_t* r0, const uint8_t* r1,
                              const uint8_t* r2, const uint8_t* r3, std::size_t x) {
  const Three a = Across(r0, x), b = Across(r1, x), c = Across(r2, x), d = Across(r3, x);
  const Words shared = Plus(b.sum, c.sum);
  vst1q_u8(out0 + x, Tone(Minus(Plus(shared, a.sum), b.centre), b.centreBytes));
  vst1q_u8(out1 + x, Tone(Minus(Plus(shared, d.sum), c.centre), c.centreBytes));
}

}  // namespace

void CompensationVector(uint8_t* dst, const uint8_t* src, std::size_t width, std::size_t height) {
  // Groups of 16 pixels from x = 1; the last one ends at the last interior
  // pixel, over pixels already written (with the same values).
  auto row = [&](auto&& group) {
    std::size_t x = 1;
    for (; x + 17 <= width; x += 16) group(x);
    if (x + 1 < width) group(width - 17);
  };
  std::size_t y = 1;
  for (; y + 2 < height; y += 2) {
    const uint8_t* r0 = src + (y - 1) * width;
    uint8_t* out = dst + y * width;
    row([&](std::size_t x) { CompensationGroup(out, out + width, r0, r0 + width, r0 + 2 * width, r0 + 3 * width, x); });
  }
  if (y + 1 < height) {  // the last interior row, alone
    const uint8_t* r0 = src + (y - 1) * width;
    uint8_t* out = dst + y * width;
    row([&](std::size_t x) {
      const Three a = Across(r0, x), b = Across(r0 + width, x), c = Across(r0 + 2 * width, x);
      vst1q_u8(out + x, Tone(Minus(Plus(Plus(a.sum, b.sum), c.sum), b.centre), b.centreBytes));
    });
  }
}

std::size_t PaintRowVector(uint8_t* out, const uint8_t* src, const uint8_t* values, std::size_t n) {
  auto group = [&](std::size_t at) {
    const uint8x16_t lit = vcgeq_u8(vld1q_u8(src + at), vdupq_n_u8(15));
    vst1q_u8(out + at, vandq_u8(lit, vld1q_u8(values + at)));
  };
  std::size_t x = 0;
  for (; x + 16 <= n; x += 16) group(x);
  if (x < n && n >= 16) {
    group(n - 16);  // the rest, over pixels already written
    x = n;
  }
  return x;
}

std::size_t SampledRowMaxVector(const uint8_t* row, std::size_t width, uint8_t* max) {
  const uint8x16_t every4 = vreinterpretq_u8_u32(vdupq_n_u32(0xFF));
  uint8x16_t m = vdupq_n_u8(0);
  std::size_t x = 0;
  for (; x + 16 <= width; x += 16) m = vmaxq_u8(m, vandq_u8(vld1q_u8(row + x), every4));
  const uint8_t found = vmaxvq_u8(m);
  if (found > *max) *max = found;
  return x;
}

uint32_t GreyToTripleVector(uint8_t* dst, const uint8_t* src, uint32_t count) {
  // A three-way interleaving store of the same register writes each pixel
  // three times in order.
  auto group = [&](uint32_t at) {
    const uint8x16_t v = vld1q_u8(src + at);
    vst3q_u8(dst + 3 * at, (uint8x16x3_t{{v, v, v}}));
  };
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) group(x);
  if (x < count && count >= 16) {
    group(count - 16);  // the rest, over pixels already written
    x = count;
  }
  return x;
}

std::size_t EstimatesVector(uint8_t* values, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                            std::size_t from, std::size_t end, int32_t a, int32_t b) {
  // Lanes of odd block columns (from is odd: lanes 0, 2, 4, 6).
  const uint16x8_t odd = vreinterpretq_u16_u32(vdupq_n_u32(0xFFFF));
  const int32x4_t va = vdupq_n_s32(a), vb = vdupq_n_s32(b);
  // The samples of eight block columns from c: byte 0 of each four-byte
  // group, by a de-interleaving load of 32 bytes.
  auto column = [](const uint8_t* r, std::size_t c) { return vmovl_u8(vld4_u8(r + 4 * c).val[0]); };
  // t(v) = v + (v A + B) / 128 on four lanes, the division truncating
  // toward zero.
  auto stretch = [&](int32x4_t v) {
    int32x4_t n = vmlaq_s32(vb, v, va);
    n = vaddq_s32(n, vandq_s32(vshrq_n_s32(n, 31), vdupq_n_s32(127)));
    return vaddq_s32(v, vshrq_n_s32(n, 7));
  };
  std::size_t bx = from;
  for (; bx + 8 <= end; bx += 8) {
    // Samples of columns bx - 1, bx and bx + 1 for the eight blocks (sums up
    // to 5 x 255, so 16-bit words).
    const uint16x8_t pl = vaddq_u16(column(above, bx - 1), column(below, bx - 1));
    const uint16x8_t pc = vaddq_u16(column(above, bx), column(below, bx));
    const uint16x8_t pr = vaddq_u16(column(above, bx + 1), column(below, bx + 1));
    const uint16x8_t sl = column(row, bx - 1), sc = column(row, bx), sr = column(row, bx + 1);
    // Odd columns: pair, single, pair, over 5; even ones: single, pair,
    // single, over 4 (n / 5 = n x 52429 >> 18 for n up to 1275).
    const uint16x8_t sumOdd = vaddq_u16(vaddq_u16(pl, sc), pr);
    const uint16x8_t sumEven = vaddq_u16(vaddq_u16(sl, pc), sr);
    const uint16x4_t k = vdup_n_u16(52429);
    const uint16x8_t fifth = vshrq_n_u16(vshrn_high_n_u32(vshrn_n_u32(vmull_u16(vget_low_u16(sumOdd), k), 16),
                                                          vmull_high_u16(sumOdd, vcombine_u16(k, k)), 16),
                                         2);
    uint16x8_t v = vbslq_u16(odd, fifth, vshrq_n_u16(sumEven, 2));
    v = vminq_u16(vmaxq_u16(v, vdupq_n_u16(15)), vdupq_n_u16(200));
    const int32x4_t tlo = stretch(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(v))));
    const int32x4_t thi = stretch(vreinterpretq_s32_u32(vmovl_high_u16(v)));
    // The low byte of each value, on its block's four pixels.
    const uint8x8_t t = vmovn_u16(vcombine_u16(vmovn_u32(vreinterpretq_u32_s32(tlo)),
                                               vmovn_u32(vreinterpretq_u32_s32(thi))));
    vst4_u8(values + 4 * (bx - from), (uint8x8x4_t{{t, t, t, t}}));
  }
  return bx;
}

#endif  // LLC_ARM_NEON

}  // namespace llc
