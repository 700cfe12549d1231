// The layout of the grey bitmaps that LLCSaveAsBmpFile and LLCMakeBmp
// produce: headers, grey palette, bottom-up rows padded to 4 bytes. Both
// exports build their bytes from here, so the file and the buffer agree.
#ifndef LLC_IMAGING_BMP_LAYOUT_H_
#define LLC_IMAGING_BMP_LAYOUT_H_

#include <cstddef>
#include <cstdint>

namespace llc {

constexpr std::size_t kBmpFileHeaderBytes = 14;
constexpr std::size_t kBmpInfoHeaderBytes = 40;
constexpr std::size_t kBmpHeadersBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;
constexpr std::size_t kBmpPaletteBytes = 1024;

struct BmpLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerPixel = 0;  // 1 or 3
  uint64_t stride = 0;         // bytes of one bitmap row, a multiple of 4
  uint64_t pixelOffset = 0;    // 1078 at 8 bits, 54 at 24
  uint64_t pixelBytes() const { return stride * height; }
  uint64_t fileBytes() const { return pixelOffset + pixelBytes(); }
  // Offset in the bitmap of the row that holds source row y.
  uint64_t rowOffset(uint32_t y) const { return pixelOffset + uint64_t{height - 1 - y} * stride; }
};

// The common checks of both exports: false for a width or height below 1, a
// null picture or a depth other than 8 and 24 bits.
bool BmpMakeLayout(const uint8_t* picture, int32_t width, int32_t height, int32_t bitsPerPixel,
                   BmpLayout* out);

// The file header and the info header (54 bytes).
void BmpWriteHeaders(const BmpLayout& layout, uint8_t out[kBmpHeadersBytes]);

// The grey palette: entry i is (i, i, i, 0).
void BmpWritePalette(uint8_t out[kBmpPaletteBytes]);

// Writes the first `count` pixels of source row `src` into bitmap row `dst`
// (1 or 3 equal bytes each); the padding is left alone.
void BmpWriteRowPixels(const BmpLayout& layout, const uint8_t* src, uint32_t count, uint8_t* dst);

}  // namespace llc

#endif  // LLC_IMAGING_BMP_LAYOUT_H_
