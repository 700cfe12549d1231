// The Windows side of port/port_test_backend.h. The process that takes the
// byte lock is this test program again, running only PortFileChild below
// with the lock file's path in LLC_PORT_LOCK_CHILD.
#include "port/port_test_backend.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

namespace llc::port::testing {

// UnlockFileEx of a range not locked fails (ERROR_NOT_LOCKED on Windows,
// ERROR_LOCK_VIOLATION under Wine); the directory
// sync has nothing to do on Windows and asks nothing of the path.
const BackendErrors kBackendErrors = {
    .noSuchFile = ERROR_FILE_NOT_FOUND,
    .noSuchDirectory = ERROR_PATH_NOT_FOUND,
    .waitTimedOut = ERROR_TIMEOUT,
    .unlockNotLockedFails = true,
    .syncMissingDirectory = 0,
};

uint32_t SystemThreadId() { return GetCurrentThreadId(); }
uint32_t SystemProcessId() { return GetCurrentProcessId(); }

bool ThreadExitCode(Thread* t, uint32_t* code) {
  DWORD c = 0;
  if (!GetExitCodeThread(reinterpret_cast<HANDLE>(t), &c)) return false;
  *code = c;
  return true;
}

intptr_t StartLockTaker(const std::string& path) {
  char self[MAX_PATH];
  if (GetModuleFileNameA(nullptr, self, sizeof self) == 0) return 0;
  std::string command = std::string("\"") + self + "\" --gtest_filter=PortFileChild.TakesTheLock";
  if (!SetEnvironmentVariableA("LLC_PORT_LOCK_CHILD", path.c_str())) return 0;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA("LLC_PORT_LOCK_CHILD", nullptr);
  if (!started) return 0;
  CloseHandle(pi.hThread);
  return reinterpret_cast<intptr_t>(pi.hProcess);
}

bool ChildEnded(intptr_t child, uint32_t ms, int* exitCode) {
  HANDLE process = reinterpret_cast<HANDLE>(child);
  if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return false;
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  *exitCode = static_cast<int>(code);
  return true;
}

namespace {

// A gtest run of this test alone is the child: a failed step fails it, and
// the program's exit code says so.
TEST(PortFileChild, TakesTheLock) {
  const char* path = getenv("LLC_PORT_LOCK_CHILD");
  if (path == nullptr) GTEST_SKIP() << "runs only as the child of PortFile.ByteLockExcludesAnotherProcess";
  ASSERT_EQ(TakeAndDropByteLock(path), 0);
}

}  // namespace

}  // namespace llc::port::testing
