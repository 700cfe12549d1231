// LLCSaveAsBmpFile: writes a raw grey picture as a BMP file. A file that
// could not be written whole is removed and the call gives 0, so that a
// result of 1 always means a complete bitmap on disk.
#include <cstdio>
#include <cstring>

#include "base/heap.h"
#include "imaging/bmp_layout.h"
#include "llc/image.h"
#include "llc/memory.h"
#include "port/port.h"

namespace llc {
namespace {

bool WriteAll(std::FILE* f, const void* p, std::size_t n) { return std::fwrite(p, 1, n, f) == n; }

// Headers, palette and pixel area, each with one write. False when a write
// falls short or the pixel area cannot be allocated.
bool WriteBmp(std::FILE* f, const BmpLayout& l, const uint8_t* picture) {
  uint8_t headers[kBmpHeadersBytes];
  BmpWriteHeaders(l, headers);
  if (!WriteAll(f, headers, kBmpFileHeaderBytes)) return false;
  if (!WriteAll(f, headers + kBmpFileHeaderBytes, kBmpInfoHeaderBytes)) return false;
  if (l.bytesPerPixel == 1) {
    uint8_t palette[kBmpPaletteBytes];
    BmpWritePalette(palette);
    if (!WriteAll(f, palette, sizeof palette)) return false;
  }
  if (l.pixelBytes() > UINT32_MAX) return false;  // more than one block can hold
  HeapBlock area(LLCMAlloc(static_cast<uint32_t>(l.pixelBytes())));
  if (!area) return false;
  auto* pixels = area.as<uint8_t>();
  const uint64_t used = uint64_t{l.width} * l.bytesPerPixel;
  for (uint32_t y = 0; y < l.height; ++y) {
    uint8_t* row = pixels + (l.rowOffset(y) - l.pixelOffset);
    BmpWriteRowPixels(l, picture + uint64_t{y} * l.width, l.width, row);
    std::memset(row + used, 0, l.stride - used);
  }
  return WriteAll(f, pixels, l.pixelBytes());
}

}  // namespace

uint32_t BmpSaveFile(const char* path, const uint8_t* picture, int32_t width, int32_t height,
                     int32_t bitsPerPixel) {
  BmpLayout l;
  if (!BmpMakeLayout(picture, width, height, bitsPerPixel, &l) || path == nullptr) return 0;
  std::FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 0;
  bool ok = WriteBmp(f, l, picture);
  ok = std::fclose(f) == 0 && ok;  // buffered bytes that fail show up here
  if (!ok) {
    // Remove what was written, but never a device or a link that the path
    // may name.
    if (port::FileIsRegular(path)) port::FileDelete(path);
    return 0;
  }
  return 1;
}

}  // namespace llc

extern "C" LLC_API uint32_t LLCSaveAsBmpFile(const char* path, const uint8_t* picture, int32_t width,
                                             int32_t height, int32_t bitsPerPixel) {
  return llc::BmpSaveFile(path, picture, width, height, bitsPerPixel);
}
