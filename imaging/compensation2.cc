// LLCCompensation2: paints each 4 x 4 block of a grey picture with a
// brightness estimated from a sparse grid of samples (the blocks' top-left
// pixels, three columns of samples around the block), stretched so that 15
// goes to about 40 and the sampled maximum to about 200. Dark source pixels
// (below 15) and the outer ring of blocks stay 0.
#include <cstddef>
#include <cstring>

#include "llc/image.h"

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

// The largest sample (pixels of rows and columns 0, 4, 8, ...), at least 15.
int SampledMaximum(const uint8_t* src, std::size_t w, std::size_t h) {
  int m = kDark;
  for (std::size_t y = 0; y < h; y += 4)
    for (std::size_t x = 0; x < w; x += 4)
      if (src[y * w + x] > m) m = src[y * w + x];
  return m;
}

void PaintBlock(const uint8_t* src, uint8_t* dst, std::size_t w, std::size_t by, std::size_t bx,
                uint8_t value) {
  for (std::size_t y = 4 * by; y < 4 * by + 4; ++y) {
    const uint8_t* s = src + y * w + 4 * bx;
    uint8_t* d = dst + y * w + 4 * bx;
    for (int x = 0; x < 4; ++x) d[x] = s[x] >= kDark ? value : 0;
  }
}

}  // namespace

uint32_t Compensation2(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height) {
  if (dst == nullptr || src == nullptr || width < 10 || height < 10) return 0;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  std::memset(dst, 0, w * h);
  const Stretch t = MakeStretch(SampledMaximum(src, w, h));
  const std::size_t h4 = h / 4, w4 = w / 4;
  // Three columns of samples slide along each block row as a running sum.
  // The ring keeps its values from one block row to the next; block column
  // 1 of a row starts from them (zero before the first row).
  int32_t ring[3] = {0, 0, 0};
  for (std::size_t by = 1; by + 2 <= h4; ++by) {
    const uint8_t* above = src + 4 * (by - 1) * w;
    const uint8_t* row = src + 4 * by * w;
    const uint8_t* below = src + 4 * (by + 1) * w;
    auto pair = [&](std::size_t c) { return int32_t{above[4 * c]} + below[4 * c]; };
    auto single = [&](std::size_t c) { return int32_t{row[4 * c]}; };
    int32_t sum = 0;
    int p = 2;
    for (std::size_t bx = 1; bx + 2 <= w4; ++bx) {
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
      PaintBlock(src, dst, w, by, bx, t(v));
      p = p == 2 ? 0 : p + 1;
    }
  }
  return 1;
}

}  // namespace llc

extern "C" LLC_API uint32_t LLCCompensation2(uint8_t* destination, const uint8_t* source,
                                             int32_t width, int32_t height) {
  return llc::Compensation2(destination, source, width, height);
}
