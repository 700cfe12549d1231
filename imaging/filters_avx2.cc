// The AVX2 loops of the picture exports (see filters.h). Only these
// functions are compiled for AVX2; the exports call them after
// ImagingUseVector() has said yes. Each gives exactly the portable loop's bytes.
#include "imaging/filters.h"

#include <algorithm>

#if LLC_X86_AVX2
#include <immintrin.h>
#endif

namespace llc {

#if LLC_X86_AVX2

namespace {

using V = __m256i;

LLC_AVX2 inline __attribute__((always_inline)) V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const V*>(p)); }
LLC_AVX2 inline __attribute__((always_inline)) void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<V*>(p), v); }

// LLCCompensation's sums run in 16-bit words split by pixel parity, which
// the multiply-add of byte pairs (vpmaddubsw) gives without any shuffle:
// word i of `even` belongs to pixel x + 2i, word i of `odd16` to pixel
// x + 2i + 1 and holds 16 times its sum, so that its high byte is already
// that pixel's sum / 16 (at most 16 x 9 x 255, below 2^16).
struct Parity {
  V even, odd16;
};
LLC_AVX2 inline __attribute__((always_inline)) Parity Plus(Parity a, Parity b) {
  return Parity{_mm256_add_epi16(a.even, b.even), _mm256_add_epi16(a.odd16, b.odd16)};
}

// A row's pixels x - 1, x and x + 1 summed for the 32 pixels from x.
LLC_AVX2 inline __attribute__((always_inline)) Parity Across(const uint8_t* row, std::size_t x) {
  const V left = Load(row + x - 1), centre = Load(row + x), right = Load(row + x + 1);
  // Pairs (x + 2i - 1, x + 2i) plus x + 2i + 1; 16 x pairs (x + 2i, x + 2i + 1) plus 16 x (x + 2i + 2).
  return Parity{_mm256_add_epi16(_mm256_maddubs_epi16(left, _mm256_set1_epi8(1)),
                                 _mm256_and_si256(right, _mm256_set1_epi16(0xFF))),
                _mm256_add_epi16(_mm256_maddubs_epi16(centre, _mm256_set1_epi8(16)),
                                 _mm256_maddubs_epi16(right, _mm256_set1_epi16(16 << 8)))};
}

// The quantised tone of 32 pixels from their 3 x 3 sums and centres:
// n = sum - centre, i = n / 16 + centre / 2 (at most 127 + 127, so bytes from
// here on), then min(i + 30, 255) from 21 on and i below, & 0xF0 (which
// leaves 0 below 16 and 16 from 16 to 20).
LLC_AVX2 inline __attribute__((always_inline)) V Tone(Parity sum, V centre) {
  const V even = _mm256_sub_epi16(sum.even, _mm256_and_si256(centre, _mm256_set1_epi16(0xFF)));
  const V odd16 = _mm256_sub_epi16(sum.odd16, _mm256_maddubs_epi16(centre, _mm256_set1_epi16(16 << 8)));
  // Even pixels' n / 16 into the low bytes, odd ones' from their high bytes.
  const V quarter = _mm256_blendv_epi8(_mm256_srli_epi16(even, 4), odd16, _mm256_set1_epi16(static_cast<int16_t>(0xFF00)));
  // The rounding average (centre + 59 + 1) / 2 is centre / 2 + 30, so this
  // is min(i + 30, 255); it is at most 50 exactly when i is at most 20.
  const V lifted = _mm256_adds_epu8(quarter, _mm256_avg_epu8(centre, _mm256_set1_epi8(59)));
  // (lifted + 204 + 1) / 2 has its top bit set exactly when lifted >= 51.
  const V tone = _mm256_blendv_epi8(_mm256_sub_epi8(lifted, _mm256_set1_epi8(30)), lifted,
                                    _mm256_avg_epu8(lifted, _mm256_set1_epi8(static_cast<char>(204))));
  return _mm256_and_si256(tone, _mm256_set1_epi8(static_cast<char>(0xF0)));
}

// A tile of LLCCompensation: up to kTileGroups groups of 32 pixels of every
// interior row, going down the picture two rows at a time. The sums across
// of the two rows above the pair come from `ring` (the pair's own, written
// there for the next pair), so each source row is summed across once.
constexpr std::size_t kTileGroups = 32;
struct CompensationTile {
  uint8_t* dst;
  const uint8_t* src;
  std::size_t width, from, groups;
  int16_t (*ring)[kTileGroups * 32];

