// Creation and release of the thread status control. Neither takes a lock:
// the client calls them while no other thread uses the library.
#include <cstring>

#include "base/heap.h"
#include "status/records.h"
#include "base/test_hooks.h"

namespace llc {
namespace {

// Records a failed creation step; the control stays created (bit 28) and
// answers with this code until FreeCtrl.
uint32_t CreationFailed(uint32_t code, uint32_t d0, uint32_t d1, uint32_t step) {
  g_ctrl.createError = code;
  g_ctrl.createDetail = LLCErrorDetail{{d0, d1, step, 0}};
  return code;
}

}  // namespace

// Creating and freeing the control take no lock: by contract no other thread
// uses the library meanwhile.
uint32_t ThrdStatCreateCtrl(uint32_t tableRecords) LLC_NO_THREAD_SAFETY_ANALYSIS {
  if (IniInfoSet() == 0) return LLC_E_INVALID;
  if (g_ctrl.ctrlFlags & kCtrlCreated) return LLC_E_INVALID;
  g_ctrl.ctrlFlags |= kCtrlCreated;

  uint32_t exceptionCode = 0;
  if (uint32_t rc = InitLock(&g_traceCtrl.fileLock, &exceptionCode); rc != 0)
    return CreationFailed(rc, 0, exceptionCode, 1);
  g_traceCtrl.lockFlags |= kFileLockReady;
  if (uint32_t rc = InitLock(&g_traceCtrl.ctrlLock, &exceptionCode); rc != 0)
    return CreationFailed(rc, 0, exceptionCode, 2);
  g_traceCtrl.lockFlags |= kCtrlLockReady;

  g_traceCtrl.bigScratch = static_cast<uint8_t*>(LLCMAlloc(kBigScratchBytes));
  if (g_traceCtrl.bigScratch == nullptr) return CreationFailed(LLC_E_MEMORY, kBigScratchBytes, 0, 3);
  std::memset(g_traceCtrl.bigScratch, 0, kBigScratchBytes);

  if (tableRecords == 0 || tableRecords > kMaxTableRecords) tableRecords = 1;
  uint32_t tableBytes = (tableRecords + 1) * kRecordBytes;
  g_ctrl.table = static_cast<ThrdStatus*>(LLCMAlloc(tableBytes));
  if (g_ctrl.table == nullptr) return CreationFailed(LLC_E_MEMORY, tableBytes, 0, 4);
  std::memset(static_cast<void*>(g_ctrl.table), 0, tableBytes);
  g_ctrl.tableSize = static_cast<uint16_t>(tableRecords);
  g_ctrl.commonCount = 1;
  g_ctrl.perThread = PerThreadSetting();

  if (int error = AllocTlsSlot(&g_ctrl.tlsIndex); error != 0)
    return CreationFailed(LLC_E_CREATE_OBJECT, 0, static_cast<uint32_t>(error), 5);
  g_ctrl.ctrlFlags |= kCtrlComplete;
  return LLC_OK;
}

void ThrdStatFreeCtrl() LLC_NO_THREAD_SAFETY_ANALYSIS {
  // From inside an end callback the control is still in use by the release
  // (or callback run) that called it: freed when that has finished.
  if (PutOffFreeCtrl()) return;
  if (g_ctrl.ctrlFlags & kCtrlComplete) {
    if (ThrdStatus* own = SlotRecord()) ThrdStatRelease(own, LLC_THRDSTAT_FORCE);
    port::TlsFree(g_ctrl.tlsIndex);
    g_ctrl.ctrlFlags &= ~kCtrlComplete;  // the slot is gone: later releases leave it alone
  }

  if (g_ctrl.overflow != nullptr) {
    if (g_ctrl.overflowInUse != 0) {
      for (int i = 0; i < g_ctrl.overflowSlots; ++i) {
        if (g_ctrl.overflow[i] == nullptr) continue;
        ThrdStatRelease(g_ctrl.overflow[i], LLC_THRDSTAT_FORCE);
        // A record that was never bound is not released above; free it here.
        HeapRelease(g_ctrl.overflow[i]);
        g_ctrl.overflow[i] = nullptr;
      }
    }
    HeapRelease(g_ctrl.overflow);
    g_ctrl.overflow = nullptr;
  }

  if (g_ctrl.table != nullptr) {
    ThrdStatRelease(CommonRecord(), LLC_THRDSTAT_FORCE);
    if (g_ctrl.perThread == 0) ThrdStatRelease(&g_ctrl.table[0], LLC_THRDSTAT_FORCE);
    if (g_ctrl.tableInUse != 0)
      for (int i = 0; i < g_ctrl.tableSize; ++i) ThrdStatRelease(&g_ctrl.table[i], LLC_THRDSTAT_FORCE);
    HeapRelease(g_ctrl.table);
    g_ctrl.table = nullptr;
  }

  HeapRelease(g_traceCtrl.bigScratch);
  g_traceCtrl.bigScratch = nullptr;

  if (g_traceCtrl.lockFlags & kCtrlLockReady) port::MutexDestroy(&g_traceCtrl.ctrlLock);
  if (g_traceCtrl.lockFlags & kFileLockReady) port::MutexDestroy(&g_traceCtrl.fileLock);

  // Everything goes, the trace settings, the callback and the default error
  // text included; g_perfFreq lies outside and stays.
  std::memset(static_cast<void*>(&g_ctrl), 0, sizeof g_ctrl);
  FreeCtrlDone();  // callbacks of the releases above may have asked for it
}

}  // namespace llc
