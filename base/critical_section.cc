// The critical-section calls (base/critical_section.h).
#include "base/critical_section.h"

#include "port/port.h"

// The port's mutex lives in the client's storage.
static_assert(sizeof(LLC_CRITICAL_SECTION) == llc::port::kMutexBytes);
static_assert(alignof(LLC_CRITICAL_SECTION) == llc::port::kMutexAlign);

namespace llc {

uint32_t CriticalSectionCall(CriticalSectionOp op, LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode) {
  if (cs == nullptr || exceptionCode == nullptr) return LLC_E_INVALID;
  int rc = 0;
  switch (op) {
    case CriticalSectionOp::kInit: rc = port::MutexInit(cs); break;
    case CriticalSectionOp::kEnter: rc = port::MutexLock(cs); break;
    case CriticalSectionOp::kLeave: rc = port::MutexUnlock(cs); break;
    case CriticalSectionOp::kDelete: rc = port::MutexDestroy(cs); break;
  }
  *exceptionCode = static_cast<uint32_t>(rc);
  if (rc == 0) return LLC_OK;
  bool outOfMemory = rc == port::kMutexOutOfMemory;
  switch (op) {
    case CriticalSectionOp::kInit: return outOfMemory ? LLC_E_MEMORY : LLC_E_CREATE_OBJECT;
    case CriticalSectionOp::kEnter: return outOfMemory ? LLC_E_MEMORY : LLC_E_SYSTEM_CALL;
    default: return LLC_E_SYSTEM_CALL;
  }
}

}  // namespace llc
