// Re-entrant mutex over the caller's LLC_CRITICAL_SECTION storage.
#include <pthread.h>

#include <new>

#include "llc/memory.h"
#include "port/port.h"

namespace llc::port {

static_assert(sizeof(pthread_mutex_t) <= sizeof(LLC_CRITICAL_SECTION),
              "LLC_CRITICAL_SECTION must hold a pthread mutex");
static_assert(alignof(pthread_mutex_t) <= alignof(LLC_CRITICAL_SECTION));

namespace {
pthread_mutex_t* AsMutex(void* storage) { return static_cast<pthread_mutex_t*>(storage); }
}  // namespace

int MutexInit(void* storage) {
  pthread_mutexattr_t attr;
  int rc = pthread_mutexattr_init(&attr);
  if (rc != 0) return rc;
  rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (rc == 0) rc = pthread_mutex_init(new (storage) pthread_mutex_t, &attr);
  pthread_mutexattr_destroy(&attr);
  return rc;
}

int MutexLock(void* storage) { return pthread_mutex_lock(AsMutex(storage)); }
int MutexUnlock(void* storage) { return pthread_mutex_unlock(AsMutex(storage)); }
int MutexDestroy(void* storage) { return pthread_mutex_destroy(AsMutex(storage)); }

}  // namespace llc::port
