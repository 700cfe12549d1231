// The error information calls: the normal and the cancel error slot of a
// thread status record, the error trace record, the context's error text
// (traced once per error episode) and the write of the thread's trace
// history that an error asks for.
//
// Every slot access happens under the handle's record lock. Trace records
// and the history write happen after that lock is released; the record
// builder and the history write take it again themselves.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "base/lock.h"
#include "llc/error.h"
#include "llc/trace.h"
#include "port/port.h"
#include "error/error_info.h"
#include "error/error_record.h"
#include "status/control.h"
#include "status/record_select.h"
#include "trace/record_builder.h"
#include "trace/trace_calls.h"

namespace llc {
namespace {

// Codes that, stored with LLC_ERROR_STORE, do not write the trace history
// unless the traceBuffer mask asks for it (0x20): an expected warning, and
// a code that the client marks as routine with 0x0003001D in its word at
// record offset 16.
constexpr uint32_t kQuietWarning = 0x02040001u;
constexpr uint32_t kQuietByClient = 0x01000000u;
constexpr uint32_t kQuietClientMark = 0x0003001Du;
constexpr std::size_t kClientWordOffset = 16;

// What the error text episode and the history decision read under the lock.
struct ContextSnapshot {
  char text[LLC_TRACE_ERROR_TEXT_BYTES];
  uint32_t textLength = 0;
  bool emitText = false;
  bool active = false;
  uint32_t traceMask = 0;
  uint32_t clientWord = 0;
};

LLCErrorInfo* Slot(ThrdStatus* r, bool cancel) { return cancel ? &r->errorInfoCancel : &r->errorInfo; }

// The error text episode: the first error after activation or after
// LLCTrace_ResetErrorString traces the context's text; later ones do not.
ContextSnapshot TakeErrorTextTurn(ThrdStatHandle handle) {
  ContextSnapshot s;
  ThrdStatus* record = RecordOfHandle(handle);
  LockGuard lock(&handle->lock);
  if (handle->errorText != nullptr) {
    s.textLength = std::min<uint32_t>(handle->errorTextLen, LLC_TRACE_ERROR_TEXT_BYTES);
    std::memcpy(s.text, handle->errorText, s.textLength);
    s.emitText = handle->errorTextShown == 0;
    handle->errorTextShown = 1;
  }
  s.active = ContextActive(handle);
  s.traceMask = handle->traceBuffer.mask;
  // A client's word in the record's memory, stored in the machine's order.
  std::memcpy(&s.clientWord, reinterpret_cast<const uint8_t*>(record) + kClientWordOffset, sizeof s.clientWord);
  return s;
}

bool WritesHistory(uint32_t code, const ContextSnapshot& s) {
  if ((s.traceMask & LLC_TRACE_MASK_HISTORY_ON_ERROR) != 0) return true;
  if (code == kQuietWarning) return false;
  return !(code == kQuietByClient && s.clientWord == kQuietClientMark);
}

}  // namespace

void ErrorSet(ThrdStatHandle handle, uint32_t flags, uint32_t code, uint32_t recordId, uint32_t arg1,
              uint16_t arg2, uint16_t arg3, const uint32_t detail[4], const uint32_t ext[6]) {
  // A handle whose record is gone or has no lock counts as no handle.
  if (handle != nullptr && !ErrorHandleUsable(handle)) handle = nullptr;
  const bool cancel = (flags & LLC_ERROR_CANCEL) != 0;
  ErrorFields f{code, recordId, arg1, arg2, arg3, detail, ext, port::CurrentThreadId(), 0, cancel};
  LLCErrorInfo info;
  if (handle == nullptr) {
    ErrorInfoBuild(&info, f);
  } else {
    ThrdStatus* record = RecordOfHandle(handle);
    LockGuard lock(&handle->lock);
    f.threadId = record->threadId;
    f.statusId = record->statusId;
    ErrorInfoBuild(&info, f);
    LLCErrorInfo* slot = Slot(record, cancel);
    // The first error of an episode survives later ones unless overwritten.
    if ((flags & LLC_ERROR_STORE) != 0 && (slot->code == 0 || (flags & LLC_ERROR_OVERWRITE) != 0)) {
      *slot = info;
    }
  }

  if ((flags & LLC_ERROR_TRACE) != 0) {
    uint8_t image[sizeof info];
    ErrorInfoImage(info, image);
    trace::TraceRecordBuild(handle, recordId, kErrorRecordKind, kErrorCategory, 0, image, sizeof image);
  }
  if (handle == nullptr) return;

  const ContextSnapshot s = TakeErrorTextTurn(handle);
  if (s.emitText) {
    trace::TraceRecordBuild(handle, kErrorTextRecordId, kTextRecordKind, kErrorCategory, 0, s.text,
                            s.textLength);
  }
  // The context is asked again: the snapshot was taken under the record
  // lock, released since, and the history write needs an active context.
  if ((flags & LLC_ERROR_STORE) != 0 && s.active && WritesHistory(code, s) && ContextActive(handle)) {
    trace::TraceOutput(handle, 1, 1);
  }
}

void ErrorGet(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, uint32_t clear, uint32_t* count,
              LLCErrorInfo* out, bool cancel) {
  if (handle == nullptr || count == nullptr || out == nullptr) return;
  std::memset(out, 0, sizeof *out);
  *count = 0;
  if (!ErrorHandleUsable(handle)) return;  // as on an empty slot
  LockGuard lock(&handle->lock);
  SelectedRecord selected(handle, statusId, threadId);
  if (ThrdStatus* r = selected.get()) {
    LLCErrorInfo* slot = Slot(r, cancel);
    *out = *slot;
    *count = slot->code != 0 ? 1 : 0;
    if (clear != 0) std::memset(slot, 0, sizeof *slot);
  }
}

void ErrorClear(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, bool cancel) {
  if (handle == nullptr || !ErrorHandleUsable(handle)) return;
  LockGuard lock(&handle->lock);
  SelectedRecord selected(handle, statusId, threadId);
  if (ThrdStatus* r = selected.get()) std::memset(Slot(r, cancel), 0, sizeof(LLCErrorInfo));
}

void ErrorRestore(ThrdStatHandle handle, uint32_t statusId, uint32_t threadId, uint32_t flags, uint32_t count,
                  const LLCErrorInfo* records) {
  if (handle == nullptr || count == 0 || records == nullptr || !ErrorHandleUsable(handle)) return;
  const bool cancel = (flags & LLC_ERROR_RESTORE_CANCEL) != 0;
  LockGuard lock(&handle->lock);
  SelectedRecord selected(handle, statusId, threadId);
  const bool occupied = selected.get() != nullptr && Slot(selected.get(), cancel)->code != 0;
  if ((flags & LLC_ERROR_RESTORE_IF_EMPTY) != 0 && occupied) return;
  // The occupancy is that of the selected record; the record written is
  // always the handle's own, and only the first of `records`.
  std::memcpy(Slot(RecordOfHandle(handle), cancel), &records[0], sizeof(LLCErrorInfo));
}

}  // namespace llc
