// Helpers that the BIR exports and the captured-data exports share.
#ifndef LLC_BIR_BIR_INTERNAL_H_
#define LLC_BIR_BIR_INTERNAL_H_

#include <cstdint>

#include "llc/bir.h"

namespace llc {

// Bytes of biometric data that a BIR's Length announces (0 when 16 or less).
uint32_t BioDataBytes(const BIR& bir);

}  // namespace llc

#endif  // LLC_BIR_BIR_INTERNAL_H_
