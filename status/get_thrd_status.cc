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

// What a lookup found under ctrlLock, for the owner check and the outputs
// after the lock.
struct Found {
  ThrdStatus* record = nullptr;
  uint32_t result = LLC_OK;
  uint32_t owner = 0;
  uint8_t recFlags = 0;
};

// Every lookup but that of the calling thread's own active record: the
// common and single records, a slot record to replace or report, the search,
// creation, activation and binding. Out of line, so that the common lookup
// stays short.
[[gnu::noinline]] Found LookUp(uint32_t statusId, uint32_t threadId, uint32_t flags, ThrdStatus* own,
                               LLCErrorDetail* detail) LLC_REQUIRES(g_traceCtrl.ctrlLock) {
  const bool create = (flags & LLC_THRDSTAT_CREATE) != 0;
  const bool findOnly = (flags & LLC_THRDSTAT_FIND_ONLY) != 0;
  const bool common = (flags & LLC_THRDSTAT_COMMON) != 0;
  Found f;
  ThrdStatus*& record = f.record;
  // The candidate.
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
  const bool chosen = record != nullptr;

  if (record == nullptr) {
    record = SearchRecords(statusId, threadId != 0 ? threadId : port::CurrentThreadId(), common);
    if (record == nullptr) {
      if (create) {
        f.result = NewRecord(&record, detail);
      } else if (g_ctrl.tableInUse >= g_ctrl.tableSize) {
        f.result = LLC_E_MEMORY;
        *detail = Detail(kRecordBytes, 0, 6, 0);
      }
    }
  }

  if (record != nullptr) {
    if (RecordActive(record)) {
      if (!chosen && !common) SetSlot(record);
    } else if (!create) {
      f.result = record->errorInfo.code;
      *detail = record->errorInfo.detail;
    } else {
      f.result = TraceContextActivate(record, detail);
      Bind(record, port::CurrentThreadId(), common);
    }
    if (common && !findOnly) ++record->useCount;
  }
  return f;
}

}  // namespace

uint32_t ThrdStatGet(uint32_t statusId, uint32_t threadId, uint32_t flags, ThrdStatus** outRecord,
                     ThrdStatHandle* outHandle, LLCErrorDetail* detail) {
  if (detail == nullptr) return LLC_E_INVALID;
  if (g_ctrl.createError != 0) [[unlikely]] {
    *detail = g_ctrl.createDetail;
    return g_ctrl.createError;
  }
  if ((g_ctrl.ctrlFlags & kCtrlComplete) == 0) [[unlikely]] {
    // No control (never created, or freed): as if nothing were found.
    *detail = Detail(1, 0, 0, 0);
    WriteOutputs(nullptr, outRecord, outHandle);
    return LLC_E_INVALID;
  }
  *detail = Detail(0, 0, 0, 0);
  const bool common = (flags & LLC_THRDSTAT_COMMON) != 0;

  // Only this thread writes its slot, so it is read before the lock; the
  // record it names is checked under the lock, so that a record released by
  // another thread is never read after its release.
  ThrdStatus* const own = g_ctrl.perThread != 0 && !common ? SlotRecord() : nullptr;
  Found f;
  uint32_t checkThread = 0;
  {
    LockGuard lock(&g_traceCtrl.ctrlLock);
    // The common lookup: the thread's own record, live, active and the one
    // asked for, is the answer as it stands (nothing to search, bind or
    // count).
    if (own != nullptr && IsLiveRecord(own) && SlotRecordFits(own, statusId, threadId) && RecordActive(own))
        [[likely]] {
      f.record = own;
    } else {
      f = LookUp(statusId, threadId, flags, own, detail);
    }
    if (f.record != nullptr) {
      f.owner = f.record->threadId;
      f.recFlags = f.record->recFlags;
    }
    checkThread = CheckThreadSetting();
  }

  ThrdStatus* const record = f.record;
  if (record != nullptr && threadId == 0 && record != CommonRecord() && checkThread != 0 &&
      (f.recFlags & LLC_THRDSTAT_REC_CALLBACK_RUN) == 0 &&
      (flags & (LLC_THRDSTAT_COMMON | LLC_THRDSTAT_NO_OWNER_CHECK)) == 0) {
    const uint32_t caller = port::CurrentThreadId();
    if (f.owner != caller) {
      *detail = Detail(1, 0, caller, f.owner);
      return LLC_W_OTHER_THREAD;
    }
  }
  if (record == nullptr && f.result == LLC_OK && (flags & LLC_THRDSTAT_FIND_ONLY) != 0) {
    f.result = LLC_E_INVALID;
    detail->detail[0] = 1;
  }
  WriteOutputs(record, outRecord, outHandle);
  return f.result;
}

}  // namespace llc
