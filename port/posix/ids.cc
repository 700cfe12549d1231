// Thread and process ids, and the thread-local slot.
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "port/port.h"
#include "port/posix/thread_id.h"

namespace llc::port {

// Both ids are asked for on every trace record, so they are cached; a fork
// clears the caches in the child, whose ids differ.
constinit thread_local uint32_t posix::t_threadId LLC_STATIC_TLS = 0;

namespace {

using posix::t_threadId;
uint32_t g_processId = 0;  // written by one thread before others see it, or re-read
pthread_once_t g_atforkOnce = PTHREAD_ONCE_INIT;

void ResetAfterFork() {
  t_threadId = 0;
  __atomic_store_n(&g_processId, 0, __ATOMIC_RELAXED);
}

void RegisterAtFork() { pthread_atfork(nullptr, nullptr, ResetAfterFork); }

}  // namespace

uint32_t CurrentThreadId() {
  // The kernel's id of the thread: what debuggers, ps and trace readers show.
  if (t_threadId == 0) {
    pthread_once(&g_atforkOnce, RegisterAtFork);
    t_threadId = static_cast<uint32_t>(syscall(SYS_gettid));
  }
  return t_threadId;
}

uint32_t CurrentProcessId() {
  uint32_t pid = __atomic_load_n(&g_processId, __ATOMIC_RELAXED);
  if (pid == 0) {
    pthread_once(&g_atforkOnce, RegisterAtFork);
    pid = static_cast<uint32_t>(getpid());
    __atomic_store_n(&g_processId, pid, __ATOMIC_RELAXED);
  }
  return pid;
}

int TlsAlloc(TlsSlot* slot) {
  pthread_key_t key;
  int rc = pthread_key_create(&key, nullptr);
  if (rc == 0) slot->key = static_cast<uint32_t>(key);
  return rc;
}

void TlsFree(TlsSlot slot) { pthread_key_delete(static_cast<pthread_key_t>(slot.key)); }

void* TlsGet(TlsSlot slot) { return pthread_getspecific(static_cast<pthread_key_t>(slot.key)); }

int TlsSet(TlsSlot slot, void* value) {
  return pthread_setspecific(static_cast<pthread_key_t>(slot.key), value);
}

// secure_getenv: in a set-user-id or otherwise privileged process the caller's
// environment does not choose paths or keys.
const char* GetEnv(const char* name) { return secure_getenv(name); }

uint64_t HardwareCapabilities() { return getauxval(AT_HWCAP); }

}  // namespace llc::port
