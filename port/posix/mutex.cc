// Re-entrant mutex over the caller's LLC_CRITICAL_SECTION storage.
#include <pthread.h>

#include <new>

#include "llc/memory.h"
#include "port/port.h"
#include "port/posix/cancel_hold.h"

namespace llc::port {

static_assert(sizeof(pthread_mutex_t) <= sizeof(LLC_CRITICAL_SECTION),
              "LLC_CRITICAL_SECTION must hold a pthread mutex");
static_assert(alignof(pthread_mutex_t) <= alignof(LLC_CRITICAL_SECTION));

namespace {
pthread_mutex_t* AsMutex(void* storage) { return static_cast<pthread_mutex_t*>(storage); }

// The cancellation hold of cancel_hold.h: whether this thread can be
// cancelled by the library, the port mutexes it holds, and its cancel state
// from before the first of them. One thread-local block in the static TLS
// area, so that an uncontended lock pays a single cheap load for it.
struct CancelHold {
  bool cancellable;
  uint32_t mutexesHeld;
  int stateBefore;
};
constinit thread_local CancelHold t_cancelHold __attribute__((tls_model("initial-exec"))) = {
    false, 0, PTHREAD_CANCEL_ENABLE};

// The lock and unlock of a thread that the library may cancel: out of line,
// so that the other threads' lock and unlock stay plain tail calls.
[[gnu::noinline]] int LockHoldingCancel(pthread_mutex_t* mu, CancelHold& h) {
  int rc = pthread_mutex_lock(mu);
  if (rc == 0 && h.mutexesHeld++ == 0) pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &h.stateBefore);
  return rc;
}
[[gnu::noinline]] int UnlockHoldingCancel(pthread_mutex_t* mu, CancelHold& h) {
  int rc = pthread_mutex_unlock(mu);
  if (rc == 0 && h.mutexesHeld > 0 && --h.mutexesHeld == 0) pthread_setcancelstate(h.stateBefore, nullptr);
  return rc;
}

}  // namespace

namespace posix {
void CancelHoldThisThread() { t_cancelHold.cancellable = true; }
}  // namespace posix

int MutexInit(void* storage) {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (rc == 0) rc = pthread_mutex_init(new (storage) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc;
}

int MutexLock(void* storage) {
  CancelHold& h = t_cancelHold;
  return h.cancellable ? LockHoldingCancel(AsMutex(storage), h) : pthread_mutex_lock(AsMutex(storage));
}
int MutexUnlock(void* storage) {
  CancelHold& h = t_cancelHold;
  return h.cancellable ? UnlockHoldingCancel(AsMutex(storage), h) : pthread_mutex_unlock(AsMutex(storage));
}
int MutexDestroy(void* storage) { return pthread_mutex_destroy(AsMutex(storage)); }

}  // namespace llc::port
