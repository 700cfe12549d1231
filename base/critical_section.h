// The critical-section calls over the port's re-entrant mutex, which lives in
// the client's LLC_CRITICAL_SECTION storage.
#ifndef LLC_BASE_CRITICAL_SECTION_H_
#define LLC_BASE_CRITICAL_SECTION_H_

#include <cstdint>

#include "llc/memory.h"

namespace llc {

enum class CriticalSectionOp { kInit, kEnter, kLeave, kDelete };

// Runs `op` on `cs`. A failing lock primitive never reaches the caller as a
// fault: its error number (POSIX) or the structured exception it raised
// (Windows, where the port runs the call under the fault guard) goes to
// *exceptionCode, and the result code says which operation failed (out of
// memory has a code of its own when initialising and entering).
// LLC_E_INVALID, nothing done, when either pointer is null.
uint32_t CriticalSectionCall(CriticalSectionOp op, LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode);

}  // namespace llc

#endif  // LLC_BASE_CRITICAL_SECTION_H_
