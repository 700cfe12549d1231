// The exports that stand above both the thread status control and the
// trace, because they look status records up and then work on a record's
// error slots or its trace context: the LLCError_ calls (error/error_info.h)
// and LLCTrace_SetTraceInfo, whose other settings calls are in
// trace/exports.cc.
#include "error/error_info.h"
#include "llc/error.h"
#include "llc/trace.h"
#include "status/record_select.h"
#include "trace/context.h"
#include "trace/settings.h"

extern "C" {

LLC_API void LLCError_SetErrorInfo(ThrdStatHandle handle, uint32_t flags, uint32_t code, uint32_t recordId,
                                   uint32_t arg1, uint16_t arg2, uint16_t arg3, uint32_t detail0,
                                   uint32_t detail1, uint32_t detail2, uint32_t detail3) {
  const uint32_t detail[4] = {detail0, detail1, detail2, detail3};
  const uint32_t ext[6] = {};
  llc::ErrorSet(handle, flags, code, recordId, arg1, arg2, arg3, detail, ext);
}

LLC_API void LLCError_SetErrorInfoExt(ThrdStatHandle handle, uint32_t flags, uint32_t code, uint32_t recordId,
                                      uint32_t arg1, uint16_t arg2, uint16_t arg3, uint32_t detail0,
                                      uint32_t detail1, uint32_t detail2, uint32_t detail3, uint32_t ext0,
                                      uint32_t ext1, uint32_t ext2, uint32_t ext3, uint32_t ext4,
                                      uint32_t ext5) {
  const uint32_t detail[4] = {detail0, detail1, detail2, detail3};
  const uint32_t ext[6] = {ext0, ext1, ext2, ext3, ext4, ext5};
  llc::ErrorSet(handle, flags, code, recordId, arg1, arg2, arg3, detail, ext);
}

LLC_API void LLCError_GetErrorInfo(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, uint32_t clear,
                                   uint32_t* count, LLCErrorInfo* out) {
  llc::ErrorGet(handle, statusId, threadId, clear, count, out, false);
}

LLC_API void LLCError_GetErrorInfoCancel(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId,
                                         uint32_t clear, uint32_t* count, LLCErrorInfo* out) {
  llc::ErrorGet(handle, statusId, threadId, clear, count, out, true);
}

LLC_API void LLCError_ClearErrorInfo(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId) {
  llc::ErrorClear(handle, statusId, threadId, false);
}

LLC_API void LLCError_ClearErrorInfoCancel(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId) {
  llc::ErrorClear(handle, statusId, threadId, true);
}

LLC_API void LLCError_RestoreErrorInfo(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId,
                                       uint32_t flags, uint32_t count, const LLCErrorInfo* records) {
  llc::ErrorRestore(handle, statusId, threadId, flags, count, records);
}


LLC_API int32_t LLCTrace_SetTraceInfo(ThrdStatHandle handle, TraceOutputFunc outputFunc,
                                      const char* directory, const char* fileName, uint32_t,
                                      uint32_t, uint32_t traceMask, uint32_t, uint32_t traceFlags) {
  if (handle == nullptr) {
    // The calling thread's record, looked up without binding it to the
    // thread's slot (the slot stays as it was).
    ThrdStatus* record = nullptr;
    uint32_t rc = llc::ThrdStatFindUnbound(0, 0, &record);
    if (record == nullptr) return static_cast<int32_t>(rc);
    handle = llc::HandleOfRecord(record);
  }
  return llc::TraceSetContextInfo(handle, outputFunc, directory, fileName, traceMask, traceFlags);
}

}  // extern "C"
