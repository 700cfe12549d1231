/* The public headers compile as C, and the layouts shared by address have
 * their fixed sizes and offsets. On a 32-bit target every size and offset is
 * the original's; on 64-bit ones the pointer-free layouts are the same. */
#include <stddef.h>

#include "llc/llc.h"

#define CHECK(cond) _Static_assert(cond, #cond)

CHECK(sizeof(LLCErrorDetail) == 16);
CHECK(sizeof(LLCErrorTriple) == 12);
CHECK(offsetof(LLCErrorTriple, position) == 8);
CHECK(sizeof(LLCTimeValue) == 8);
CHECK(offsetof(LLCTimeValue, reserved) == 4);
CHECK(offsetof(LLCTimeValue, milliseconds) == 6);
CHECK(sizeof(LLCCalendarTime) == 28);
CHECK(offsetof(LLCCalendarTime, milliseconds) == 24);
#if UINTPTR_MAX == 0xFFFFFFFFu
CHECK(sizeof(LLC_CRITICAL_SECTION) == 24);
#endif

/* The error record and the thread status record. */
CHECK(sizeof(LLCErrorInfo) == 68);
CHECK(offsetof(LLCErrorInfo, arg2) == 12);
CHECK(offsetof(LLCErrorInfo, arg3) == 14);
CHECK(offsetof(LLCErrorInfo, detail) == 16);
CHECK(offsetof(LLCErrorInfo, ext) == 32);
CHECK(offsetof(LLCErrorInfo, threadId) == 56);
CHECK(offsetof(LLCErrorInfo, cancel) == 60);
CHECK(offsetof(LLCErrorInfo, statusId) == 64);
CHECK(sizeof(ThrdStatus) == 696);
CHECK(offsetof(ThrdStatus, statusId) == 0);
CHECK(offsetof(ThrdStatus, attachHandle) == 2);
CHECK(offsetof(ThrdStatus, threadId) == 4);
CHECK(offsetof(ThrdStatus, useCount) == 8);
CHECK(offsetof(ThrdStatus, recFlags) == 10);
CHECK(offsetof(ThrdStatus, clientArea) == 11);
CHECK(offsetof(ThrdStatus, errorInfo) == 48);
CHECK(offsetof(ThrdStatus, errorInfoCancel) == 116);
CHECK(offsetof(ThrdStatus, traceContext) == 184);
#if UINTPTR_MAX == 0xFFFFFFFFu
/* Record offsets of the trace context: 184 + the offset within it. */
CHECK(sizeof(TraceContext) == 368);
CHECK(offsetof(ThrdStatus, reserved) == 552);
CHECK(offsetof(TraceContext, contextFlags) == 0);
CHECK(offsetof(TraceContext, outputFunc) == 4);
CHECK(offsetof(TraceContext, filePath) == 8);
CHECK(offsetof(TraceContext, extPos) == 268);
CHECK(offsetof(TraceContext, generations) == 269);
CHECK(offsetof(TraceContext, maxFileBytes) == 272);
CHECK(offsetof(TraceContext, level) == 276);
CHECK(offsetof(TraceContext, errorTextShown) == 280);
CHECK(offsetof(TraceContext, errorTextLen) == 282);
CHECK(offsetof(TraceContext, errorText) == 284);
CHECK(offsetof(TraceContext, traceBuffer) == 288);
CHECK(offsetof(TraceContext, historyBuffer) == 316);
CHECK(offsetof(TraceContext, lock) == 344);
CHECK(sizeof(TraceBuffer) == 28);
CHECK(offsetof(TraceBuffer, mask) == 0);
CHECK(offsetof(TraceBuffer, flags) == 4);
CHECK(offsetof(TraceBuffer, size) == 8);
CHECK(offsetof(TraceBuffer, data) == 12);
CHECK(offsetof(TraceBuffer, writePos) == 16);
CHECK(offsetof(TraceBuffer, olderStart) == 20);
CHECK(offsetof(TraceBuffer, olderEnd) == 24);
#else
/* LP64: pointers widen inside the context, which still fits the record. */
CHECK(sizeof(TraceContext) == 424);
CHECK(offsetof(ThrdStatus, reserved) == 608);
CHECK(offsetof(TraceContext, outputFunc) == 8);
CHECK(offsetof(TraceContext, filePath) == 16);
CHECK(offsetof(TraceContext, extPos) == 276);
CHECK(offsetof(TraceContext, generations) == 277);
CHECK(offsetof(TraceContext, maxFileBytes) == 280);
CHECK(offsetof(TraceContext, level) == 284);
CHECK(offsetof(TraceContext, errorTextShown) == 288);
CHECK(offsetof(TraceContext, errorTextLen) == 290);
CHECK(offsetof(TraceContext, errorText) == 296);
CHECK(offsetof(TraceContext, traceBuffer) == 304);
CHECK(offsetof(TraceContext, historyBuffer) == 344);
CHECK(offsetof(TraceContext, lock) == 384);
CHECK(sizeof(TraceBuffer) == 40);
CHECK(offsetof(TraceBuffer, data) == 16);
CHECK(offsetof(TraceBuffer, writePos) == 24);
CHECK(offsetof(TraceBuffer, olderEnd) == 32);
#endif

int main(void) { return 0; }
