// Structure descriptors (base/structinfo.h).
#include "base/structinfo.h"

namespace llc {
namespace {

// Reads the little-endian count of `size` bytes (1 and 2 signed, 4 as a
// 32-bit value) at `p`; false for any other size.
bool LoadCount(const uint8_t* p, int32_t size, int32_t* count) {
  switch (size) {
    case 1:
      *count = static_cast<int8_t>(p[0]);
      return true;
    case 2:
      *count = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      return true;
    case 4:
      *count = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                    (static_cast<uint32_t>(p[2]) << 16) |
                                    (static_cast<uint32_t>(p[3]) << 24));
      return true;
    default:
      return false;
  }
}

// The count field of entry i must name an earlier entry: anything else would
// read an address not yet found, or recurse without end.
bool CountFieldValid(const LLCStructInfo& e, int32_t i) { return e.countField >= 0 && e.countField < i; }

// Bytes of `size` x `count`, wrapped to the address width as a 32-bit
// library computes them on its own word size.
uintptr_t FieldBytes(int32_t size, int32_t count) {
  return static_cast<uintptr_t>(static_cast<int64_t>(size) * count);
}

}  // namespace

int32_t StructInfoPointers(void** addresses, void** cursor, const LLCStructInfo* info, int32_t n) {
  if (n < 1) return 1;
  if (addresses == nullptr || cursor == nullptr || info == nullptr) return 0;
  const bool nullBlock = *cursor == nullptr;
  auto at = reinterpret_cast<uintptr_t>(*cursor);
  for (int32_t i = 0; i < n; ++i) {
    const LLCStructInfo& e = info[i];
    int32_t read = 0;
    if (e.elementCount < 0) {
      if (nullBlock || !CountFieldValid(e, i)) return 0;
      const int32_t k = e.countField;
      if (!LoadCount(static_cast<const uint8_t*>(addresses[k]), info[k].elementSize, &read)) return 0;
    }
    addresses[i] = reinterpret_cast<void*>(at);
    if (e.elementCount > 0)
      at += FieldBytes(e.elementSize, e.elementCount);
    else if (read > 0)
      at += FieldBytes(e.elementSize, read);
    *cursor = reinterpret_cast<void*>(at);
  }
  return 1;
}

int32_t StructInfoBytes(const void* block, const LLCStructInfo* info, int32_t n, int32_t* total) {
  // The sum is 32 bits and wraps; a negative count lowers it.
  uint32_t sum = 0;
  if (n > 0 && info == nullptr) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const LLCStructInfo& e = info[i];
    int32_t count = e.elementCount;
    if (count < 0) {
      if (block == nullptr || !CountFieldValid(e, i)) return 0;
      const int32_t k = e.countField;
      int32_t offset = 0;
      if (StructInfoBytes(block, info, k, &offset) == 0) return 0;
      const auto* p = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(block) +
                                                       static_cast<uintptr_t>(static_cast<intptr_t>(offset)));
      if (!LoadCount(p, info[k].elementSize, &count)) return 0;
    }
    sum += static_cast<uint32_t>(e.elementSize) * static_cast<uint32_t>(count);
  }
  if (total != nullptr) *total = static_cast<int32_t>(sum);
  return 1;
}

}  // namespace llc
