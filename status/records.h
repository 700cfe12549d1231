// Internal operations of the thread status control shared by its files: the
// record table and overflow array (under ctrlLock), the thread-local slot,
// and the operations behind the six LLCThrdStat_ exports.
#ifndef LLC_STATUS_RECORDS_H_
#define LLC_STATUS_RECORDS_H_

#include <cstdint>

#include "status/control.h"

namespace llc {

// The control is usable from creation to FreeCtrl: created, not failed, with
// its table. Calls on an unusable control never touch the (null) table.
inline bool ControlUsable() {
  return (g_ctrl.ctrlFlags & kCtrlCreated) != 0 && g_ctrl.createError == 0 && g_ctrl.table != nullptr;
}

inline ThrdStatus* CommonRecord() { return g_ctrl.table + g_ctrl.tableSize; }

// The calling thread's slot while the control holds it.
inline bool SlotHeld() { return (g_ctrl.ctrlFlags & kCtrlComplete) != 0; }
inline ThrdStatus* SlotRecord() {
  return SlotHeld() ? static_cast<ThrdStatus*>(port::TlsGet(g_ctrl.tlsIndex)) : nullptr;
}
inline void SetSlot(ThrdStatus* record) {
  if (SlotHeld()) port::TlsSet(g_ctrl.tlsIndex, record);
}

// Index of a record of the table (0 to N, N = the common record), or -1.
// Inline: every lookup of the calling thread's own record asks it.
inline int TableIndex(const ThrdStatus* record) {
  if (g_ctrl.table == nullptr || record == nullptr) return -1;
  auto base = reinterpret_cast<uintptr_t>(g_ctrl.table);
  auto at = reinterpret_cast<uintptr_t>(record);
  if (at < base) return -1;
  uintptr_t offset = at - base;
  if (offset % sizeof(ThrdStatus) != 0 || offset / sizeof(ThrdStatus) > g_ctrl.tableSize) return -1;
  return static_cast<int>(offset / sizeof(ThrdStatus));
}
// Index of an allocated overflow record, or -1 (under ctrlLock).
int OverflowIndex(const ThrdStatus* record) LLC_REQUIRES(g_traceCtrl.ctrlLock);
// A record that the control holds now: in the table or allocated in the
// overflow array (under ctrlLock). Guards against pointers that a release by
// another thread has left dangling in a thread-local slot.
inline bool IsLiveRecord(const ThrdStatus* record) LLC_REQUIRES(g_traceCtrl.ctrlLock) {
  return TableIndex(record) >= 0 || OverflowIndex(record) >= 0;
}

// Whether the record in the calling thread's slot answers a lookup without a
// search: by its status id when one is given, else when no thread or its
// own thread is asked for.
inline bool SlotRecordFits(const ThrdStatus* record, uint32_t statusId, uint32_t threadId) {
  if (statusId != 0) return record->statusId == statusId;
  return threadId == 0 || record->threadId == threadId;
}
// The search of LLCThrdStat_GetThrdStatus: the table, then the overflow
// records, then (with `common`) the common record. A record matches by its
// status id when one is given (only values up to 0xFFFF can match), else by
// its bound thread.
ThrdStatus* SearchRecords(uint32_t statusId, uint32_t thread, bool common) LLC_REQUIRES(g_traceCtrl.ctrlLock);

uint32_t ThrdStatCreateCtrl(uint32_t tableRecords);
void ThrdStatFreeCtrl();
uint32_t ThrdStatGet(uint32_t statusId, uint32_t threadId, uint32_t flags, ThrdStatus** outRecord,
                     ThrdStatHandle* outHandle, LLCErrorDetail* detail);
void ThrdStatRelease(ThrdStatus* record, uint32_t flags);
void ThrdStatExecEndCallBack(ThrdStatus* record);
void ThrdStatSetEndCallBack(LLCThrdEndCallBack callback);

// LLCThrdStat_FreeCtrl from inside an end callback is put off: PutOffFreeCtrl
// notes the request and tells whether it was put off (this thread runs a
// callback); RunPutOffFreeCtrl, at the end of the exports that run
// callbacks, frees the control once no callback of this thread runs any
// more; FreeCtrlDone forgets the request when the control has been freed.
bool PutOffFreeCtrl();
void RunPutOffFreeCtrl();
void FreeCtrlDone();

}  // namespace llc

#endif  // LLC_STATUS_RECORDS_H_
