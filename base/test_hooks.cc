// The lock-initialisation and thread-local-slot hooks: the control's two
// locks, every record's lock and the control's thread-local slot are made
// through these calls, which a test can make fail where the platform cannot
// be made to fail on demand. Without LLC_TEST_HOOKS they are the plain calls.
#include "base/test_hooks.h"

namespace llc {
namespace {

TestCountdown g_lockFailure;
TestSwitch<uint32_t, 0> g_lockResult;
TestSwitch<uint32_t, 0> g_lockError;
TestSwitch<int, 0> g_tlsError;

}  // namespace

uint32_t InitLock(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode) {
  if (g_lockFailure.Fires()) {
    *exceptionCode = g_lockError.Get();
    return g_lockResult.Get();
  }
  return LLC_InitializeCriticalSection(cs, exceptionCode);
}

int AllocTlsSlot(port::TlsSlot* slot) {
  int error = g_tlsError.Exchange(0);
  if (error != 0) return error;
  return port::TlsAlloc(slot);
}

#if LLC_TEST_HOOKS
namespace testing {
void FailStatusLockInitAfter(int skip, uint32_t result, uint32_t error) {
  g_lockResult.Set(result);
  g_lockError.Set(error);
  g_lockFailure.Arm(skip);
}
void FailTlsAlloc(int error) { g_tlsError.Set(error); }
}  // namespace testing
#endif

}  // namespace llc
