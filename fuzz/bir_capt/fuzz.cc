// libFuzzer target: a BIR whose captured-data block (header and images) is
// the input, after four bytes of parameters: the image index, the new image
// size and whether an image is given. Inserting must either refuse or leave
// a block of the announced size with the new image where the header says
// and the rest of the block around it unchanged; resizing must keep the
// head of the block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/byte_order.h"
#include "llc/bir.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Offset of image `index` in a block whose header is `h` (112 bytes).
uint64_t ImageOffset(const uint8_t* h, uint32_t index) {
  uint64_t at = LLC_CAPT_HEADER_BYTES;
  for (uint32_t j = 0; j < index; ++j) at += llc::LoadLE32(h + 32 + 4 * j);
  return at;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 4 + (1 << 16)) return 0;
  const uint32_t index = data[0] % 9;  // 7 and 8 are refused
  const uint32_t imageSize = llc::LoadLE16(data + 1) % 4096;
  const bool withImage = (data[3] & 1) != 0;
  const bool shrinkFirst = (data[3] & 2) != 0;
  const uint8_t* block = data + 4;
  const auto n = static_cast<uint32_t>(size - 4);

  BIR* bir = nullptr;
  Check(Bmv_AllocEmptyBIR(&bir) == LLC_BIR_OK);
  CaptBioDataPtrs ptrs;
  if (Bmv_ReAllocCaptBioData(bir, n, &ptrs) != LLC_BIR_OK) {
    Check(n == 0);
    Bmv_FreeBIR(&bir);
    return 0;
  }
  if (n != 0) std::memcpy(bir->BiometricData, block, n);
  // Shrinking through a negative increment keeps the head of the block.
  uint32_t have = n;
  if (shrinkFirst && n > 0) {
    const uint32_t cut = data[3] >> 2;
    have = cut < n ? n - cut : 0;
    const uint32_t rc = Bmv_IncAllocBioData(bir, 0u - (n - have), &ptrs);
    Check(have == 0 ? rc == LLC_BIR_E_NULL : rc == LLC_BIR_OK);
    if (have == 0) {
      Bmv_FreeBIR(&bir);
      return 0;
    }
    Check(std::memcmp(bir->BiometricData, block, have) == 0);
  } else {
    Check(Bmv_ReAllocCaptBioData(bir, n, &ptrs) == LLC_BIR_OK);
  }
  uint32_t bytes = 0;
  Check(Bmv_GetBioDataBytes(bir, &bytes) == LLC_BIR_OK && bytes == have);

  std::vector<uint8_t> image(imageSize + 1);  // never empty: data() is not null
  for (uint32_t i = 0; i < imageSize; ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  const uint32_t rc = Bmv_InsertCaptImage2BioData(bir, index, withImage ? image.data() : nullptr, imageSize, &ptrs);
  if (rc == LLC_BIR_OK) {
    Check(index < LLC_CAPT_IMAGES && have >= LLC_CAPT_HEADER_BYTES);
    const uint64_t offset = ImageOffset(block, index);
    const uint32_t old = llc::LoadLE32(block + 32 + 4 * index);
    Check(offset + old <= have);
    const uint64_t expect = uint64_t{have} - old + imageSize;
    Check(bir->Length == expect + LLC_BIR_HEADER_BYTES);
    const auto* now = static_cast<const uint8_t*>(bir->BiometricData);
    // The tail after the image area moved as a whole.
    const uint64_t tail = have - offset - old;
    Check(std::memcmp(now + offset + imageSize, block + offset + old, tail) == 0);
    if (withImage) {
      Check(llc::LoadLE32(now + 32 + 4 * index) == imageSize);
      Check(imageSize == 0 || std::memcmp(now + offset, image.data(), imageSize) == 0);
      Check(ptrs.Image[index] == now + offset);
    }
  } else {
    Check(rc == LLC_BIR_E_NULL);
  }
  Bmv_FreeBIR(&bir);
  return 0;
}
