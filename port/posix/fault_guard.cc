// The fault guard: runs a function so that a processor fault inside it
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL raised on the calling thread) comes back
// as a fault code instead of ending the process.
//
// While at least one guard is active anywhere in the process our handler is
// installed for the four signals; the first guard to start saves the actions
// that were in force and the last one to end puts them back, so outside
// guards the host's own handlers are exactly as they were. A fault on a thread
// that is not inside a guard is passed on to the saved action. Each thread
// keeps its own jump target in thread-local storage, so guards on different
// threads are independent.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>

#include <atomic>

#include "port/port.h"

namespace llc::port {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kSignalCount = 4;

// Process-wide: how many guards are running and the actions they replaced.
constinit pthread_mutex_t gInstallLock = PTHREAD_MUTEX_INITIALIZER;
constinit int gActiveGuards = 0;
constinit struct sigaction gSaved[kSignalCount] = {};
// Set when a saved one-shot (SA_RESETHAND) action has run: from then on the
// signal's action is the default, as the system would have made it.
constinit std::atomic<int> gSavedReset[kSignalCount] = {};

// Per thread: the jump target of the innermost guard, or null. Initial-exec
// TLS, so that reading it in the handler never allocates (the handler also
// runs on threads that never started a guard).
constinit thread_local sigjmp_buf* tJump __attribute__((tls_model("initial-exec"))) = nullptr;

int SignalIndex(int sig) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == sig) return i;
  }
  return -1;
}

uint32_t FaultCode(int sig) {
  switch (sig) {
    case SIGBUS: return kFaultBus;
    case SIGFPE: return kFaultArithmetic;
    case SIGILL: return kFaultIllegal;
    default: return kFaultAccess;
  }
}

// Passes a fault outside any guard to the action the host had installed.
void Chain(int sig, siginfo_t* info, void* context) {
  int i = SignalIndex(sig);
  struct sigaction old = i >= 0 ? gSaved[i] : (struct sigaction){};
  if (i >= 0 && gSavedReset[i].load(std::memory_order_relaxed) != 0) old = (struct sigaction){};
  if (i >= 0 && (old.sa_flags & SA_RESETHAND)) gSavedReset[i].store(1, std::memory_order_relaxed);
  if (old.sa_flags & SA_SIGINFO) {
    if (old.sa_sigaction != nullptr) {
      old.sa_sigaction(sig, info, context);
      return;
    }
  } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
    old.sa_handler(sig);
    return;
  }
  const bool sent = info == nullptr || info->si_code <= 0;  // sent, not a fault
  // A sent signal that the host ignores is dropped, as the system drops it.
  if (sent && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
  // Default (or ignored) action: put it back and let the fault happen again
  // when the instruction is retried, so the process ends as it would have.
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  if (sent) raise(sig);
}

void Handler(int sig, siginfo_t* info, void* context) {
  sigjmp_buf* jump = tJump;
  if (jump != nullptr) {
    tJump = nullptr;
    siglongjmp(*jump, sig);
  }
  Chain(sig, info, context);
}

void Install() {
  pthread_mutex_lock(&gInstallLock);
  if (gActiveGuards++ == 0) {
    struct sigaction action = {};
    action.sa_sigaction = Handler;
    // On the thread's alternate stack where it has one: a stack overflow
    // outside a guard can then still reach the host's handler.
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
      sigaction(kSignals[i], &action, &gSaved[i]);
      gSavedReset[i].store(0, std::memory_order_relaxed);
    }
  }
  pthread_mutex_unlock(&gInstallLock);
}

void Uninstall() {
  pthread_mutex_lock(&gInstallLock);
  if (--gActiveGuards == 0) {
    for (int i = 0; i < kSignalCount; ++i) {
      // A handler that the host set while the guards ran is the host's
      // choice now: only our own handler is replaced by the saved action.
      struct sigaction current = {};
      sigaction(kSignals[i], nullptr, &current);
      if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == Handler) {
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        bool reset = gSavedReset[i].load(std::memory_order_relaxed) != 0;
        sigaction(kSignals[i], reset ? &dfl : &gSaved[i], nullptr);
      }
    }
  }
  pthread_mutex_unlock(&gInstallLock);
}

// The part that holds the jump buffer; kept out of line so that nothing of
// the caller's frame lives across the jump.
__attribute__((noinline)) uint32_t RunWithJump(int (*fn)(void*), void* arg, int* result) {
  sigjmp_buf jump;
  sigjmp_buf* volatile outer = tJump;
  int sig = sigsetjmp(jump, 1);
  if (sig != 0) {
    tJump = outer;
    return FaultCode(sig);
  }
  tJump = &jump;
  int value = fn(arg);
  tJump = outer;
  if (result != nullptr) *result = value;
  return 0;
}

}  // namespace

uint32_t RunGuarded(int (*fn)(void* arg), void* arg, int* result) {
  Install();
  uint32_t code = RunWithJump(fn, arg, result);
  Uninstall();
  return code;
}

}  // namespace llc::port
