// The encrypted settings container, in two formats behind the same magic
// "II" and 32-byte header. Format 1: length, check value, and the settings
// text enciphered with AESRegist (key size 256). Format 2: a version field
// (2) where format 1 keeps zeros, a random nonce, and the text sealed with
// AES-256-GCM under the deployment key (profile/seal_key.h), the header as
// associated data and the tag at the end. Opening tells the two apart by the
// header, verifies and deciphers a whole file image in place; sealing is the
// writer's side.
#ifndef LLC_PROFILE_CONTAINER_H_
#define LLC_PROFILE_CONTAINER_H_

#include <cstdint>

#include "llc/types.h"

namespace llc {

inline constexpr uint32_t kContainerHeaderBytes = 32;
inline constexpr uint32_t kSealedTagBytes = 16;
inline constexpr uint32_t kSealedNonceOffset = 8;
inline constexpr uint32_t kSealedNonceBytes = 12;

// The bytes a container adds to its text: 32 for format 1, 48 for format 2
// (header and tag); 0 for a format this library does not write.
uint32_t ProfileContainerOverhead(uint32_t format);

// True when a header of 32 bytes is format 2's: version 2 at offset 2 and
// zeros where format 1 keeps its check value, which never reads so.
bool ProfileIsSealedFormat(const uint8_t* header);

// Checks and deciphers the container image `file` of `size` bytes, of
// either format. On success the deciphered body (*bodyLength bytes: size -
// 32, or size - 48 for format 2) stands at the start of `file`, followed by
// two NUL bytes, and the result is true; otherwise *error is filled
// (positions 0x10006 to 0x10014) and `file` is left as it was read. No byte
// of a format 2 body is deciphered into `file` before its tag is verified.
bool ProfileOpenContainer(uint8_t* file, uint32_t size, const uint8_t* keyData, uint32_t* bodyLength,
                          LLCErrorTriple* error);

// Writes the container (format 1 or 2) of `length` (>= 1) bytes of settings
// text into `container`, which has room for length +
// ProfileContainerOverhead(format) bytes. False after filling *error when
// the key material, the random source or the cipher fails or memory runs out.
bool ProfileSealContainer(const uint8_t* text, uint32_t length, const uint8_t* keyData, uint32_t format,
                          uint8_t* container, LLCErrorTriple* error);

// LLC_SealPrivateProfileEx: ProfileSealContainer after checking the
// arguments (LLC_E_INVALID, also in *error, for a null or empty text, a null
// container, an unknown format or a container too small for the text);
// LLC_E_INVALID with nothing filled when errorTriple is null.
uint32_t ProfileSeal(const void* text, uint32_t length, const uint8_t* keyData, uint32_t format, void* container,
                     uint32_t containerSize, LLCErrorTriple* errorTriple);

}  // namespace llc

#endif  // LLC_PROFILE_CONTAINER_H_
