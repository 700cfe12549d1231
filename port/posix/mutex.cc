// Re-entrant mutex over the caller's LLC_CRITICAL_SECTION storage.
//
// The lock is a futex word that holds the kernel id of the thread that holds
// it (with a mark while a thread may sleep on it) and the holder's further
// entries: an uncontended enter is one compare-and-swap and a leave one
// exchange, with no other store and no call into the thread library (a
// recursive pthread mutex costs twice the instructions for the same two
// atomic operations, and every trace record takes one). That enter and leave
// are inline in port.h (the lock's layout is declared there); this file
// holds the rest: nested enters and leaves, waiting, the wake-up,
// cancellation holds and the ThreadSanitizer annotations. A thread that
// finds the lock held sleeps in the kernel until the holder leaves. As with
// a recursive pthread mutex: the holder may enter again, each enter needs its
// leave, leaving a lock the thread does not hold fails with EPERM, deleting
// a held lock with EBUSY, and a thread waiting to enter is not at a
// cancellation point.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

#include "port/port.h"
#include "port/posix/cancel_hold.h"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace llc::port {

using posix::CancelHold;
using posix::RecursiveLock;

namespace {

RecursiveLock* AsLock(void* storage) { return static_cast<RecursiveLock*>(storage); }

// Lets ThreadSanitizer see the lock as a mutex (lock order, reports).
#if defined(__SANITIZE_THREAD__)
constexpr unsigned kTsanFlags = __tsan_mutex_write_reentrant;
void TsanCreate(void* m) { __tsan_mutex_create(m, kTsanFlags); }
void TsanDestroy(void* m) { __tsan_mutex_destroy(m, 0); }
void TsanPreLock(void* m) { __tsan_mutex_pre_lock(m, kTsanFlags); }
void TsanPostLock(void* m) { __tsan_mutex_post_lock(m, kTsanFlags, 0); }
void TsanPreUnlock(void* m) { __tsan_mutex_pre_unlock(m, 0); }
void TsanPostUnlock(void* m) { __tsan_mutex_post_unlock(m, 0); }
#else
void TsanCreate(void*) {}
void TsanDestroy(void*) {}
void TsanPreLock(void*) {}
void TsanPostLock(void*) {}
void TsanPreUnlock(void*) {}
void TsanPostUnlock(void*) {}
#endif

uint32_t* FutexWord(std::atomic<uint32_t>* state) { return reinterpret_cast<uint32_t*>(state); }

// Waits (not a cancellation point) until the lock is taken: marks it as
// having a sleeper and sleeps while it stays as seen. A thread that takes it
// after a wait keeps the mark, since others may still be asleep; its leave
// then wakes one, perhaps for nothing.
[[gnu::noinline]] void LockContended(RecursiveLock* m, uint32_t self, uint32_t seen) {
  for (;;) {
    if (seen == 0) {
      if (m->state.compare_exchange_weak(seen, self | posix::kLockWaiters, std::memory_order_acquire,
                                         std::memory_order_relaxed))
        return;
      continue;
    }
    if ((seen & posix::kLockWaiters) == 0) {
      if (!m->state.compare_exchange_weak(seen, seen | posix::kLockWaiters, std::memory_order_relaxed,
                                          std::memory_order_relaxed))
        continue;
      seen |= posix::kLockWaiters;
    }
    syscall(SYS_futex, FutexWord(&m->state), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
    seen = m->state.load(std::memory_order_relaxed);
  }
}

int Lock(RecursiveLock* m) {
  const uint32_t self = CurrentThreadId();
  if (posix::MutexHeldBy(m) == self) {
    // Only this thread stores its own id there, so it holds the lock.
    if (m->depth == UINT32_MAX - 1) return EAGAIN;  // entered 2^32 - 1 times
    TsanPreLock(m);
    ++m->depth;
    TsanPostLock(m);
    return 0;
  }
  TsanPreLock(m);
  uint32_t seen;
  if (!posix::MutexTakeFree(m, self, &seen)) LockContended(m, self, seen);
  TsanPostLock(m);
  return 0;
}

int Unlock(RecursiveLock* m) {
  if (posix::MutexHeldBy(m) != CurrentThreadId()) return EPERM;
  TsanPreUnlock(m);
  if (m->depth > 0) {
    --m->depth;
  } else if (posix::MutexLeaveLast(m)) {
    posix::MutexWake(m);
  }
  TsanPostUnlock(m);
  return 0;
}

// The lock and unlock of a thread that the library may cancel: out of line,
// so that the other threads' lock and unlock stay short.
[[gnu::noinline]] int LockHoldingCancel(RecursiveLock* m, CancelHold& h) {
  int rc = Lock(m);
  if (rc == 0 && h.mutexesHeld++ == 0) pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &h.stateBefore);
  return rc;
}
[[gnu::noinline]] int UnlockHoldingCancel(RecursiveLock* m, CancelHold& h) {
  int rc = Unlock(m);
  if (rc == 0 && h.mutexesHeld > 0 && --h.mutexesHeld == 0) pthread_setcancelstate(h.stateBefore, nullptr);
  return rc;
}

}  // namespace

namespace posix {

// The cancellation hold of cancel_hold.h, in the static TLS area, so that an
// uncontended lock pays a single cheap load for it.
constinit thread_local CancelHold t_cancelHold LLC_STATIC_TLS = {false, 0, PTHREAD_CANCEL_ENABLE};

void CancelHoldThisThread() { t_cancelHold.cancellable = true; }

void MutexWake(RecursiveLock* m) {
  syscall(SYS_futex, FutexWord(&m->state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

int MutexLockSlow(void* storage) {
  CancelHold& h = t_cancelHold;
  return h.cancellable ? LockHoldingCancel(AsLock(storage), h) : Lock(AsLock(storage));
}
int MutexUnlockSlow(void* storage) {
  CancelHold& h = t_cancelHold;
  return h.cancellable ? UnlockHoldingCancel(AsLock(storage), h) : Unlock(AsLock(storage));
}

}  // namespace posix

int MutexInit(void* storage) {
  RecursiveLock* m = new (storage) RecursiveLock;
  m->state.store(0, std::memory_order_relaxed);
  m->depth = 0;
  TsanCreate(m);
  return 0;
}

int MutexDestroy(void* storage) {
  RecursiveLock* m = AsLock(storage);
  if (m->state.load(std::memory_order_relaxed) != 0) return EBUSY;
  TsanDestroy(m);
  return 0;
}

}  // namespace llc::port
