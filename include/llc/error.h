/* libllc: the two error slots of every thread status record. The kit's
 * libraries record an error in a slot (and, on request, trace it and make
 * the thread's trace history reach the trace file), read it back, clear it
 * and restore it. LLCErrorInfo itself is in llc/types.h; the record that
 * holds the slots is ThrdStatus (llc/thrdstat.h). */
#ifndef LLC_ERROR_H
#define LLC_ERROR_H

#include "llc/thrdstat.h"
#include "llc/types.h"

/* Flags of LLCError_SetErrorInfo and LLCError_SetErrorInfoExt. */
#define LLC_ERROR_STORE     0x00001u /* store in the slot; write the trace history */
#define LLC_ERROR_TRACE     0x00002u /* emit an error trace record */
#define LLC_ERROR_CANCEL    0x00004u /* the cancel slot instead of the normal slot */
#define LLC_ERROR_OVERWRITE 0x10000u /* replace an error already in the slot */

/* Flags of LLCError_RestoreErrorInfo. */
#define LLC_ERROR_RESTORE_IF_EMPTY 0x1u /* only into an empty slot */
#define LLC_ERROR_RESTORE_CANCEL   0x4u /* the cancel slot */

LLC_EXTERN_C_BEGIN

/* The handle may be NULL: then only the trace record of LLC_ERROR_TRACE is
 * emitted, as a record without a context. arg2 and arg3 keep 16 bits. */
LLC_API void LLCError_SetErrorInfo(ThrdStatHandle handle, uint32_t flags, uint32_t code, uint32_t recordId,
                                   uint32_t arg1, uint16_t arg2, uint16_t arg3, uint32_t detail0,
                                   uint32_t detail1, uint32_t detail2, uint32_t detail3);
LLC_API void LLCError_SetErrorInfoExt(ThrdStatHandle handle, uint32_t flags, uint32_t code, uint32_t recordId,
                                      uint32_t arg1, uint16_t arg2, uint16_t arg3, uint32_t detail0,
                                      uint32_t detail1, uint32_t detail2, uint32_t detail3, uint32_t ext0,
                                      uint32_t ext1, uint32_t ext2, uint32_t ext3, uint32_t ext4,
                                      uint32_t ext5);

/* Reads a slot of the handle's record, or, when statusId is neither 0 nor the
 * handle record's id, of the record with that status id (threadId as in
 * LLCThrdStat_GetThrdStatus). *count becomes 1 when the slot held an error,
 * else 0; *out always receives one record (all zero for an empty slot). A
 * non-zero `clear` empties the slot. Does nothing when an argument is NULL. */
LLC_API void LLCError_GetErrorInfo(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, uint32_t clear,
                                   uint32_t* count, LLCErrorInfo* out);
LLC_API void LLCError_GetErrorInfoCancel(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId,
                                         uint32_t clear, uint32_t* count, LLCErrorInfo* out);
LLC_API void LLCError_ClearErrorInfo(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId);
LLC_API void LLCError_ClearErrorInfoCancel(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId);

/* Puts records[0] back into the slot of the handle's own record (flags:
 * LLC_ERROR_RESTORE_*). Only the first record is used; count 0 or a NULL
 * array does nothing. */
LLC_API void LLCError_RestoreErrorInfo(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId,
                                       uint32_t flags, uint32_t count, const LLCErrorInfo* records);

LLC_EXTERN_C_END

#endif /* LLC_ERROR_H */