  // The group g's first pixel; the last group ends at the tile's end, over
  // pixels of the group before it when the tile is not a whole number of groups.
  std::size_t At(std::size_t g, std::size_t end) const { return g + 1 < groups ? from + 32 * g : end - 32; }
  LLC_AVX2 __attribute__((always_inline)) Parity Get(int r, std::size_t g) const {
    return Parity{Load(reinterpret_cast<const uint8_t*>(&ring[r][32 * g])),
                  Load(reinterpret_cast<const uint8_t*>(&ring[r][32 * g + 16]))};
  }
  LLC_AVX2 __attribute__((always_inline)) void Put(int r, std::size_t g, Parity p) const {
    Store(reinterpret_cast<uint8_t*>(&ring[r][32 * g]), p.even);
    Store(reinterpret_cast<uint8_t*>(&ring[r][32 * g + 16]), p.odd16);
  }
};

}  // namespace

LLC_AVX2_ENTRY void CompensationVector(uint8_t* dst, const uint8_t* src, std::size_t width, std::size_t height) {
  alignas(32) int16_t ring[2][kTileGroups * 32];  // 4 KiB: the sums across of two rows
  for (std::size_t from = 1; from + 1 < width; from += 32 * kTileGroups) {
    const std::size_t end = std::min(from + 32 * kTileGroups, width - 1);  // past the tile's last pixel
    const CompensationTile t{dst, src, width, from, (end - from + 31) / 32, ring};
    for (int r = 0; r < 2; ++r)
      for (std::size_t g = 0; g < t.groups; ++g) t.Put(r, g, Across(src + r * width, t.At(g, end)));
    std::size_t y = 1;
    for (; y + 2 < height; y += 2) {
      const uint8_t* row = src + y * width;
      uint8_t* out = dst + y * width;
      for (std::size_t g = 0; g < t.groups; ++g) {
        const std::size_t x = t.At(g, end);
        const Parity above = t.Get(0, g), mid0 = t.Get(1, g);
        const Parity mid1 = Across(row + width, x), below = Across(row + 2 * width, x);
        t.Put(0, g, mid1);
        t.Put(1, g, below);
        const Parity shared = Plus(mid0, mid1);
        Store(out + x, Tone(Plus(shared, above), Load(row + x)));
        Store(out + width + x, Tone(Plus(shared, below), Load(row + width + x)));
      }
    }
    if (y + 1 < height) {  // the last interior row, alone
      const uint8_t* row = src + y * width;
      for (std::size_t g = 0; g < t.groups; ++g) {
        const std::size_t x = t.At(g, end);
        const Parity sum = Plus(Plus(t.Get(0, g), t.Get(1, g)), Across(row + width, x));
        Store(dst + y * width + x, Tone(sum, Load(row + x)));
      }
    }
  }
}

LLC_AVX2_ENTRY std::size_t PaintRowVector(uint8_t* out, const uint8_t* src, const uint8_t* values, std::size_t n) {
  std::size_t x = 0;
  const V dark = _mm256_set1_epi8(15);
  auto group = [&](std::size_t at) LLC_AVX2 {
    const V s = Load(src + at);
    const V lit = _mm256_cmpeq_epi8(_mm256_max_epu8(s, dark), s);  // s >= 15
    Store(out + at, _mm256_and_si256(lit, Load(values + at)));
  };
  for (; x + 32 <= n; x += 32) group(x);
  if (x < n && n >= 32) {
    group(n - 32);  // the rest, over pixels already written
    x = n;
  }
  return x;
}

LLC_AVX2_ENTRY std::size_t SampledRowMaxVector(const uint8_t* row, std::size_t width, uint8_t* max) {
  std::size_t x = 0;
  const V every4 = _mm256_set1_epi32(0xFF);
  V m = _mm256_setzero_si256();
  for (; x + 32 <= width; x += 32) m = _mm256_max_epu8(m, _mm256_and_si256(Load(row + x), every4));
  __m128i h = _mm_max_epu8(_mm256_castsi256_si128(m), _mm256_extracti128_si256(m, 1));
  h = _mm_max_epu8(h, _mm_srli_si128(h, 8));
  h = _mm_max_epu8(h, _mm_srli_si128(h, 4));
  const auto found = static_cast<uint8_t>(_mm_cvtsi128_si32(h) & 0xFF);
  if (found > *max) *max = found;
  return x;
}

