// The one thread status control of the process (with the trace's part of
// it), the layout checks of the records shared by address, and the record
// table's helpers: where a record sits, and the search of the lookups.
#include "status/control.h"

#include "status/records.h"

namespace llc {

constinit ThrdStatCtrl g_ctrl{};
constinit TraceCtrl& g_traceCtrl = g_ctrl.trace;

// Client libraries read and write ThrdStatus by address: its size, the
// first 184 bytes and the handle's position are the same on every target,
// and on 32-bit targets every offset is that of the interface's layout table.
static_assert(sizeof(LLCErrorInfo) == 68);
static_assert(sizeof(ThrdStatus) == 696);
static_assert(offsetof(ThrdStatus, statusId) == 0);
static_assert(offsetof(ThrdStatus, attachHandle) == 2);
static_assert(offsetof(ThrdStatus, threadId) == 4);
static_assert(offsetof(ThrdStatus, useCount) == 8);
static_assert(offsetof(ThrdStatus, recFlags) == 10);
static_assert(offsetof(ThrdStatus, clientArea) == 11);
static_assert(offsetof(ThrdStatus, errorInfo) == 48);
static_assert(offsetof(ThrdStatus, errorInfoCancel) == 116);
static_assert(offsetof(ThrdStatus, traceContext) == LLC_THRDSTAT_CONTEXT_OFFSET);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(TraceBuffer) == 28);
static_assert(sizeof(TraceContext) == 368);
static_assert(offsetof(TraceContext, outputFunc) == 4);
static_assert(offsetof(TraceContext, filePath) == 8);
static_assert(offsetof(TraceContext, extPos) == 268);
static_assert(offsetof(TraceContext, generations) == 269);
static_assert(offsetof(TraceContext, maxFileBytes) == 272);
static_assert(offsetof(TraceContext, level) == 276);
static_assert(offsetof(TraceContext, errorTextShown) == 280);
static_assert(offsetof(TraceContext, errorTextLen) == 282);
static_assert(offsetof(TraceContext, errorText) == 284);
static_assert(offsetof(TraceContext, traceBuffer) == 288);
static_assert(offsetof(TraceContext, historyBuffer) == 316);
static_assert(offsetof(TraceContext, lock) == 344);
static_assert(offsetof(TraceBuffer, data) == 12);
static_assert(offsetof(TraceBuffer, olderEnd) == 24);
#endif

int OverflowIndex(const ThrdStatus* record) {
  if (record == nullptr || g_ctrl.overflow == nullptr) return -1;
  for (int i = 0; i < g_ctrl.overflowSlots; ++i)
    if (g_ctrl.overflow[i] == record) return i;
  return -1;
}

namespace {

bool Matches(const ThrdStatus* r, uint32_t statusId, uint32_t thread) {
  return statusId != 0 ? r->statusId == statusId : r->threadId == thread;
}

}  // namespace

ThrdStatus* SearchRecords(uint32_t statusId, uint32_t thread, bool common) {
  if (g_ctrl.tableInUse != 0)
    for (uint32_t i = 0; i < g_ctrl.tableSize; ++i)
      if (Matches(&g_ctrl.table[i], statusId, thread)) return &g_ctrl.table[i];
  if (g_ctrl.overflowInUse != 0)
    for (uint32_t i = 0; i < g_ctrl.overflowSlots; ++i)
      if (ThrdStatus* r = g_ctrl.overflow[i]; r != nullptr && Matches(r, statusId, thread)) return r;
  return common ? CommonRecord() : nullptr;
}

}  // namespace llc
