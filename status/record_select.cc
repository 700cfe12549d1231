// The unbound record lookup and the error calls' record selection.
#include "status/record_select.h"

#include <cstdint>

#include "base/lock.h"
#include "port/port.h"
#include "status/records.h"

namespace llc {
namespace {

bool Matches(const ThrdStatus* r, uint32_t statusId, uint32_t thread) {
  return statusId != 0 ? r->statusId == statusId : r->threadId == thread;  // ids above 0xFFFF match nothing
}

// The search of the exported lookup without the common record: table, then
// overflow.
ThrdStatus* Search(uint32_t statusId, uint32_t thread) LLC_REQUIRES(g_traceCtrl.ctrlLock) {
  if (g_ctrl.tableInUse != 0) {
    for (uint32_t i = 0; i < g_ctrl.tableSize; ++i) {
      if (Matches(&g_ctrl.table[i], statusId, thread)) return &g_ctrl.table[i];
    }
  }
  if (g_ctrl.overflowInUse != 0) {
    for (uint32_t i = 0; i < g_ctrl.overflowSlots; ++i) {
      ThrdStatus* r = g_ctrl.overflow[i];
      if (r != nullptr && Matches(r, statusId, thread)) return r;
    }
  }
  return nullptr;
}

}  // namespace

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
    if (own != nullptr && IsLiveRecord(own) &&
        (statusId != 0 ? own->statusId == statusId : (threadId == 0 || own->threadId == threadId))) {
      record = own;
    } else {
      record = Search(statusId, threadId != 0 ? threadId : caller);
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
