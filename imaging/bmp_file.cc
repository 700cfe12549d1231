// A raw grey picture written as a BMP file (imaging/bitmap.h).
#include <cstring>

#include "base/heap.h"
#include "imaging/bitmap.h"
#include "imaging/bmp_layout.h"
#include "llc/memory.h"
#include "port/port.h"

namespace llc {
namespace {

// Appends to the file from offset 0 on; false once a write falls short.
class BmpWriter {
 public:
  explicit BmpWriter(port::FileHandle f) : f_(f) {}
  bool Write(const void* p, uint64_t n) {
    std::size_t done = 0;
    if (n > SIZE_MAX || port::FileWrite(f_, p, static_cast<std::size_t>(n), at_, &done) != 0 || done != n) {
      return false;
    }
    at_ += n;
    return true;
  }

 private:
  port::FileHandle f_;
  uint64_t at_ = 0;
};

// Headers, palette and pixel area, each with one write. False when a write
// falls short or the pixel area cannot be allocated.
bool WriteBmp(BmpWriter& out, const BmpLayout& l, const uint8_t* picture) {
  uint8_t headers[kBmpHeadersBytes];
  BmpWriteHeaders(l, headers);
  if (!out.Write(headers, kBmpFileHeaderBytes)) return false;
  if (!out.Write(headers + kBmpFileHeaderBytes, kBmpInfoHeaderBytes)) return false;
  if (l.bytesPerPixel == 1) {
    uint8_t palette[kBmpPaletteBytes];
    BmpWritePalette(palette);
    if (!out.Write(palette, sizeof palette)) return false;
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
  return out.Write(pixels, l.pixelBytes());
}

}  // namespace

uint32_t BmpSaveFile(const char* path, const uint8_t* picture, int32_t width, int32_t height,
                     int32_t bitsPerPixel) {
  BmpLayout l;
  if (!BmpMakeLayout(picture, width, height, bitsPerPixel, &l) || path == nullptr) return 0;
  int error = 0;
  port::FileHandle f = port::FileOpen(path, &error);
  if (f == port::kInvalidFile) return 0;
  BmpWriter out(f);
  bool ok = port::FileSetLength(f, 0) == 0 && WriteBmp(out, l, picture);
  ok = port::FileClose(f) == 0 && ok;
  if (!ok) {
    // Remove what was written, but never a device or a link that the path
    // may name.
    if (port::FileIsRegular(path)) port::FileDelete(path);
    return 0;
  }
  return 1;
}

}  // namespace llc
