// The event calls over the port's events, reached through the handle table
// (base/handle_table.h), so that a dead handle is refused with
// kInvalidHandleError. A failing call returns the library's result code and
// leaves the system's error number in the caller's error word. Every call
// returns LLC_E_INVALID, touching nothing, when a pointer it needs is null.
#ifndef LLC_BASE_EVENT_H_
#define LLC_BASE_EVENT_H_

#include <cstdint>

#include "llc/system.h"

namespace llc {

// A new event (named ones shared by name within the process) in *event.
uint32_t EventCreateHandle(bool manualReset, bool initialState, const char* name, LLC_HANDLE* event,
                           uint32_t* error);

// Sets (signalled true) or resets the event behind `event`.
uint32_t EventSetState(LLC_HANDLE event, bool signalled, uint32_t* error);

// Closes an event or thread handle.
uint32_t EventOrThreadClose(LLC_HANDLE handle, uint32_t* error);

// Waits up to timeoutMs for an event or a thread: LLC_OK with the wait's
// result (0 signalled, 258 time-out) in *result and 0 in *error, else
// LLC_E_SYSTEM_CALL with LLC_WAIT_TIMEOUT in *result.
int32_t EventOrThreadWait(LLC_HANDLE handle, uint32_t timeoutMs, uint32_t* result, uint32_t* error);

}  // namespace llc

#endif  // LLC_BASE_EVENT_H_
