// The thread calls over the port's threads, reached through the handle
// table (base/handle_table.h): a closed or foreign handle is refused with
// kInvalidHandleError. The error word receives the system's error number of
// a failed call; a forced end is deferred cancellation (see
// port/posix/thread.cc and docs/abi.md). Every call given a null error word
// returns LLC_E_INVALID; the calls on a handle given a null handle clear the
// word and return LLC_OK.
#ifndef LLC_BASE_THREAD_H_
#define LLC_BASE_THREAD_H_

#include <cstdint>

#include "llc/system.h"

namespace llc {

// Starts fn(arg) on a new thread with `stackBytes` of stack (0: the
// default), held suspended when `suspended`; *thread gets its handle.
uint32_t ThreadCreateHandle(LLC_THREAD_FUNC fn, void* arg, uint32_t stackBytes, bool suspended,
                            LLC_HANDLE* thread, uint32_t* error);

// One resume: the suspend count before it, or 0xFFFFFFFF for a dead handle.
uint32_t ThreadResumeHandle(LLC_HANDLE thread);

// Waits up to timeoutMs for the thread to end.
uint32_t ThreadWaitHandle(LLC_HANDLE thread, uint32_t timeoutMs, uint32_t* error);

// Ends the thread with exitCode at its next cancellation point.
uint32_t ThreadTerminateHandle(LLC_HANDLE thread, uint32_t exitCode, uint32_t* error);

// Closes a thread handle (the thread runs on).
uint32_t ThreadCloseHandle(LLC_HANDLE thread, uint32_t* error);

}  // namespace llc

#endif  // LLC_BASE_THREAD_H_