LLC_AVX2_ENTRY uint32_t GreyToTripleVector(uint8_t* dst, const uint8_t* src, uint32_t count) {
  // Output vector k (0 to 2) of a group of 32 pixels, lane L: output bytes
  // o = 32 k + 16 L on, from pixels o / 3 on. A dword permutation puts the
  // four dwords of the group from the one holding pixel o / 3 into the lane
  // (kDwords), and a byte shuffle takes each output byte's pixel from there
  // (kBytes). Only the group's own 32 pixels are read.
  alignas(32) static constexpr int32_t kDwords[3][8] = {{0, 1, 2, 3, 1, 2, 3, 4}, {2, 3, 4, 5, 4, 5, 6, 7}, {5, 6, 7, 7, 6, 7, 7, 7}};
  alignas(32) static constexpr uint8_t kBytes[3][32] = {
      {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6},
      {2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5},
      {1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7}};
  V dwords[3], bytes[3];
  for (int k = 0; k < 3; ++k) {
    dwords[k] = _mm256_load_si256(reinterpret_cast<const V*>(kDwords[k]));
    bytes[k] = _mm256_load_si256(reinterpret_cast<const V*>(kBytes[k]));
  }
  auto group = [&](uint32_t at) LLC_AVX2 {
    const V pixels = Load(src + at);
    for (int k = 0; k < 3; ++k)
      Store(dst + 3 * at + 32 * k, _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(pixels, dwords[k]), bytes[k]));
  };
  uint32_t x = 0;
  for (; x + 32 <= count; x += 32) group(x);
  if (x < count && count >= 32) {
    group(count - 32);  // the rest, over pixels already written
    x = count;
  }
  return x;
}

LLC_AVX2_ENTRY std::size_t EstimatesVector(uint8_t* values, const uint8_t* above, const uint8_t* row,
                                         const uint8_t* below, std::size_t from, std::size_t end, int32_t a,
                                         int32_t b) {
  const V low = _mm256_set1_epi32(0xFF);
  // Lanes of odd block columns (from is odd: lanes 0, 2, 4, 6).
  const V odd = _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
  const V va = _mm256_set1_epi32(a), vb = _mm256_set1_epi32(b);
  const V lo = _mm256_set1_epi32(15), hi = _mm256_set1_epi32(200);
  auto column = [&](const uint8_t* r, std::size_t c) LLC_AVX2 {
    return _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const V*>(r + 4 * c)), low);
  };
  std::size_t bx = from;
  for (; bx + 8 <= end; bx += 8) {
    // Samples of columns bx - 1, bx and bx + 1 for the eight blocks.
    const V pl = _mm256_add_epi32(column(above, bx - 1), column(below, bx - 1));
    const V pc = _mm256_add_epi32(column(above, bx), column(below, bx));
    const V pr = _mm256_add_epi32(column(above, bx + 1), column(below, bx + 1));
    const V sl = column(row, bx - 1), sc = column(row, bx), sr = column(row, bx + 1);
    // Odd columns: pair, single, pair, over 5; even ones: single, pair,
    // single, over 4 (n / 5 = n x 52429 >> 18 for n up to 1275).
    const V sumOdd = _mm256_add_epi32(_mm256_add_epi32(pl, sc), pr);
    const V sumEven = _mm256_add_epi32(_mm256_add_epi32(sl, pc), sr);
    const V fifth = _mm256_srli_epi32(_mm256_mullo_epi32(sumOdd, _mm256_set1_epi32(52429)), 18);
    V v = _mm256_blendv_epi8(_mm256_srli_epi32(sumEven, 2), fifth, odd);
    v = _mm256_min_epi32(_mm256_max_epi32(v, lo), hi);
    // t(v) = v + (v A + B) / 128, the division truncating toward zero.
    V n = _mm256_add_epi32(_mm256_mullo_epi32(v, va), vb);
    n = _mm256_add_epi32(n, _mm256_and_si256(_mm256_srai_epi32(n, 31), _mm256_set1_epi32(127)));
    const V t = _mm256_and_si256(_mm256_add_epi32(v, _mm256_srai_epi32(n, 7)), low);
    // Each block's value on its four pixels.
    Store(values + 4 * (bx - from), _mm256_mullo_epi32(t, _mm256_set1_epi32(0x01010101)));
  }
  return bx;
}

#endif  // LLC_X86_AVX2

}  // namespace llc
