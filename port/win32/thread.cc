// Threads over the runtime's _beginthreadex (so that the C runtime's
// per-thread state is set up), with ResumeThread, TerminateThread and the
// waits shared with events. A Thread* is the thread's HANDLE.
#include <windows.h>
#include <process.h>

#include "port/port.h"

namespace llc::port {

namespace {
HANDLE AsHandle(Thread* t) { return reinterpret_cast<HANDLE>(t); }
}  // namespace

// The handle is inheritable, as the original's security attributes asked
// (length 12, no descriptor, inherit); the new thread's id is not needed.
Thread* ThreadCreate(ThreadFunc fn, void* arg, uint32_t stackBytes, bool suspended, int* error) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  unsigned id = 0;
  uintptr_t h = _beginthreadex(&security, stackBytes, fn, arg, suspended ? CREATE_SUSPENDED : 0, &id);
  if (h == 0) {
    if (error) *error = static_cast<int>(GetLastError());
    return nullptr;
  }
  if (error) *error = 0;
  return reinterpret_cast<Thread*>(h);
}

uint32_t ThreadResume(Thread* t) { return ResumeThread(AsHandle(t)); }

uint32_t WaitThread(Thread* t, uint32_t timeoutMs, int* error) {
  DWORD r = WaitForSingleObject(AsHandle(t), timeoutMs);
  if (error) *error = (r == WAIT_OBJECT_0 || r == WAIT_TIMEOUT) ? 0 : static_cast<int>(GetLastError());
  return r;
}

// TerminateThread ends the thread at once; the handle stays open.
int ThreadTerminate(Thread* t, uint32_t exitCode) {
  return TerminateThread(AsHandle(t), exitCode) ? 0 : static_cast<int>(GetLastError());
}

int HandleClose(void* handle) {
  return CloseHandle(static_cast<HANDLE>(handle)) ? 0 : static_cast<int>(GetLastError());
}

}  // namespace llc::port
