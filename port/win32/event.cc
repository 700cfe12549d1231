// Events over CreateEventA: manual or auto reset, optionally named (a name
// that exists already gives the existing event). An Event* is its HANDLE.
#include <windows.h>

#include "port/port.h"

namespace llc::port {

namespace {
HANDLE AsHandle(Event* e) { return reinterpret_cast<HANDLE>(e); }
int LastError() { return static_cast<int>(GetLastError()); }
}  // namespace

Event* EventCreate(bool manualReset, bool initialState, const char* name, int* error) {
  HANDLE h = CreateEventA(nullptr, manualReset, initialState, name);
  if (h == nullptr) {
    if (error) *error = LastError();
    return nullptr;
  }
  if (error) *error = 0;  // ERROR_ALREADY_EXISTS for a named event is no failure
  return reinterpret_cast<Event*>(h);
}

int EventSet(Event* e) { return SetEvent(AsHandle(e)) ? 0 : LastError(); }

int EventReset(Event* e) { return ResetEvent(AsHandle(e)) ? 0 : LastError(); }

// 0 signalled, 258 (WAIT_TIMEOUT) timed out, with ERROR_TIMEOUT as the
// error; an abandoned or failed wait gives the system's wait result and
// error. Any waitable handle will do (thread handles too).
uint32_t WaitEvent(Event* e, uint32_t timeoutMs, int* error) {
  DWORD r = WaitForSingleObject(AsHandle(e), timeoutMs);
  if (error) *error = r == WAIT_OBJECT_0 ? 0 : r == WAIT_TIMEOUT ? ERROR_TIMEOUT : LastError();
  return r;
}

}  // namespace llc::port
