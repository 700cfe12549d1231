// The two picture filters of llc/image.h, over 8-bit grey pictures of
// width x height pixels, row after row. The vector loops they run where the
// processor has them sit behind imaging/filters.h.
#ifndef LLC_IMAGING_COMPENSATION_H_
#define LLC_IMAGING_COMPENSATION_H_

#include <cstdint>

namespace llc {

// LLCCompensation (compensation.cc), for a picture of at least 3 x 3: a
// 3 x 3 weighted mean (centre 8/16, each neighbour 1/16), put through a tone
// table that lifts the mid tones and quantised to multiples of 16. The
// border rows and columns are 0.
void Compensation(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height);

// LLCCompensation2 (block_compensation.cc), for a picture of at least
// 10 x 10: paints each 4 x 4 block with a brightness estimated from a sparse
// grid of samples (the blocks' top-left pixels, three columns of samples
// around the block), stretched so that 15 goes to about 40 and the sampled
// maximum to about 200. Dark source pixels (below 15) and the outer ring of
// blocks stay 0.
void Compensation2(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height);

}  // namespace llc

#endif  // LLC_IMAGING_COMPENSATION_H_
