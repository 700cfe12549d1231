// The POSIX side of port/port_test_backend.h.
#include "port/port_test_backend.h"

#include <errno.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace llc::port::testing {

// Unlocking a range not held succeeds on Linux (F_UNLCK of nothing is no
// error), and the directory sync asks the directory, which must exist.
const BackendErrors kBackendErrors = {
    .noSuchFile = ENOENT,
    .noSuchDirectory = ENOENT,
    .waitTimedOut = ETIMEDOUT,
    .unlockNotLockedFails = false,
    .syncMissingDirectory = ENOENT,
};

uint32_t SystemThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
uint32_t SystemProcessId() { return static_cast<uint32_t>(getpid()); }

bool ThreadExitCode(Thread*, uint32_t*) { return false; }

intptr_t StartLockTaker(const std::string& path) {
  pid_t child = fork();
  if (child == 0) _exit(TakeAndDropByteLock(path.c_str()));
  return child > 0 ? child : 0;
}

bool ChildEnded(intptr_t child, uint32_t ms, int* exitCode) {
  const pid_t pid = static_cast<pid_t>(child);
  for (uint32_t waited = 0;; waited += 10) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return true;
    }
    if (r < 0 && errno != EINTR) {
      *exitCode = -1;
      return true;
    }
    if (waited >= ms) return false;
    struct timespec tenMs = {0, 10 * 1000 * 1000};
    nanosleep(&tenMs, nullptr);
  }
}

}  // namespace llc::port::testing
