// Thread and process ids, and the allocation of thread-local slots.
#include <pthread.h>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "port/port.h"
#include "port/posix/wait_object.h"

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

// The slots of port.h: which indexes are allocated and the last generation
// given out, under one lock (allocation is rare: one per status control).
constinit thread_local posix::TlsValue posix::t_tlsValues[posix::kTlsSlots] LLC_STATIC_TLS = {};

namespace {
pthread_mutex_t g_tlsLock = PTHREAD_MUTEX_INITIALIZER;
uint64_t g_tlsLive[posix::kTlsSlots];  // generation of each index's allocation; 0 = free
uint64_t g_tlsGeneration;              // the last one given out
}  // namespace

int TlsAlloc(TlsSlot* slot) {
  posix::MutexHolder hold(&g_tlsLock);
  for (uint32_t i = 0; i < posix::kTlsSlots; ++i) {
    if (g_tlsLive[i] != 0) continue;
    g_tlsLive[i] = ++g_tlsGeneration;
    *slot = TlsSlot{i, g_tlsLive[i]};
    return 0;
  }
  return EAGAIN;
}

// Frees the index only for the allocation that holds it, so that freeing a
// slot twice cannot take a later allocation's index away.
void TlsFree(TlsSlot slot) {
  if (slot.key >= posix::kTlsSlots) return;
  posix::MutexHolder hold(&g_tlsLock);
  if (g_tlsLive[slot.key] == slot.generation) g_tlsLive[slot.key] = 0;
}

// secure_getenv: in a set-user-id or otherwise privileged process the caller's
// environment does not choose paths or keys.
const char* GetEnv(const char* name) { return secure_getenv(name); }

uint64_t HardwareCapabilities() { return getauxval(AT_HWCAP); }

}  // namespace llc::port
