// Whether the decoder runs its vector kernels (see kernels.h), and the
// block weight sum that the general decoder's choice of transform takes.
#include "imaging/jpeg/kernels.h"

namespace llc {
namespace {

// Set by the test seam to keep the portable kernels.
[[maybe_unused]] constinit TestSwitch<bool, false> g_vectorBarred;

}  // namespace

bool JpegUseVector() {
#if LLC_JPEG_AVX2
  return ProcessorHasAvx2() && !g_vectorBarred.Get();
#elif LLC_JPEG_NEON
  return !g_vectorBarred.Get();
#else
  return false;
#endif
}

uint32_t JpegWeightSumPortable(const int32_t* coef, const uint16_t* quant) {
  uint32_t sum = 0;
  for (int i = 0; i < 64; ++i) sum += static_cast<uint32_t>(coef[i] < 0 ? -coef[i] : coef[i]) * quant[i];
  return sum;
}

uint32_t JpegWeightSum(const int32_t* coef, const uint16_t* quant) {
#if LLC_JPEG_AVX2
  if (JpegUseVector()) return JpegWeightSumAvx2(coef, quant);
#endif
  return JpegWeightSumPortable(coef, quant);
}

#if LLC_TEST_HOOKS
void testing::JpegAllowVector(bool allow) { g_vectorBarred.Set(!allow); }
#endif

}  // namespace llc
