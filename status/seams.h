// The control's own test seams, used where the platform cannot be made to
// fail on demand: lock initialisation and the thread-local slot.
#ifndef LLC_STATUS_SEAMS_H_
#define LLC_STATUS_SEAMS_H_

#include <cstdint>

#include "llc/memory.h"
#include "port/port.h"

namespace llc {

// LLC_InitializeCriticalSection, unless the seam makes this one fail.
uint32_t InitControlLock(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode);
// port::TlsAlloc, unless the seam makes it fail.
int AllocControlSlot(port::TlsSlot* slot);

}  // namespace llc

#endif  // LLC_STATUS_SEAMS_H_
