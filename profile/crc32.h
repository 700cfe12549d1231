// The check value of the encrypted settings container: CRC-32/BZIP2
// (polynomial 0x04C11DB7, most significant bit first, initial value
// 0xFFFFFFFF, no reflection, final complement).
#ifndef LLC_PROFILE_CRC32_H_
#define LLC_PROFILE_CRC32_H_

#include <cstdint>

namespace llc {

// CRC of `length` bytes at `data` (length first, as the container code calls
// it). A length of 0 gives 0.
uint32_t ProfileCrc32(uint32_t length, const void* data);

}  // namespace llc

#endif  // LLC_PROFILE_CRC32_H_
