// libFuzzer target: LLCMakeBmp into a buffer of any size, and both
// compensation filters, over a picture whose width and height come from the
// first bytes of the input. Buffers are exactly as large as the calls may
// use, so that the address checker sees any byte written or read beyond.
// A cut bitmap must agree with the full one wherever it was written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "base/byte_order.h"
#include "llc/image.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A heap copy of exactly n bytes (n may be 0).
std::unique_ptr<uint8_t[]> Exact(size_t n, uint8_t fill) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[n == 0 ? 1 : n]);
  std::memset(p.get(), fill, n == 0 ? 1 : n);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int32_t width = 1 + data[0] % 96;
  const int32_t height = 1 + data[1] % 96;
  const int32_t bits = (data[2] & 1) != 0 ? 24 : 8;
  const uint32_t cutSelector = llc::LoadLE16(data + 3);
  const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> picture(n);
  // The pixels repeat the rest of the input (mixed with their index).
  for (size_t i = 0; i < n; ++i)
    picture[i] = static_cast<uint8_t>((size > 5 ? data[5 + i % (size - 5)] : 0x80) ^ i);

  // Full file size: 54 bytes of headers, the palette at 8 bits, padded rows.
  const size_t bpp = bits / 8;
  const size_t stride = (static_cast<size_t>(width) * bpp + 3) & ~size_t{3};
  const size_t full = 54 + (bits == 8 ? 1024 : 0) + stride * static_cast<size_t>(height);
  auto whole = Exact(full, 0xA5);
  Check(LLCMakeBmp(whole.get(), static_cast<uint32_t>(full), picture.data(), width, height, bits) == 1);
  Check(whole[0] == 'B' && whole[1] == 'M' && llc::LoadLE32(whole.get() + 2) == full);
  // Bottom row first: pixel (x, y) of the picture at row height - 1 - y.
  const size_t pixels = 54 + (bits == 8 ? 1024 : 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      Check(whole[pixels + stride * static_cast<size_t>(height - 1 - y) + bpp * static_cast<size_t>(x)] ==
            picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]);

  const size_t cut = cutSelector % (full + 1);
  auto part = Exact(cut, 0xA5);
  Check(LLCMakeBmp(part.get(), static_cast<uint32_t>(cut), picture.data(), width, height, bits) == 1);
  // Only a pixel that the end of the buffer splits stays unwritten.
  for (size_t i = 0; i < cut; ++i) Check(part[i] == whole[i] || (i + bpp > cut && part[i] == 0xA5));

  auto src = Exact(n, 0);
  std::memcpy(src.get(), picture.data(), n);
  auto dst = Exact(n, 0x5A);
  const uint32_t one = LLCCompensation(dst.get(), src.get(), width, height);
  Check(one == (width >= 3 && height >= 3 ? 1u : 0u));
  const uint32_t two = LLCCompensation2(dst.get(), src.get(), width, height);
  Check(two == (width >= 10 && height >= 10 ? 1u : 0u));
  return 0;
}
