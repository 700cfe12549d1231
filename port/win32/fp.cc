// The portable floating-point control and status words are the runtime's
// own _controlfp and _clearfp words on Windows, so they pass straight
// through. Bits outside 0x000FFFFF (the runtime's flag for x87 and SSE
// settings that disagree) are not part of the portable word.
#include <float.h>

#include "port/port.h"

namespace llc::port {

namespace {
constexpr uint32_t kPortableBits = 0x000FFFFFu;
}  // namespace

uint32_t FpControl(uint32_t value, uint32_t mask) {
  return _controlfp(value, mask & kPortableBits) & kPortableBits;
}

uint32_t FpClearStatus() { return _clearfp() & kPortableBits; }

}  // namespace llc::port
