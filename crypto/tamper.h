// The scrambler's internal steps and constants. The constants are a format:
// every program that scrambles or unscrambles an image must use the same
// (docs/tamper-format.md).
#ifndef LLC_CRYPTO_TAMPER_H_
#define LLC_CRYPTO_TAMPER_H_

#include <cstdint>

namespace llc {

// Low index bits rotated inside a block: blocks of 256 bytes.
inline constexpr int kTamperBlockBits = 8;
inline constexpr uint32_t kTamperBlockBytes = 1u << kTamperBlockBits;
// Bytes after which the XOR ramp starts its next leg.
inline constexpr uint32_t kTamperRampPeriod = 512;
// GetEncryptParam: second = (s mod 251) * 3 + 17, third = (t mod 7) + 1.
inline constexpr uint32_t kTamperSecondModulus = 251;
inline constexpr uint32_t kTamperSecondMultiplier = 3;
inline constexpr uint32_t kTamperSecondAddend = 17;
inline constexpr uint32_t kTamperThirdModulus = 7;
inline constexpr uint32_t kTamperThirdAddend = 1;

// Negating a rotation as an unsigned 32-bit number keeps its value modulo
// the block width, which is all a rotation depends on.
static_assert((uint64_t{1} << 32) % kTamperBlockBits == 0);

// The index with its low kTamperBlockBits bits rotated within their field:
// right by r places for r > 0, left by -r places for r <= 0 (any r; the
// amount counts modulo the field width). Higher bits stay.
uint32_t TamperRotateIndex(uint32_t index, int32_t r);

// N = width x height as signed 32-bit numbers (wrapping as they do).
int32_t TamperImageBytes(int32_t width, int32_t height);

// Moves byte i of every whole block to TamperRotateIndex(i, r) through an
// N-byte working buffer; the bytes of a last, partial block stay where they
// are. 1 when done, 0 when the working buffer cannot be allocated (nothing
// written). source may equal destination.
int TamperPermute(const uint8_t* source, int32_t width, int32_t height, int32_t r,
                  uint8_t* destination);

// destination[i] = source[i] XOR the ramp value for i, over n bytes (nothing
// when n < 1). source may equal destination.
void TamperXorRamp(const uint8_t* source, int32_t n, int32_t stepMode, uint32_t xorStart,
                   uint32_t xorRowStep, int32_t rotation, uint8_t* destination);

// USBTamper_Encrypt: the permutation by `rotation`, then the ramp, into
// destination (which may equal source). 1 when done or for an empty image,
// 0 for a negative size, a null pointer or a failed allocation.
int TamperEncrypt(const uint8_t* source, int32_t width, int32_t height, int32_t stepMode, uint32_t xorStart,
                  uint32_t xorRowStep, int32_t rotation, uint8_t* destination);

// USBTamper_Decrypt: the ramp, then the inverse permutation; as
// TamperEncrypt, and 0 when xorStart, xorRowStep and rotation are all 0.
int TamperDecrypt(const uint8_t* source, int32_t width, int32_t height, int32_t stepMode, uint32_t xorStart,
                  uint32_t xorRowStep, int32_t rotation, uint8_t* destination);

// GetEncryptParam: the three parameters of a seed (not 0) and offset into
// *first, *second and *third; 1 when done, 0 for a zero seed or a null
// pointer.
int TamperParameters(uint16_t seed, uint32_t offset, uint32_t mode, uint32_t* first, uint32_t* second,
                     uint32_t* third);

}  // namespace llc

#endif  // LLC_CRYPTO_TAMPER_H_
