// The decoder's inner kernels in two forms: the portable C++ ones and vector
// ones that give the same bytes for every input (corrupt coefficients
// included): on x86 processors that have AVX2, the inverse DCT and the row
// writers (kernels_avx2.cc); on 64-bit ARM, the same in NEON
// (kernels_neon.cc). The processor is asked once; the row functions then
// take the vector kernels where they may run. The AVX2 ones are built for
// x86 in both word sizes: in 32-bit mode the same code has eight vector
// registers instead of sixteen and spills more.
#ifndef LLC_IMAGING_JPEG_KERNELS_H_
#define LLC_IMAGING_JPEG_KERNELS_H_

#include <cstdint>

#include "base/cpu.h"
#include "base/test_hooks.h"
#include "imaging/jpeg/decoder.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define LLC_JPEG_AVX2 1
#else
#define LLC_JPEG_AVX2 0
#endif
#define LLC_JPEG_NEON LLC_ARM_NEON

namespace llc {

// True when vector kernels are built in and may run (on x86: the processor
// has AVX2 and the operating system saves its registers; on 64-bit ARM:
// always), and no test has switched them off.
bool JpegUseVector();

// JpegIdctBlock's portable form.
void JpegIdctBlockPortable(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table);

// JpegIdctBlockBounded's portable form: the bound from a sum over the
// block, then JpegIdctBlockPortable.
bool JpegIdctBlockBoundedPortable(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8],
                                  uint32_t table);

// The colour writer's pixels from `from` on, for one line, or two lines that
// share a chroma line (`out2`, `ys2` set; half-width chroma only). With
// `half`, pixel x takes chroma sample x / 2. Returns where the portable code
// goes on: the kernels do whole groups only.
struct JpegColorLine {
  uint8_t* out;
  uint8_t* out2;
  const int32_t* ys;
  const int32_t* ys2;
  const int32_t* cbs;
  const int32_t* crs;
  bool half;
};

#if LLC_JPEG_AVX2
void JpegIdctBlockAvx2(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table);
// out[x] = y[x] for x from `from` while a group of 32 fits below `width`.
uint32_t JpegGreyLineAvx2(uint8_t* out, const int32_t* y, uint32_t from, uint32_t width);
uint32_t JpegColorLineAvx2(const JpegColorLine& line, uint32_t from, uint32_t width);
bool JpegIdctBlockBoundedAvx2(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table);
#endif

#if LLC_JPEG_NEON
void JpegIdctBlockNeon(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table);
bool JpegIdctBlockBoundedNeon(const JpegDecCtx& ctx, const int32_t* coef, int32_t* const rows[8], uint32_t table);
// As the AVX2 forms, in groups of 16 pixels; with `half`, `from` even (an
// odd one is left to the portable code).
uint32_t JpegGreyLineNeon(uint8_t* out, const int32_t* y, uint32_t from, uint32_t width);
uint32_t JpegColorLineNeon(const JpegColorLine& line, uint32_t from, uint32_t width);
#endif

}  // namespace llc

#endif  // LLC_IMAGING_JPEG_KERNELS_H_
