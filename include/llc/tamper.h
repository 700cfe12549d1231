/* libllc: the keyed scrambler for the sensor's 8-bit images.
 *
 * An image is N = width x height bytes. Scrambling permutes the bytes inside
 * each 256-byte block by rotating the low 8 bits of their index, then XORs
 * the image with a byte ramp that starts a new leg every 512 bytes; the
 * constants and the exact rules are in docs/tamper-format.md. Source and
 * destination hold N bytes and may be the same buffer. */
#ifndef LLC_TAMPER_H
#define LLC_TAMPER_H

#include "llc/types.h"

LLC_EXTERN_C_BEGIN

/* 1 when done; 0 when the working buffer cannot be allocated (nothing is
 * written then), when width x height is negative, or when a buffer is null
 * for a non-empty image. An empty image gives 1. */
LLC_API int USBTamper_Encrypt(const uint8_t* source, int32_t width, int32_t height,
                              int32_t stepMode, uint32_t xorStart, uint32_t xorRowStep,
                              int32_t rotation, uint8_t* destination);

/* Undoes USBTamper_Encrypt with the same parameters. 0 without touching the
 * destination when xorStart, xorRowStep and rotation are all 0; otherwise as
 * USBTamper_Encrypt (after a failed allocation the destination holds the
 * image with the ramp removed but still permuted). */
LLC_API int USBTamper_Decrypt(const uint8_t* source, int32_t width, int32_t height,
                              int32_t stepMode, uint32_t xorStart, uint32_t xorRowStep,
                              int32_t rotation, uint8_t* destination);

/* Scrambling parameters from a seed: `first` (for xorStart), `second` (for
 * xorRowStep) and `third` (for rotation). 0 when the seed is 0 or an output
 * pointer is null (outputs unchanged), otherwise 1. */
LLC_API int GetEncryptParam(uint16_t seed, uint32_t offset, uint32_t mode, uint32_t* first,
                            uint32_t* second, uint32_t* third);

LLC_EXTERN_C_END

#endif /* LLC_TAMPER_H */
