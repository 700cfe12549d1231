// Thread and process ids, and the thread-local slot.
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "port/port.h"

namespace llc::port {

// The caches that CurrentThreadId and CurrentProcessId (port.h) read.
constinit thread_local uint32_t posix::t_threadId LLC_STATIC_TLS = 0;
uint32_t posix::g_processId = 0;  // written by one thread before others see it, or re-read

namespace {

pthread_once_t g_atforkOnce = PTHREAD_ONCE_INIT;

void ResetAfterFork() {
  posix::t_threadId = 0;
  __atomic_store_n(&posix::g_processId, 0, __ATOMIC_RELAXED);
}

void RegisterAtFork() { pthread_atfork(nullptr, nullptr, ResetAfterFork); }

}  // namespace

// The kernel's id of the thread: what debuggers, ps and trace readers show.
uint32_t posix::ReadThreadId() {
  pthread_once(&g_atforkOnce, RegisterAtFork);
  t_threadId = static_cast<uint32_t>(syscall(SYS_gettid));
  return t_threadId;
}

uint32_t posix::ReadProcessId() {
  pthread_once(&g_atforkOnce, RegisterAtFork);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  __atomic_store_n(&g_processId, pid, __ATOMIC_RELAXED);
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
