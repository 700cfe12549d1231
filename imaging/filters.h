// The picture exports' inner loops in two forms: the portable ones in
// compensation.cc, block_compensation.cc and bmp_layout.cc, and vector ones that
// give the same bytes for every picture: AVX2 on x86 processors that have it
// (filters_avx2.cc), NEON on 64-bit ARM (filters_neon.cc). Each vector loop
// does whole groups of kVectorPixels pixels and returns where the portable
// loop goes on.
#ifndef LLC_IMAGING_FILTERS_H_
#define LLC_IMAGING_FILTERS_H_

#include <cstddef>
#include <cstdint>

#include "base/cpu.h"
#include "base/test_hooks.h"

#if LLC_X86_AVX2 || LLC_ARM_NEON
#define LLC_IMAGING_VECTOR 1
#else
#define LLC_IMAGING_VECTOR 0
#endif

namespace llc {

// True when vector loops are built in, the processor can run them (always on
// 64-bit ARM; on x86 when it has AVX2) and no test has switched them off.
bool ImagingUseVector();

#if LLC_IMAGING_VECTOR
// Pixels of one vector register: 32 bytes with AVX2, 16 with NEON.
inline constexpr std::size_t kVectorPixels = LLC_X86_AVX2 ? 32 : 16;

// LLCCompensation's interior pixels (rows 1 to height - 2, columns 1 to
// width - 2) of a picture at least kVectorPixels + 2 pixels wide and 3 high,
// into dst; the border is left alone.
void CompensationVector(uint8_t* dst, const uint8_t* src, std::size_t width, std::size_t height);
// out[x] = src[x] >= 15 ? values[x] : 0, for x from 0 in groups of
// kVectorPixels below n (the last group may overlap the one before).
std::size_t PaintRowVector(uint8_t* out, const uint8_t* src, const uint8_t* values, std::size_t n);
// The largest of *max and row[0], row[4], row[8], ... in groups of
// kVectorPixels pixels below width.
std::size_t SampledRowMaxVector(const uint8_t* row, std::size_t width, uint8_t* max);
// Three equal bytes per grey pixel, for x from 0 in groups of kVectorPixels
// below count (the last group may overlap the one before).
uint32_t GreyToTripleVector(uint8_t* dst, const uint8_t* src, uint32_t count);
// LLCCompensation2's painted value of block columns from `from` (odd, 5 or
// more) in groups of 8 below `end`, four bytes each into values: its estimate
// from the closed form of the running sum (pair, single, pair over 5 in odd
// columns, single, pair, single over 4 in even ones), clamped, stretched with
// a and b. The rows are the block row's sample rows above, at and below it;
// a group reads the samples of columns bx - 1 to bx + 8 (bytes 4 bx - 4 to
// 4 bx + 35 of each row).
std::size_t EstimatesVector(uint8_t* values, const uint8_t* above, const uint8_t* row, const uint8_t* below,
                            std::size_t from, std::size_t end, int32_t a, int32_t b);
#endif

}  // namespace llc

#endif  // LLC_IMAGING_FILTERS_H_
