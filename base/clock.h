// The clock, floating-point and byte-order calls of llc/clock.h that do more
// than one port call (base/clock.cc; SetDataFromLittleEndian is in
// base/byte_order.h).
#ifndef LLC_BASE_CLOCK_H_
#define LLC_BASE_CLOCK_H_

#include <cstdint>

#include "llc/clock.h"

namespace llc {

// The wall clock in seconds and milliseconds (reserved 0).
void ClockNow(LLCTimeValue* out);

// The local calendar time of `time`, or of now when it is null; *out stays
// untouched when the system cannot convert the seconds.
void ClockLocalTime(const LLCTimeValue* time, LLCCalendarTime* out);

// LLC_SetFP: sets the control word (-1 for LLC_FP_DEFAULT) under the mask
// 0x000FFFFF less the denormal mask, which stays as it is; returns the
// previous word.
uint32_t FpSetControl(int32_t controlWord);

// True on a big-endian machine, found from the bytes of a stored value.
bool MachineIsBigEndian();

}  // namespace llc

#endif  // LLC_BASE_CLOCK_H_
