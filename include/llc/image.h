/* libllc: grey bitmaps (BMP) built from raw 8-bit pictures, and two
 * brightness compensation filters. A raw picture is width x height bytes, one
 * grey byte per pixel, rows from top to bottom without gaps. Every export
 * returns 1 when done and 0 when it refused. */
#ifndef LLC_IMAGE_H
#define LLC_IMAGE_H

#include "llc/types.h"

LLC_EXTERN_C_BEGIN

/* Writes `picture` as a BMP file at `path` (replacing any file there), with
 * a grey palette at 8 bits per pixel or three equal colour bytes at 24. A
 * failed write removes the incomplete file and gives 0. */
LLC_API uint32_t LLCSaveAsBmpFile(const char* path, const uint8_t* picture, int32_t width,
                                  int32_t height, int32_t bitsPerPixel);

/* Builds the bytes of the same BMP file in `destination`, as far as they fit
 * into `size` bytes (headers cut where the buffer ends, then the bottom rows
 * that fit). Padding bytes of the rows are left as the buffer held them. A
 * buffer of the full file size receives the complete bitmap. */
LLC_API uint32_t LLCMakeBmp(uint8_t* destination, uint32_t size, const uint8_t* picture,
                            int32_t width, int32_t height, int32_t bitsPerPixel);

/* 3 x 3 weighted mean through a tone table, quantised to 16 levels; the
 * border rows and columns become 0. Needs width and height of 3 or more. */
LLC_API uint32_t LLCCompensation(uint8_t* destination, const uint8_t* source, int32_t width,
                                 int32_t height);

/* Block brightness from a sparse grid of samples, stretched to a fixed range
 * and painted over 4 x 4 blocks wherever the source is not dark (15 or more);
 * the outer ring of blocks becomes 0. Needs width and height of 10 or more. */
LLC_API uint32_t LLCCompensation2(uint8_t* destination, const uint8_t* source, int32_t width,
                                  int32_t height);

LLC_EXTERN_C_END

#endif /* LLC_IMAGE_H */
