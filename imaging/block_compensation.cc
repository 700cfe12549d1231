// LLCCompensation2's filter, by 4 x 4 blocks (imaging/compensation.h).
#include <cstddef>
#include <cstring>

#include "imaging/compensation.h"
#include "imaging/filters.h"

namespace llc {
namespace {

constexpr int kDark = 15;   // dark threshold, low anchor and floor of estimates
constexpr int kHigh = 200;  // high anchor and cap of estimates
constexpr int kOffset = 25;
constexpr int kScale = 128;

// t(v) = v + (v A + B) / 128 with the coefficients of the stretch.
struct Stretch {
  int32_t a = 0;
  int32_t b = 0;
  uint8_t operator()(int32_t v) const { return static_cast<uint8_t>(v + (v * a + b) / kScale); }
};

Stretch MakeStretch(int m0) {
  double k = 0;
  if (m0 != kDark) {
    const int m = m0 < kHigh ? m0 : kHigh;
    k = static_cast<double>(kHigh - m - kOffset) / (m - kDark);
  }
  Stretch s;
  s.a = static_cast<int32_t>(k * kScale + 0.5);
  s.b = static_cast<int32_t>((kOffset - kDark * k) * kScale + 0.5);
  return s;
}

// Block columns whose values are painted at a time: the values of a chunk of
// a block row, four bytes per block, sit in a buffer on the stack.
constexpr std::size_t kChunkBlocks = 256;

// The largest sample (pixels of rows and columns 0, 4, 8, ...), at least 15.
int SampledMaximum(const uint8_t* src, std::size_t w, std::size_t h, [[maybe_unused]] bool vector) {
  uint8_t m = kDark;
  for (std::size_t y = 0; y < h; y += 4) {
    const uint8_t* row = src + y * w;
    std::size_t x = 0;
#if LLC_IMAGING_VECTOR
    if (vector) x = SampledRowMaxVector(row, w, &m);
#endif
    for (; x < w; x += 4)
      if (row[x] > m) m = row[x];
  }
  return m;
}

// One pixel row of a chunk: out[x] = values[x] (its block's value) where
// the source is not dark, else 0.
void PaintRow(uint8_t* out, const uint8_t* src, const uint8_t* values, std::size_t n, [[maybe_unused]] bool vector) {
  std::size_t x = 0;
#if LLC_IMAGING_VECTOR
  if (vector) x = PaintRowVector(out, src, values, n);
#endif
  for (; x < n; ++x) out[x] = src[x] >= kDark ? values[x] : 0;
}

}  // namespace

void Compensation2(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const bool vector = ImagingUseVector();
  const Stretch t = MakeStretch(SampledMaximum(src, w, h, vector));
  // t of every estimate (they are clamped to 15 ... 200).
  uint8_t tone[kHigh + 1] = {};
  for (int v = kDark; v <= kHigh; ++v) tone[v] = t(v);
  const std::size_t h4 = h / 4, w4 = w / 4;
  if (h4 < 3 || w4 < 3) {
    std::memset(dst, 0, w * h);
    return;
  }
  // Rows outside the painted block rows stay 0; the rows of those are
  // written whole, the columns outside the painted blocks with 0.
  std::memset(dst, 0, 4 * w);
  std::memset(dst + 4 * (h4 - 1) * w, 0, (h - 4 * (h4 - 1)) * w);
  // Three columns of samples slide along each block row as a running sum.
  // The ring keeps its values from one block row to the next; block column
  // 1 of a row starts from them (zero before the first row).
  int32_t ring[3] = {0, 0, 0};
  uint8_t values[4 * kChunkBlocks + 3];  // the last chunk takes the columns past the last block too
  for (std::size_t by = 1; by + 2 <= h4; ++by) {
    const uint8_t* above = src + 4 * (by - 1) * w;
    const uint8_t* row = src + 4 * by * w;
    const uint8_t* below = src + 4 * (by + 1) * w;
    auto pair = [&](std::size_t c) { return int32_t{above[4 * c]} + below[4 * c]; };
    auto single = [&](std::size_t c) { return int32_t{row[4 * c]}; };
    int32_t sum = 0;
    int p = 2;
    // The estimate of block column bx, in order from 1 to W4 - 2.
    auto estimate = [&](std::size_t bx) {
      int32_t v;
      if (bx == 2) {
        ring[0] = pair(1);
        ring[1] = single(2);
        ring[2] = pair(3);
        sum = ring[0] + ring[1] + ring[2];
        v = sum / 5;
      } else {
        const bool odd = bx % 2 == 1;
        const int32_t n = odd ? pair(bx + 1) : single(bx + 1);
        sum = sum - ring[p] + n;
        ring[p] = n;
        v = sum / (odd ? 5 : 4);
      }
      if (v < kDark) v = kDark;
      if (v > kHigh) v = kHigh;
      p = p == 2 ? 0 : p + 1;
      return tone[v];
    };
    for (std::size_t b0 = 0; b0 < w4; b0 += kChunkBlocks) {
      const bool last = b0 + kChunkBlocks >= w4;
      const std::size_t b1 = last ? w4 : b0 + kChunkBlocks;
      const std::size_t x0 = 4 * b0;
      const std::size_t x1 = last ? w : 4 * b1;
      for (std::size_t bx = b0; bx < b1; ++bx) {
#if LLC_IMAGING_VECTOR
        if (vector && bx >= 5 && bx % 2 == 1 && bx + 8 <= w4 - 1 && bx + 8 <= b1) {
          const std::size_t next = EstimatesVector(values + 4 * (bx - b0), above, row, below, bx,
                                                 b1 < w4 - 1 ? b1 : w4 - 1, t.a, t.b);
          // The running sum as the steps before `next` leave it: from column
          // 4 on, column c's value (a pair in even columns, a single in odd
          // ones) sits in ring slot c mod 3 until column c + 3 replaces it.
          auto value = [&](std::size_t c) { return c % 2 == 0 ? pair(c) : single(c); };
          sum = 0;
          for (std::size_t c = next - 2; c <= next; ++c) sum += ring[c % 3] = value(c);
          p = static_cast<int>((next + 1) % 3);
          bx = next - 1;
          continue;
        }
#endif
        const uint8_t v = (bx >= 1 && bx + 2 <= w4) ? estimate(bx) : 0;
        std::memset(values + 4 * (bx - b0), v, 4);
      }
      std::memset(values + 4 * (b1 - b0), 0, x1 - 4 * b1);  // columns past the last whole block
      for (std::size_t y = 4 * by; y < 4 * by + 4; ++y)
        PaintRow(dst + y * w + x0, src + y * w + x0, values, x1 - x0, vector);
    }
  }
}

}  // namespace llc
