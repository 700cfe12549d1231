// The exports that stand above both the thread status control and the
// trace: they look a status record up (status/record_select.h) and then work
// on its trace context or error slots.
#include "llc/trace.h"
#include "status/record_select.h"
#include "trace/context.h"
#include "trace/settings.h"

extern "C" {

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
