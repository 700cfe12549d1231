// Whether the decoder runs its vector kernels (see kernels.h).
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

#if LLC_TEST_HOOKS
void testing::JpegAllowVector(bool allow) { g_vectorBarred.Set(!allow); }
#endif

}  // namespace llc
