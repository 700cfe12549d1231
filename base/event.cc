// The event calls (base/event.h).
#include "base/event.h"

#include "base/handle_table.h"
#include "port/port.h"

namespace llc {
namespace {

uint32_t Report(int rc, uint32_t* error, uint32_t failure) {
  *error = static_cast<uint32_t>(rc);
  return rc == 0 ? LLC_OK : failure;
}

// Runs op(event) on the event behind `handle`, or reports a dead handle.
template <class Op>
uint32_t OnEvent(LLC_HANDLE handle, uint32_t* error, Op op) {
  if (handle == nullptr || error == nullptr) return LLC_E_INVALID;
  HandleUse use(handle, kEventHandles);
  int rc = use ? op(static_cast<port::Event*>(use.object())) : static_cast<int>(kInvalidHandleError);
  return Report(rc, error, LLC_E_SYSTEM_CALL);
}

}  // namespace

uint32_t EventCreateHandle(bool manualReset, bool initialState, const char* name, LLC_HANDLE* event,
                           uint32_t* error) {
  if (event == nullptr || error == nullptr) return LLC_E_INVALID;
  *event = nullptr;
  HandleReservation slot(HandleKind::kEvent);
  if (!slot) return Report(port::kOutOfMemory, error, LLC_E_CREATE_OBJECT);
  int rc = 0;
  port::Event* e = port::EventCreate(manualReset, initialState, name, &rc);
  if (e == nullptr) return Report(rc != 0 ? rc : port::kOutOfMemory, error, LLC_E_CREATE_OBJECT);
  *event = slot.Publish(e);
  return Report(0, error, LLC_E_CREATE_OBJECT);
}

uint32_t EventSetState(LLC_HANDLE event, bool signalled, uint32_t* error) {
  return OnEvent(event, error,
                 [signalled](port::Event* e) { return signalled ? port::EventSet(e) : port::EventReset(e); });
}

uint32_t EventOrThreadClose(LLC_HANDLE handle, uint32_t* error) {
  if (handle == nullptr || error == nullptr) return LLC_E_INVALID;
  return Report(HandleClose(handle, kAnyHandle), error, LLC_E_SYSTEM_CALL);
}

int32_t EventOrThreadWait(LLC_HANDLE handle, uint32_t timeoutMs, uint32_t* result, uint32_t* error) {
  if (handle == nullptr || result == nullptr || error == nullptr) return static_cast<int32_t>(LLC_E_INVALID);
  int rc = static_cast<int>(kInvalidHandleError);
  uint32_t wait = port::kWaitFailed;
  // A wait takes either kind of handle, an event or a thread; the use is
  // held for the whole wait.
  if (HandleUse use(handle, kAnyHandle); use) {
    wait = use.kind() == HandleKind::kThread
               ? port::WaitThread(static_cast<port::Thread*>(use.object()), timeoutMs, &rc)
               : port::WaitEvent(static_cast<port::Event*>(use.object()), timeoutMs, &rc);
  }
  if (wait == port::kWaitSignalled || wait == port::kWaitTimeout) {
    *result = wait;
    *error = 0;  // a time-out is an answer here, not a failure
    return static_cast<int32_t>(LLC_OK);
  }
  *result = LLC_WAIT_TIMEOUT;
  *error = static_cast<uint32_t>(rc);
  return static_cast<int32_t>(LLC_E_SYSTEM_CALL);
}

}  // namespace llc
