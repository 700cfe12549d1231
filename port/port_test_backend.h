// Tests only: what the shared port suite (port/port_test.cc) asks of the
// system beside the port itself, implemented once per backend
// (posix/port_test_backend.cc, win32/port_test_backend.cc), and the error
// numbers in which the two backends differ on the same call.
#ifndef LLC_PORT_PORT_TEST_BACKEND_H_
#define LLC_PORT_PORT_TEST_BACKEND_H_

#include <cstdint>
#include <string>

#include "port/port.h"

namespace llc::port::testing {

// The system's own ids of the calling thread and of the process, asked
// without the port's caches: the kernel's thread id on Linux,
// GetCurrentThreadId on Windows.
uint32_t SystemThreadId();
uint32_t SystemProcessId();

// The exit code a thread's end left, where the system keeps one (Windows:
// the function's result, or ThreadTerminate's code). False on POSIX, where
// no call of the port reads it and the pthread emulation keeps none.
bool ThreadExitCode(Thread* t, uint32_t* code);

// Starts another process that runs TakeAndDropByteLock(path) and ends with
// its result: a fork on POSIX, this test program started again on Windows.
// 0 when it could not be started.
intptr_t StartLockTaker(const std::string& path);
// Waits up to `ms` for the process to end; true, with its exit code, when it
// did (the process is then reaped), false while it still runs.
bool ChildEnded(intptr_t child, uint32_t ms, int* exitCode);

// The body of that process (port/port_test.cc): opens `path`, takes and
// drops the byte lock, closes; 0 on success.
int TakeAndDropByteLock(const char* path);

// Error numbers of the same outcome on each backend.
struct BackendErrors {
  int noSuchFile;             // a missing file in an existing directory
  int noSuchDirectory;        // a missing directory along the path
  int waitTimedOut;           // *error of a wait that timed out
  bool unlockNotLockedFails;  // FileUnlockRange of a range this handle does not hold
  int syncMissingDirectory;   // DirectorySyncFor a path in a missing directory
};
extern const BackendErrors kBackendErrors;

}  // namespace llc::port::testing

#endif  // LLC_PORT_PORT_TEST_BACKEND_H_
