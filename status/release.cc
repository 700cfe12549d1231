// LLCThrdStat_FreeThrdStatus and the thread-end callback: a record's release
// marks the record as being released, runs the callback and flushes its
// trace history with no lock held, then clears the record under ctrlLock.
//
// The callback is the client's and may call back into the control: a
// release (or an LLCThrdStat_ExecThrdEndCallBack) of a record marked as
// being released does nothing, and LLCThrdStat_FreeCtrl from inside a
// callback is put off until the outermost call that ran the callback has
// finished, so neither recurses nor frees the record under its release.
#include <cstring>

#include "base/heap.h"
#include "base/lock.h"
#include "status/records.h"
#include "trace/trace_calls.h"

namespace llc {
namespace {

// End callbacks this thread is running now (nested ones included), and
// whether one of them asked for LLCThrdStat_FreeCtrl.
constinit thread_local int t_callbackDepth = 0;
constinit thread_local bool t_freeCtrlAsked = false;

class InCallback {
 public:
  InCallback() { ++t_callbackDepth; }
  InCallback(const InCallback&) = delete;
  InCallback& operator=(const InCallback&) = delete;
  ~InCallback() { --t_callbackDepth; }
};

// Clears a bound record and gives its memory back (under ctrlLock). A record
// that another thread released meanwhile is left alone.
void ClearRecord(ThrdStatus* r) LLC_REQUIRES(g_traceCtrl.ctrlLock) {
  int tableIndex = TableIndex(r);
  int overflowIndex = tableIndex < 0 ? OverflowIndex(r) : -1;
  if ((tableIndex < 0 && overflowIndex < 0) || r->threadId == 0) return;

  TraceContext& c = r->traceContext;
  HeapRelease(c.errorText);
  c.errorText = nullptr;
  if (c.contextFlags & LLC_TRACE_CONTEXT_LOCK) port::MutexDestroy(&c.lock);
  std::memset(static_cast<void*>(r), 0, sizeof *r);

  if (tableIndex >= 0) {
    if (tableIndex < g_ctrl.tableSize && g_ctrl.tableInUse > 0) --g_ctrl.tableInUse;
  } else {
    g_ctrl.overflow[overflowIndex] = nullptr;
    if (g_ctrl.overflowInUse > 0) --g_ctrl.overflowInUse;
    HeapRelease(r);
  }
}

// Runs the callback for an active record; `releasing`: called by the
// record's own release, which has marked it.
void RunEndCallBack(ThrdStatus* record, bool releasing) {
  LLCThrdEndCallBack callback = nullptr;
  {
    LockGuard lock(&g_traceCtrl.ctrlLock);
    if (record == nullptr) record = g_ctrl.perThread == 0 ? &g_ctrl.table[0] : SlotRecord();
    if (record == nullptr || !IsLiveRecord(record) || !RecordActive(record)) return;
    if (!releasing && (record->recFlags & LLC_THRDSTAT_REC_RELEASING)) return;
    callback = g_ctrl.endCallBack;
    if (callback == nullptr) return;
    // Under the lock: lookups of other threads read the flag for the owner check.
    record->recFlags |= LLC_THRDSTAT_REC_CALLBACK_RUN;
  }
  InCallback depth;
  // The callback is the client's; whatever it throws stays here.
  try {
    callback(record);
  } catch (...) {
  }
}

}  // namespace

void ThrdStatRelease(ThrdStatus* record, uint32_t flags) {
  if (!ControlUsable()) return;
  if (record == nullptr) record = SlotRecord();
  if (record == nullptr) return;
  const bool force = (flags & LLC_THRDSTAT_FORCE) != 0;
  {
    LockGuard lock(&g_traceCtrl.ctrlLock);
    if (!IsLiveRecord(record) || record->threadId == 0) return;
    // Its release is under way: another thread's, or this one's with the
    // call coming from the record's own callback. Releasing it again would
    // run the callback again and clear the record under that release.
    if (record->recFlags & LLC_THRDSTAT_REC_RELEASING) return;
    if (!force && g_ctrl.perThread == 0 &&
        !(CheckThreadSetting() != 0 && record != CommonRecord()))
      return;
    if (record->useCount > 0) --record->useCount;
    if (!force && record->useCount > 0) return;
    record->recFlags |= LLC_THRDSTAT_REC_RELEASING;  // cleared with the record
  }

  RunEndCallBack(record, true);
  if ((flags & LLC_THRDSTAT_KEEP_SLOT) == 0) SetSlot(nullptr);
  if (RecordActive(record)) trace::TraceOutput(HandleOfRecord(record), 1, 1);

  LockGuard lock(&g_traceCtrl.ctrlLock);
  ClearRecord(record);
}

void ThrdStatExecEndCallBack(ThrdStatus* record) {
  if (!ControlUsable()) return;
  RunEndCallBack(record, false);
}

// Under ctrlLock when the control exists, so that a release on another
// thread reads either the old callback or the new one. Before the control
// there is no lock and no release to read it.
void ThrdStatSetEndCallBack(LLCThrdEndCallBack callback) {
  LockGuard lock(CtrlLockIfAny(), kIfAny);
  g_ctrl.endCallBack = callback;
}

bool PutOffFreeCtrl() {
  if (t_callbackDepth == 0) return false;
  t_freeCtrlAsked = true;
  return true;
}

void FreeCtrlDone() { t_freeCtrlAsked = false; }

void RunPutOffFreeCtrl() {
  if (t_callbackDepth != 0 || !t_freeCtrlAsked) return;
  ThrdStatFreeCtrl();  // clears the request
}

}  // namespace llc
