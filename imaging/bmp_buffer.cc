// The bytes of a bitmap file built in a caller's buffer (imaging/bitmap.h).
#include <cstring>

#include "imaging/bitmap.h"
#include "imaging/bmp_layout.h"

namespace llc {

uint32_t BmpMake(uint8_t* dst, uint32_t size, const uint8_t* picture, int32_t width, int32_t height,
                 int32_t bitsPerPixel) {
  BmpLayout l;
  if (!BmpMakeLayout(picture, width, height, bitsPerPixel, &l) || dst == nullptr) return 0;
  uint8_t headers[kBmpHeadersBytes];
  BmpWriteHeaders(l, headers);
  std::memcpy(dst, headers, size < kBmpFileHeaderBytes ? size : kBmpFileHeaderBytes);
  if (size < kBmpFileHeaderBytes) return 1;
  std::memcpy(dst + kBmpFileHeaderBytes, headers + kBmpFileHeaderBytes,
              size < kBmpHeadersBytes ? size - kBmpFileHeaderBytes : kBmpInfoHeaderBytes);
  if (size < kBmpHeadersBytes) return 1;
  if (l.bytesPerPixel == 1) {
    uint8_t palette[kBmpPaletteBytes];
    BmpWritePalette(palette);
    const std::size_t room = size - kBmpHeadersBytes;
    std::memcpy(dst + kBmpHeadersBytes, palette, room < kBmpPaletteBytes ? room : kBmpPaletteBytes);
    if (size < kBmpHeadersBytes + kBmpPaletteBytes) return 1;
  }
  // Every bitmap row takes its own source row; a row that the buffer ends in
  // gets the pixels before the end.
  for (uint32_t y = 0; y < l.height; ++y) {
    const uint64_t at = l.rowOffset(y);
    if (at >= size) continue;
    const uint64_t fit = (size - at) / l.bytesPerPixel;
    const auto count = static_cast<uint32_t>(fit < l.width ? fit : l.width);
    BmpWriteRowPixels(l, picture + uint64_t{y} * l.width, count, dst + at);
  }
  return 1;
}

}  // namespace llc
