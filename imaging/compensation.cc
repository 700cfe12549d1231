// LLCCompensation's filter (imaging/compensation.h).
#include <cstddef>
#include <cstring>

#include "imaging/compensation.h"
#include "imaging/filters.h"

namespace llc {
namespace {

// The tone table, T[i] = 0 (i <= 4), i - 5 (to 12), i (to 20), i + 30 (to
// 225), 255 (above), with its low 4 bits cleared. Written as arithmetic on
// the quantised values (0 below 16, 16 to 20, then (i + 30) capped at 255)
// rather than as a lookup, so that the row loop runs in vector registers.
inline uint8_t QuantisedTone(uint16_t i) {
  const uint16_t lifted = static_cast<uint16_t>(i < 225 ? i + 30 : 255);
  return static_cast<uint8_t>(i < 16 ? 0 : i <= 20 ? 16 : lifted & 0xF0);
}

}  // namespace

void Compensation(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height) {
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  // The border rows and columns are 0; the rows between are written whole.
  std::memset(dst, 0, w);
  std::memset(dst + (h - 1) * w, 0, w);
  for (std::size_t y = 1; y + 1 < h; ++y) {
    dst[y * w] = 0;
    dst[y * w + w - 1] = 0;
  }
#if LLC_IMAGING_VECTOR
  if (w >= kVectorPixels + 2 && ImagingUseVector()) {
    CompensationVector(dst, src, w, h);
    return;
  }
#endif
  for (std::size_t y = 1; y + 1 < h; ++y) {
    const uint8_t* up = src + (y - 1) * w;
    const uint8_t* mid = up + w;
    const uint8_t* down = mid + w;
    uint8_t* out = dst + y * w;
    for (std::size_t x = 1; x + 1 < w; ++x) {
      // 16-bit sums (at most 8 x 255) keep many pixels in one vector register.
      const auto n = static_cast<uint16_t>(up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] +
                                           down[x - 1] + down[x] + down[x + 1]);
      out[x] = QuantisedTone(static_cast<uint16_t>((n >> 4) + (mid[x] >> 1)));  // at most 127 + 127
    }
  }
}

}  // namespace llc
