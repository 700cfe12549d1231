// Finding thread status records for the error information calls (and for
// any internal caller that looks a record up by status id): a lookup that
// answers like LLCThrdStat_GetThrdStatus with the find-only flag 0x002 but
// never binds the record it finds to the calling thread's thread-local slot.
// The exported lookup binds a record found by search to the caller's slot;
// done for another thread's record on an internal lookup, that would make
// the caller later get, trace through and free the wrong record.
//
// Also here: whether a handle still names a record whose lock may be taken.
#ifndef LLC_STATUS_RECORD_SELECT_H_
#define LLC_STATUS_RECORD_SELECT_H_

#include <cstdint>

#include "base/lock.h"
#include "llc/thrdstat.h"
#include "status/control.h"

namespace llc {

// True when the handle's record belongs to the control now (a table record,
// or an allocated overflow record) and its context lock is initialised
// (context flags bit 1). A handle kept after its record was released, or one
// whose activation failed before its lock was made, is not usable: the error
// calls then neither lock nor write through it. Takes ctrlLock briefly.
bool ErrorHandleUsable(ThrdStatHandle handle);

// LLCThrdStat_GetThrdStatus(statusId, threadId, 0x002, ...) without binding:
// the same candidate, search and owner check, the same result codes (0 for
// an active record, the errorInfo code of an inactive one, 0x03040001 when
// none is found, 0x03020001 when none is found and the table is full,
// 0x02030008 from the owner check, the creation error), and *out receives the
// record or null. The Locked form expects ctrlLock held by the caller (lock
// order: a record lock may be held, then ctrlLock); the other takes it.
uint32_t ThrdStatFindUnboundLocked(uint32_t statusId, uint32_t threadId, ThrdStatus** out)
    LLC_REQUIRES(g_traceCtrl.ctrlLock);
uint32_t ThrdStatFindUnbound(uint32_t statusId, uint32_t threadId, ThrdStatus** out);

// Record selection of the read, clear and restore calls: the handle's own
// record when statusId is 0 or equals its statusId, else the unbound lookup.
// For a lookup, ctrlLock is held until this object goes, so that the record
// found cannot be released while a slot of it is read or written. Lock order:
// the caller holds the handle's record lock; this takes ctrlLock after it.
class SelectedRecord {
 public:
  SelectedRecord(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId);
  SelectedRecord(const SelectedRecord&) = delete;
  SelectedRecord& operator=(const SelectedRecord&) = delete;

  ThrdStatus* get() const { return record_; }

 private:
  LockGuard ctrlLock_;  // ctrlLock while a lookup's result is held
  ThrdStatus* record_ = nullptr;
};

}  // namespace llc

#endif  // LLC_STATUS_RECORD_SELECT_H_
