/* libllc: the baseline JPEG decoder. It turns a JPEG stream (baseline
 * sequential DCT, Huffman coded, one interleaved scan, grey or YCbCr with
 * 2x2, 2x1 or 1x1 luma sampling) into an 8-bit grey BMP file image. */
#ifndef LLC_JPEG_H
#define LLC_JPEG_H

#include "llc/types.h"

LLC_EXTERN_C_BEGIN

/* Result codes of the decoder. */
#define LLC_JPEG_OK 0u
#define LLC_JPEG_NO_MEMORY 8u     /* a buffer or the bitmap could not be had */
#define LLC_JPEG_BAD_STREAM 1208u /* rejected stream, or a fault during the call */

/* Decodes a complete stream, from its first marker to its EOI marker; no
 * length is passed. On 0, *bitmap receives a BMP file image ("BM", 8 bits per
 * pixel, grey palette, rows top first) that the caller releases with
 * D_JpegFreeDib. On any other result *bitmap is left as it was. A processor
 * fault while reading the stream ends the call with 1208. */
LLC_API uint32_t D_JpegToDib(const uint8_t* stream, uint8_t** bitmap);

/* Our addition: as D_JpegToDib, but reads nothing at or past stream + length;
 * past the end the scan reads as after EOI (zero bits). */
LLC_API uint32_t D_JpegToDibEx(const uint8_t* stream, uint32_t length, uint8_t** bitmap);

/* Our addition: releases a bitmap returned by either decoder (NULL is ignored). */
LLC_API void D_JpegFreeDib(uint8_t* bitmap);

/* Our addition: the frame as the decoder reads it. */
typedef struct LLCJpegInfo {
  uint32_t width;
  uint32_t height;
  uint32_t components;      /* Nf of the frame; anything but 1 decodes as colour */
  uint32_t sampling;        /* 1: H2V2, 2: H2V1, 3: H1V1 */
  uint32_t samplingByte;    /* H/V byte of the first component */
  uint32_t quantTables;     /* quantisation tables defined */
  uint32_t huffmanTables;   /* Huffman tables defined */
  uint32_t restartInterval; /* MCUs per restart interval, 0: none */
} LLCJpegInfo;

/* Our addition: reads the segments before the scan of a stream of `length`
 * bytes; 0 and *info filled, or 1208 for a stream the decoder rejects. */
LLC_API uint32_t D_JpegGetInfo(const uint8_t* stream, uint32_t length, LLCJpegInfo* info);

LLC_EXTERN_C_END

#endif /* LLC_JPEG_H */
