// The grey bitmaps of llc/image.h, both laid out by imaging/bmp_layout.h so
// that the file and the buffer agree. Both give 0 for a width or height
// below 1, a null picture or destination, or a depth other than 8 and 24
// bits, and 1 otherwise.
#ifndef LLC_IMAGING_BITMAP_H_
#define LLC_IMAGING_BITMAP_H_

#include <cstdint>

namespace llc {

// LLCSaveAsBmpFile (bmp_file.cc): writes the picture as a BMP file at
// `path`. A file that could not be written whole is removed and the call
// gives 0, so that 1 always means a complete bitmap on disk. A link, FIFO,
// device or directory at the path is refused before anything is written:
// the destination is replaced only when it is a regular file itself.
uint32_t BmpSaveFile(const char* path, const uint8_t* picture, int32_t width, int32_t height,
                     int32_t bitsPerPixel);

// LLCMakeBmp (bmp_buffer.cc): the bytes of the bitmap file in dst, as far as
// `size` bytes hold them. Headers are cut where the buffer ends; a pixel row
// receives the pixels that lie wholly inside the buffer and no padding.
uint32_t BmpMake(uint8_t* dst, uint32_t size, const uint8_t* picture, int32_t width, int32_t height,
                 int32_t bitsPerPixel);

}  // namespace llc

#endif  // LLC_IMAGING_BITMAP_H_
