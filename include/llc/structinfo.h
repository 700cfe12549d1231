/* libllc: structure descriptors. A descriptor is an array of entries, one per
 * field of a packed data block, in the order the fields follow each other;
 * some fields repeat as many times as an earlier field of the block says. */
#ifndef LLC_STRUCTINFO_H
#define LLC_STRUCTINFO_H

#include "llc/types.h"

/* One field: `elementCount` > 0 elements of `elementSize` bytes; 0 takes no
 * bytes; < 0 reads the count from the data of the earlier entry
 * `countField`, whose element size must be 1, 2 or 4 (a signed 8-bit, a
 * signed 16-bit or a 32-bit count). Fields are packed without gaps. */
typedef struct LLCStructInfo {
  int32_t elementSize;
  int32_t elementCount;
  int32_t countField;
} LLCStructInfo;

LLC_EXTERN_C_BEGIN

/* Lays the `n` entries over the block at *cursor: addresses[i] receives the
 * start of field i and *cursor ends just past the last field. A count read
 * from the data that is 0 or less takes no bytes. 1 done, 0 failed. */
LLC_API int32_t LLCGetPtrsByStructInfo(void** addresses, void** cursor, const LLCStructInfo* info,
                                       int32_t n);

/* Stores in *total (when not null) the bytes that the `n` fields occupy.
 * `block` may be null while no entry reads its count from the data. A count
 * is used as read, so a negative one lowers the sum. 1 done, 0 failed. */
LLC_API int32_t LLCGetBytesByStructInfo(const void* block, const LLCStructInfo* info, int32_t n,
                                        int32_t* total);

LLC_EXTERN_C_END

#endif /* LLC_STRUCTINFO_H */
