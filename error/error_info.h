// The error information calls behind the LLCError_ exports: the normal and
// the cancel error slot of a status record, the error trace record, the
// context's error text and the history write that an error asks for.
#ifndef LLC_ERROR_ERROR_INFO_H_
#define LLC_ERROR_ERROR_INFO_H_

#include <cstdint>

#include "llc/error.h"
#include "llc/thrdstat.h"

namespace llc {

// LLCError_SetErrorInfo(Ext): detail and ext are 4 and 6 words.
void ErrorSet(ThrdStatHandle handle, uint32_t flags, uint32_t code, uint32_t recordId, uint32_t arg1,
              uint16_t arg2, uint16_t arg3, const uint32_t detail[4], const uint32_t ext[6]);
// LLCError_GetErrorInfo(Cancel): the selected record's slot, cleared after
// the copy when `clear` is set.
void ErrorGet(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, uint32_t clear, uint32_t* count,
              LLCErrorInfo* out, bool cancel);
// LLCError_ClearErrorInfo(Cancel).
void ErrorClear(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, bool cancel);
// LLCError_RestoreErrorInfo: the first of `records` into the handle's own slot.
void ErrorRestore(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, uint32_t flags, uint32_t count,
                  const LLCErrorInfo* records);

}  // namespace llc

#endif  // LLC_ERROR_ERROR_INFO_H_
