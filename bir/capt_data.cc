// Captured bio data (bir/capt_data.h).
#include "bir/capt_data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/byte_order.h"
#include "bir/bir.h"
#include "llc/memory.h"
#include "llc/structinfo.h"
#include "port/port.h"

namespace llc {

static_assert(sizeof(CaptBioDataHeader) == LLC_CAPT_HEADER_BYTES);
static_assert(offsetof(CaptBioDataHeader, Field9) == 16);
static_assert(offsetof(CaptBioDataHeader, Field10) == 30);
static_assert(offsetof(CaptBioDataHeader, ImageSize) == 32);
static_assert(offsetof(CaptBioDataHeader, Field12) == 60);
static_assert(sizeof(CaptBioDataPtrs) == 20 * sizeof(void*));

namespace {

// The header's thirteen fields; entry 11 holds the sizes of the images.
constexpr int32_t kHeaderEntries = 13;
constexpr int32_t kImageSizeEntry = 11;
constexpr LLCStructInfo kCaptHeaderInfo[kHeaderEntries] = {
    {1, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 0},  {2, 1, 0},
    {2, 1, 0}, {2, 1, 0}, {2, 7, 0}, {2, 1, 0}, {4, 7, 0}, {4, 13, 0},
};

uint8_t* ImageSizeField(const CaptBioDataPtrs& ptrs, uint32_t index) {
  return static_cast<uint8_t*>(ptrs.Field[kImageSizeEntry]) + 4 * index;
}

// Puts `block` (`size` bytes, null for 0) in the BIR in place of its data
// block, which is wiped and released.
void InstallDataBlock(BIR* bir, uint8_t* block, uint32_t size) {
  LLCSafeFree(bir->BiometricData);
  bir->BiometricData = block;
  bir->Length = size + LLC_BIR_HEADER_BYTES;
}

// The bytes of the old data block that a new block can take: what Length
// announces, but never more than the block really holds.
std::size_t OldDataBytes(const BIR* bir) {
  if (bir->BiometricData == nullptr) return 0;
  std::size_t n = BioDataBytes(*bir);
  std::size_t usable = port::UsableSize(bir->BiometricData);
  return n < usable ? n : usable;
}

// Fills *ptrs for the block at `data`. In packed mode the image sizes are
// read only where all four bytes of a size lie in the block's first `limit`
// bytes; a block too short to hold a size holds no image there (size 0).
void LayOut(void* data, std::size_t limit, CaptBioDataPtrs* ptrs, uint32_t mode) {
  *ptrs = CaptBioDataPtrs{};
  void* cursor = data;
  LLCGetPtrsByStructInfo(ptrs->Field, &cursor, kCaptHeaderInfo, kHeaderEntries);
  const auto base = reinterpret_cast<uintptr_t>(data);
  auto at = reinterpret_cast<uintptr_t>(cursor);
  for (uint32_t j = 0; j < LLC_CAPT_IMAGES; ++j) {
    ptrs->Image[j] = reinterpret_cast<uint8_t*>(at);
    if (mode != LLC_CAPT_PACKED) {
      at += LLC_CAPT_SLOT_BYTES;
      continue;
    }
    const uint8_t* size = ImageSizeField(*ptrs, j);
    if (reinterpret_cast<uintptr_t>(size) - base + 4 <= limit) at += LoadLE32(size);
  }
}

}  // namespace

void CaptLayOut(void* data, CaptBioDataPtrs* ptrs, uint32_t mode) { LayOut(data, SIZE_MAX, ptrs, mode); }

uint32_t CaptReAlloc(BIR* bir, uint32_t size, CaptBioDataPtrs* ptrs) {
  uint8_t* fresh = nullptr;
  if (size != 0) {
    fresh = static_cast<uint8_t*>(LLCMAlloc(size));
    if (fresh == nullptr) return LLC_BIR_E_MEMORY;  // the old block and Length stay
    std::size_t keep = OldDataBytes(bir);
    if (keep > size) keep = size;
    if (keep != 0) std::memcpy(fresh, bir->BiometricData, keep);
  }
  InstallDataBlock(bir, fresh, size);
  if (ptrs == nullptr) return LLC_BIR_OK;
  if (fresh == nullptr) return LLC_BIR_E_NULL;
  // The new block may be too short for the image sizes (they end at 60):
  // only the sizes it holds are read.
  LayOut(fresh, size, ptrs, LLC_CAPT_PACKED);
  return LLC_BIR_OK;
}

uint32_t CaptMakeInsertSpace(void* start, uint32_t size, void* at, uint32_t shift) {
  if (shift == 0) return 0;
  const auto end = reinterpret_cast<intptr_t>(start) + static_cast<intptr_t>(size);
  const auto to = reinterpret_cast<intptr_t>(at) + static_cast<intptr_t>(shift);
  const intptr_t count = end - to;
  if (count < 1) return 0;
  std::memmove(reinterpret_cast<void*>(to), at, static_cast<std::size_t>(count));
  return 0;
}

// Besides the null pointers, four inputs are refused with 70 because they
// would make the copy run outside the block: an index above 6, a block
// shorter than the header, an image area that the header places outside the
// block, and a new size beyond 32 bits.
uint32_t CaptInsertImage(BIR* bir, uint32_t index, const void* image, uint32_t imageSize,
                         CaptBioDataPtrs* ptrs) {
  if (bir == nullptr || bir->BiometricData == nullptr || ptrs == nullptr ||
      ptrs->Field[kImageSizeEntry] == nullptr || index >= LLC_CAPT_IMAGES)
    return LLC_BIR_E_NULL;
  auto* data = static_cast<uint8_t*>(bir->BiometricData);
  const uint64_t dataBytes = BioDataBytes(*bir);
  // A block shorter than the header has no image area, and its image sizes
  // may lie past its end.
  if (dataBytes < LLC_CAPT_HEADER_BYTES) return LLC_BIR_E_NULL;
  // The image area is where the header puts it now, as the block will be
  // laid out after the resize: the caller's image addresses may predate a
  // size that it has recorded since.
  CaptBioDataPtrs now;
  LayOut(data, LLC_CAPT_HEADER_BYTES, &now, LLC_CAPT_PACKED);
  const uint32_t old = LoadLE32(ImageSizeField(now, index));
  const uint64_t offset = reinterpret_cast<uintptr_t>(now.Image[index]) - reinterpret_cast<uintptr_t>(data);
  if (offset < LLC_CAPT_HEADER_BYTES || offset + old > dataBytes) return LLC_BIR_E_NULL;
  const uint64_t newBytes = dataBytes - old + imageSize;
  if (newBytes > UINT32_MAX - LLC_BIR_HEADER_BYTES) return LLC_BIR_E_NULL;

  if (imageSize >= old) {
    const uint32_t delta = imageSize - old;
    if (uint32_t rc = CaptReAlloc(bir, BioDataBytes(*bir) + delta, ptrs); rc != LLC_BIR_OK) return rc;
    if (delta > 0)
      CaptMakeInsertSpace(bir->BiometricData, static_cast<uint32_t>(newBytes), ptrs->Image[index], delta);
  } else {
    // Shrinking: the new block is built from the head and the tail of the
    // old one, so a failed allocation leaves the old block as it was.
    auto* fresh = static_cast<uint8_t*>(LLCMAlloc(static_cast<uint32_t>(newBytes)));
    if (fresh == nullptr) return LLC_BIR_E_MEMORY;
    const uint64_t head = offset + imageSize;
    const uint64_t tailFrom = offset + old;
    std::memcpy(fresh, data, head);
    std::memcpy(fresh + head, data + tailFrom, dataBytes - tailFrom);
    InstallDataBlock(bir, fresh, static_cast<uint32_t>(newBytes));
    CaptLayOut(fresh, ptrs, LLC_CAPT_PACKED);
  }
  if (image != nullptr) {
    if (imageSize != 0) std::memcpy(ptrs->Image[index], image, imageSize);
    StoreLE32(ImageSizeField(*ptrs, index), imageSize);
  }
  CaptLayOut(bir->BiometricData, ptrs, LLC_CAPT_PACKED);
  return LLC_BIR_OK;
}

}  // namespace llc
