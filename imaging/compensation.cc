// LLCCompensation: a 3 x 3 weighted mean (centre 8/16, each neighbour 1/16)
// of an 8-bit grey picture, put through a tone table that lifts the mid
// tones and quantised to multiples of 16. The border rows and columns are 0.
#include <array>
#include <cstddef>
#include <cstring>

#include "llc/image.h"

namespace llc {
namespace {

// The tone table, built on the stack at each call.
std::array<uint8_t, 256> ToneTable() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int v;
    if (i <= 4)
      v = 0;
    else if (i <= 12)
      v = i - 5;
    else if (i <= 20)
      v = i;
    else if (i <= 225)
      v = i + 30;
    else
      v = 255;
    t[static_cast<std::size_t>(i)] = static_cast<uint8_t>(v & 0xF0);  // quantised here once
  }
  return t;
}

}  // namespace

uint32_t Compensation(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height) {
  if (dst == nullptr || src == nullptr || width < 3 || height < 3) return 0;
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  std::memset(dst, 0, w * h);
  const std::array<uint8_t, 256> tone = ToneTable();
  for (std::size_t y = 1; y + 1 < h; ++y) {
    const uint8_t* up = src + (y - 1) * w;
    const uint8_t* mid = up + w;
    const uint8_t* down = mid + w;
    uint8_t* out = dst + y * w;
    for (std::size_t x = 1; x + 1 < w; ++x) {
      const unsigned n = up[x - 1] + up[x] + up[x + 1] + mid[x - 1] + mid[x + 1] + down[x - 1] +
                         down[x] + down[x + 1];
      out[x] = tone[n / 16 + mid[x] / 2u];  // at most 127 + 127
    }
  }
  return 1;
}

}  // namespace llc

extern "C" LLC_API uint32_t LLCCompensation(uint8_t* destination, const uint8_t* source,
                                            int32_t width, int32_t height) {
  return llc::Compensation(destination, source, width, height);
}
