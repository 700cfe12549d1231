// The unbound record lookup and the error calls' record selection.
#include "status/record_select.h"

#include <cstdint>

#include "base/lock.h"
#include "port/port.h"
#include "status/records.h"

namespace llc {
bool ErrorHandleUsable(ThrdStatHandle handle) {
  if (handle == nullptr || !ControlUsable() || CtrlLockIfAny() == nullptr) return false;
  const ThrdStatus* r = RecordOfHandle(handle);
  LockGuard ctrl(&g_traceCtrl.ctrlLock);  // activation and release change the flags under it
  return IsLiveRecord(r) && (handle->contextFlags & LLC_TRACE_CONTEXT_LOCK) != 0;
}

uint32_t ThrdStatFindUnboundLocked(uint32_t statusId, uint32_t threadId, ThrdStatus** out) {
  *out = nullptr;
  if (g_ctrl.createError != 0) return g_ctrl.createError;
  if (!ControlUsable() || (g_ctrl.ctrlFlags & kCtrlComplete) == 0) return LLC_E_INVALID;
  const uint32_t caller = port::CurrentThreadId();
  ThrdStatus* record = nullptr;
  if (g_ctrl.perThread == 0) {
    record = &g_ctrl.table[0];  // single-record mode: record 0, whatever the arguments
  } else {
    // The calling thread's own record first, as the exported lookup does.
    ThrdStatus* own = SlotRecord();
    if (own != nullptr && IsLiveRecord(own) && SlotRecordFits(own, statusId, threadId)) {
      record = own;
    } else {
      record = SearchRecords(statusId, threadId != 0 ? threadId : caller, false);
    }
  }
  if (record == nullptr) {
    return g_ctrl.tableInUse >= g_ctrl.tableSize ? LLC_E_MEMORY : LLC_E_INVALID;
  }
  // The owner check of the exported lookup without flags 0x010 and 0x100.
  if (threadId == 0 && record != CommonRecord() && CheckThreadSetting() != 0 &&
      (record->recFlags & LLC_THRDSTAT_REC_CALLBACK_RUN) == 0 && record->threadId != caller) {
    return LLC_W_OTHER_THREAD;
  }
  *out = record;
  // An inactive record answers with the failure its activation left.
  return RecordActive(record) ? LLC_OK : record->errorInfo.code;
}

uint32_t ThrdStatFindUnbound(uint32_t statusId, uint32_t threadId, ThrdStatus** out) {
  LockGuard ctrl(CtrlLockIfAny(), kIfAny);
  return ThrdStatFindUnboundLocked(statusId, threadId, out);
}

namespace {

// Whether the handle's own record is the one selected (no lookup, no lock).
bool SelectsOwn(ThrdStatHandle handle, uint32_t statusId) {
  return statusId == 0 || statusId == RecordOfHandle(handle)->statusId;
}

}  // namespace

SelectedRecord::SelectedRecord(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId)
    : ctrlLock_(SelectsOwn(handle, statusId) ? nullptr : CtrlLockIfAny(), kIfAny) {
  if (SelectsOwn(handle, statusId)) {
    record_ = RecordOfHandle(handle);
    return;
  }
  ThrdStatFindUnboundLocked(statusId, threadId, &record_);
}

}  // namespace llc
