// LLCThrdStat_FreeThrdStatus and the thread-end callback: a record's release
// runs the callback and flushes its trace history with no lock held, then
// clears the record under ctrlLock.
#include <cstring>

#include "base/heap.h"
#include "base/lock.h"
#include "status/records.h"

namespace llc {
namespace {

// Clears a bound record and gives its memory back (under ctrlLock). A record
// that another thread released meanwhile is left alone.
void ClearRecord(ThrdStatus* r) {
  int tableIndex = TableIndex(r);
  int overflowIndex = tableIndex < 0 ? OverflowIndex(r) : -1;
  if ((tableIndex < 0 && overflowIndex < 0) || r->threadId == 0) return;

  TraceContext& c = r->traceContext;
  HeapRelease(c.errorText);
  c.errorText = nullptr;
  if (c.contextFlags & LLC_TRACE_CONTEXT_LOCK) {
    uint32_t exceptionCode = 0;
    LLC_DeleteCriticalSection(&c.lock, &exceptionCode);
  }
  std::memset(static_cast<void*>(r), 0, sizeof *r);

  if (tableIndex >= 0) {
    if (tableIndex < g_ctrl.tableSize && g_ctrl.tableInUse > 0) --g_ctrl.tableInUse;
  } else {
    g_ctrl.overflow[overflowIndex] = nullptr;
    if (g_ctrl.overflowInUse > 0) --g_ctrl.overflowInUse;
    HeapRelease(r);
  }
}

}  // namespace

void ThrdStatRelease(ThrdStatus* record, uint32_t flags) {
  if (!ControlUsable()) return;
  if (record == nullptr) record = SlotRecord();
  if (record == nullptr) return;
  const bool force = (flags & LLC_THRDSTAT_FORCE) != 0;
  {
    LockGuard lock(&g_ctrl.ctrlLock);
    if (!IsLiveRecord(record) || record->threadId == 0) return;
    if (!force && g_ctrl.perThread == 0 &&
        !(g_ctrl.iniInfo.checkThread != 0 && record != CommonRecord()))
      return;
    // A bound record has at least one use until a release takes the last;
    // without one, another call is releasing it right now (running its
    // callback or flushing it), and releasing it again would run the
    // callback twice and clear the record under that call.
    if (record->useCount > 0) {
      --record->useCount;
    } else if (!force) {
      return;
    }
    if (!force && record->useCount > 0) return;
  }

  ThrdStatExecEndCallBack(record);
  if ((flags & LLC_THRDSTAT_KEEP_SLOT) == 0) SetSlot(nullptr);
  if (RecordActive(record)) LLCTrace_Output(HandleOfRecord(record), 1, 1);

  LockGuard lock(&g_ctrl.ctrlLock);
  ClearRecord(record);
}

void ThrdStatExecEndCallBack(ThrdStatus* record) {
  if (!ControlUsable()) return;
  LLCThrdEndCallBack callback = nullptr;
  {
    LockGuard lock(&g_ctrl.ctrlLock);
    if (record == nullptr) record = g_ctrl.perThread == 0 ? &g_ctrl.table[0] : SlotRecord();
    if (record == nullptr || !IsLiveRecord(record) || !RecordActive(record)) return;
    callback = g_ctrl.endCallBack;
    if (callback == nullptr) return;
    // Under the lock: lookups of other threads read the flag for the owner check.
    record->recFlags |= LLC_THRDSTAT_REC_CALLBACK_RUN;
  }
  // The callback is the client's; whatever it throws stays here.
  try {
    callback(record);
  } catch (...) {
  }
}

}  // namespace llc
