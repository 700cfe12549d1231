// The general decoder's reconstruction and output: each component's blocks
// of one MCU row through the inverse DCT kernels, chroma replicated by the
// sampling ratios, and the colour space turned into the grey bitmap.
#ifndef LLC_IMAGING_JPEG_COLOUR_H_
#define LLC_IMAGING_JPEG_COLOUR_H_

#include <cstdint>

#include "imaging/jpeg/frame.h"

namespace llc {

struct JpegColourOut {
  uint32_t lines;  // picture lines per MCU row
  // The layouts that the baseline decoder's row writers take (grey, and
  // YCbCr with chroma 1 x 1 beside luma 1 x 1, 2 x 1 or 2 x 2); kSamplingNone
  // with `grey` false: the general loops below.
  JpegSampling sampling;
  bool grey;
  uint32_t slot[4];  // each component's table slot for the transform (JpegColourTables)
};

// Sample buffers and column maps from the pool; 0 or 8.
uint32_t JpegColourSetup(JpegGeneral& g, JpegColourOut* out);
// The components' quantisation tables for the transform, once every scan
// that latches one has begun (before the first row is reconstructed).
void JpegColourTables(JpegGeneral& g, JpegColourOut& out);
// Reconstructs MCU row `row` from the coefficients and writes its lines
// into the bitmap.
void JpegColourRow(JpegGeneral& g, const JpegColourOut& out, uint32_t row);
// One block of component c (coefficients in natural order, each in the
// 16-bit range; changed by the call) into block row `by` and column `bx` of
// MCU row `row`'s samples; blocks outside the picture are left out.
void JpegColourBlock(JpegGeneral& g, const JpegColourOut& out, uint32_t c, int32_t* block, uint32_t row, uint32_t by,
                     uint32_t bx);
// Writes MCU row `row`'s lines from the samples into the bitmap.
void JpegColourWrite(JpegGeneral& g, const JpegColourOut& out, uint32_t row);
// Before the output of a progressive picture whose coefficients are not all
// there: what the block smoothing needs.
void JpegSmoothPrepare(JpegGeneral& g);

}  // namespace llc

#endif  // LLC_IMAGING_JPEG_COLOUR_H_
