/* The demo's error: a thread gives its context an error text, records an
 * error with flags 0x00003 (store it in the normal slot, emit it as a trace
 * record) and reads it back with LLCError_GetErrorInfo. The trace file then
 * shows the error record, the error text (once per error episode) and the
 * thread's history, which the stored error wrote to the file. */
#include <stdio.h>

#include "demo_error.h"

/* The demo's own error identifiers and values. */
enum {
  kDemoErrorRecordId = 4711,
  kDemoErrorCode = 0x03020003u, /* a system call on an existing object failed */
  kDemoFrame = 17
};

int DemoError(ThrdStatHandle handle) {
  LLCTrace_SetErrorString(handle, "demo: the sensor stopped answering");
  LLCError_SetErrorInfo(handle, LLC_ERROR_STORE | LLC_ERROR_TRACE, kDemoErrorCode, kDemoErrorRecordId,
                        kDemoFrame, 2, 3, 0xD0, 0xD1, 0xD2, 0xD3);

  uint32_t count = 0;
  LLCErrorInfo info;
  LLCError_GetErrorInfo(handle, 0, 0, 0, &count, &info);
  printf("thread %u: error 0x%08X (record %u, frame %u) read back, count %u\n", (unsigned)info.threadId,
         (unsigned)info.code, (unsigned)info.recordId, (unsigned)info.arg1, (unsigned)count);
  return count == 1 && info.code == kDemoErrorCode && info.recordId == kDemoErrorRecordId ? 0 : 1;
}
