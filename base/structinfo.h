// Structure descriptors: a table of field sizes laid over a packed block,
// and the bytes such a block occupies. Fields whose count is held in an
// earlier field of the same block read that count from the data.
#ifndef LLC_BASE_STRUCTINFO_H_
#define LLC_BASE_STRUCTINFO_H_

#include <cstdint>

#include "llc/structinfo.h"

namespace llc {

// LLCGetPtrsByStructInfo: the address of each of the n fields from *cursor
// on into addresses, *cursor moved past them; 1 when done, 0 when a count
// cannot be read (a null pointer, a bad count field or size).
int32_t StructInfoPointers(void** addresses, void** cursor, const LLCStructInfo* info, int32_t n);

// LLCGetBytesByStructInfo: the bytes of the n fields of `block` (32 bits,
// wrapping) into *total when it is not null; 1 when done, 0 as above.
int32_t StructInfoBytes(const void* block, const LLCStructInfo* info, int32_t n, int32_t* total);

}  // namespace llc

#endif  // LLC_BASE_STRUCTINFO_H_
