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
  uint32_t slot[4];  // each component's table slot for the transform (set at row 0)
};

// Sample buffers and column maps from the pool; 0 or 8.
uint32_t JpegColourSetup(JpegGeneral& g, JpegColourOut* out);
// Reconstructs MCU row `row` and writes its lines into the bitmap.
void JpegColourRow(JpegGeneral& g, JpegColourOut& out, uint32_t row);
// Before the output of a progressive picture whose coefficients are not all
// there: what the block smoothing needs.
void JpegSmoothPrepare(JpegGeneral& g);

}  // namespace llc

#endif  // LLC_IMAGING_JPEG_COLOUR_H_
