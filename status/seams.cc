// Test seams for lock initialisation and the thread-local slot. Off unless a
// test turns them on; one relaxed atomic load each when off.
#include "status/seams.h"

#include <atomic>

#include "status/control.h"

namespace llc {
namespace {

std::atomic<int> g_lockCountdown{-1};
std::atomic<uint32_t> g_lockResult{0};
std::atomic<uint32_t> g_lockError{0};
std::atomic<int> g_tlsError{0};

bool CountdownSaysFail(std::atomic<int>& countdown) {
  int n = countdown.load(std::memory_order_relaxed);
  while (n >= 0) {
    if (countdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 0;
  }
  return false;
}

}  // namespace

uint32_t InitControlLock(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode) {
  if (CountdownSaysFail(g_lockCountdown)) {
    *exceptionCode = g_lockError.load(std::memory_order_relaxed);
    return g_lockResult.load(std::memory_order_relaxed);
  }
  return LLC_InitializeCriticalSection(cs, exceptionCode);
}

int AllocControlSlot(port::TlsSlot* slot) {
  int error = g_tlsError.exchange(0, std::memory_order_relaxed);
  if (error != 0) return error;
  return port::TlsAlloc(slot);
}

namespace testing {
void FailStatusLockInitAfter(int skip, uint32_t result, uint32_t error) {
  g_lockResult.store(result, std::memory_order_relaxed);
  g_lockError.store(error, std::memory_order_relaxed);
  g_lockCountdown.store(skip, std::memory_order_relaxed);
}
void FailTlsAlloc(int error) { g_tlsError.store(error, std::memory_order_relaxed); }
}  // namespace testing

}  // namespace llc
