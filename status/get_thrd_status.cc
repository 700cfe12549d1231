// LLCThrdStat_GetThrdStatus: choosing, searching, creating, activating and
// binding a thread's status record, then the owner check.
#include <cstring>

#include "base/heap.h"
#include "base/lock.h"
#include "status/records.h"

namespace llc {
namespace {

constexpr LLCErrorDetail Detail(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3) {
  return LLCErrorDetail{{d0, d1, d2, d3}};
}

// A record to bind: the first free table record while the table has room,
// else a new overflow record (at most 10 of them).
uint32_t NewRecord(ThrdStatus** out, LLCErrorDetail* detail) LLC_REQUIRES(g_traceCtrl.ctrlLock) {
  if (g_ctrl.tableInUse < g_ctrl.tableSize)
    for (int i = 0; i < g_ctrl.tableSize; ++i)
      if (g_ctrl.table[i].threadId == 0) {
        *out = &g_ctrl.table[i];
        return LLC_OK;
      }

  uint32_t index = g_ctrl.overflowSlots;
  for (uint32_t i = 0; i < g_ctrl.overflowSlots; ++i)
    if (g_ctrl.overflow[i] == nullptr) {
      index = i;
      break;
    }
  if (index + 1 > kMaxOverflowRecords) {
    *detail = Detail((index + 1) * 4, 0, 10, 0);
    return LLC_E_MEMORY;
  }
  if (index == g_ctrl.overflowSlots) {
    uint32_t bytes = static_cast<uint32_t>((index + 1) * sizeof(ThrdStatus*));
    auto* grown = static_cast<ThrdStatus**>(LLCMAlloc(bytes));
    if (grown == nullptr) {
      *detail = Detail(bytes, 0, 9, 0);
      return LLC_E_MEMORY;
    }
    if (index != 0) std::memcpy(grown, g_ctrl.overflow, index * sizeof(ThrdStatus*));
    HeapRelease(g_ctrl.overflow);
    grown[index] = nullptr;
    g_ctrl.overflow = grown;
    ++g_ctrl.overflowSlots;
  }
  auto* record = static_cast<ThrdStatus*>(LLCMAlloc(kRecordBytes));
  if (record == nullptr) {
    *detail = Detail(kRecordBytes, 0, 6, 0);
    return LLC_E_MEMORY;
  }
  std::memset(static_cast<void*>(record), 0, kRecordBytes);
  g_ctrl.overflow[index] = record;
  ++g_ctrl.overflowInUse;
  *out = record;
  return LLC_OK;
}

// Binds a free record to the calling thread, after its activation whether
// that succeeded or not, and puts it in the thread's slot.
void Bind(ThrdStatus* r, uint32_t caller, bool common) LLC_REQUIRES(g_traceCtrl.ctrlLock) {
  if (r->threadId == 0) {
    ++r->useCount;
    r->threadId = caller;
    int index = TableIndex(r);
    if (index >= 0 && index < g_ctrl.tableSize) ++g_ctrl.tableInUse;
  }
  if (!common) SetSlot(r);
}

void WriteOutputs(ThrdStatus* r, ThrdStatus** outRecord, ThrdStatHandle* outHandle) {
  if (outRecord != nullptr) *outRecord = r;
  if (outHandle != nullptr) *outHandle = r != nullptr ? HandleOfRecord(r) : nullptr;
}

}  // namespace

uint32_t ThrdStatGet(uint32_t statusId, uint32_t threadId, uint32_t flags, ThrdStatus** outRecord,
                     ThrdStatHandle* outHandle, LLCErrorDetail* detail) {
  if (detail == nullptr) return LLC_E_INVALID;
  if (g_ctrl.createError != 0) {
    *detail = g_ctrl.createDetail;
    return g_ctrl.createError;
  }
  if ((g_ctrl.ctrlFlags & kCtrlComplete) == 0) {
    // No control (never created, or freed): as if nothing were found.
    *detail = Detail(1, 0, 0, 0);
    WriteOutputs(nullptr, outRecord, outHandle);
    return LLC_E_INVALID;
  }
  *detail = Detail(0, 0, 0, 0);
  const bool create = (flags & LLC_THRDSTAT_CREATE) != 0;
  const bool findOnly = (flags & LLC_THRDSTAT_FIND_ONLY) != 0;
  const bool common = (flags & LLC_THRDSTAT_COMMON) != 0;

  uint32_t result = LLC_OK;
  ThrdStatus* record = nullptr;
  uint32_t owner = 0;
  uint8_t recFlags = 0;
  uint32_t checkThread = 0;
  // Only this thread writes its slot, so it is read before the lock; the
  // record it names is checked under the lock, so that a record released by
  // another thread is never read after its release.
  ThrdStatus* const own = g_ctrl.perThread != 0 && !common ? SlotRecord() : nullptr;
  // The caller's id is asked for only by the search, the binding and the
  // owner check, not by the common lookup of the thread's own record.
  uint32_t caller = 0;  // never 0 once asked
  auto callerId = [&caller] { return caller != 0 ? caller : (caller = port::CurrentThreadId()); };
  {
    LockGuard lock(&g_traceCtrl.ctrlLock);
    // The candidate.
    bool chosen = false;
    if (g_ctrl.perThread == 0) {
      record = &g_ctrl.table[0];
    } else if (common) {
      record = statusId == 0 ? CommonRecord() : nullptr;
    } else if (own != nullptr && IsLiveRecord(own) && SlotRecordFits(own, statusId, threadId)) {
      if (!RecordActive(own) && create) {
        ThrdStatRelease(own, LLC_THRDSTAT_FORCE);  // inactive: no callback, no flush
      } else {
        record = own;
      }
    }
    chosen = record != nullptr;

    if (record == nullptr) {
      record = SearchRecords(statusId, threadId != 0 ? threadId : callerId(), common);
      if (record == nullptr) {
        if (create) {
          result = NewRecord(&record, detail);
        } else if (g_ctrl.tableInUse >= g_ctrl.tableSize) {
          result = LLC_E_MEMORY;
          *detail = Detail(kRecordBytes, 0, 6, 0);
        }
      }
    }

    if (record != nullptr) {
      if (RecordActive(record)) {
        if (!chosen && !common) SetSlot(record);
      } else if (!create) {
        result = record->errorInfo.code;
        *detail = record->errorInfo.detail;
      } else {
        result = TraceContextActivate(record, detail);
        Bind(record, callerId(), common);
      }
      if (common && !findOnly) ++record->useCount;
      owner = record->threadId;
      recFlags = record->recFlags;
    }
    checkThread = CheckThreadSetting();
  }

  if (record != nullptr && threadId == 0 && record != CommonRecord() && checkThread != 0 &&
      (recFlags & LLC_THRDSTAT_REC_CALLBACK_RUN) == 0 &&
      (flags & (LLC_THRDSTAT_COMMON | LLC_THRDSTAT_NO_OWNER_CHECK)) == 0 &&
      owner != callerId()) {
    *detail = Detail(1, 0, caller, owner);
    return LLC_W_OTHER_THREAD;
  }
  if (record == nullptr && result == LLC_OK && findOnly) {
    result = LLC_E_INVALID;
    detail->detail[0] = 1;
  }
  WriteOutputs(record, outRecord, outHandle);
  return result;
}

}  // namespace llc
