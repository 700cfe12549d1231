// The encrypted settings container: a 32-byte header ("II", length, check
// value) and the settings text enciphered with AESRegist (key size 256).
// Opening verifies and deciphers a whole file image in place; sealing is the
// writer's side of the same format.
#ifndef LLC_PROFILE_CONTAINER_H_
#define LLC_PROFILE_CONTAINER_H_

#include <cstdint>

#include "llc/types.h"

namespace llc {

inline constexpr uint32_t kContainerHeaderBytes = 32;

// Checks and deciphers the container image `file` of `size` bytes. On
// success the deciphered body (size - 32 bytes) stands at the start of
// `file`, followed by two NUL bytes, and the result is true; otherwise
// *error is filled (positions 0x10006 to 0x1000B, 0x1000D) and `file` is
// left as it was read.
bool ProfileOpenContainer(uint8_t* file, uint32_t size, const uint8_t* keyData, LLCErrorTriple* error);

// Writes the container of `length` (>= 1) bytes of settings text into
// `container`, which has room for length + 32 bytes. False after filling
// *error when the key material or the cipher fails or memory runs out.
bool ProfileSealContainer(const uint8_t* text, uint32_t length, const uint8_t* keyData, uint8_t* container,
                          LLCErrorTriple* error);

}  // namespace llc

#endif  // LLC_PROFILE_CONTAINER_H_
