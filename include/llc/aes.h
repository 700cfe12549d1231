/* libllc: AES (FIPS-197) in counter mode.
 *
 * A counter block is 16 bytes read as one unsigned 128-bit big-endian
 * integer; keystream block i is the AES encipherment of (counter + i) mod
 * 2^128. The caller's counter block is never changed. All three functions
 * return 0 on success, -1 for a null pointer, a length of 0, a length that is
 * not a multiple of 16 (AESCounterStream) or an unsupported key size, and -2
 * when AESCounterStream cannot allocate its block buffer (lengths above
 * 10240 bytes) or AESRegist receives no work buffer. On failure the output may
 * already hold part of a result. Buffers may lie at any address. */
#ifndef LLC_AES_H
#define LLC_AES_H

#include "llc/types.h"

LLC_EXTERN_C_BEGIN

/* Writes `length` bytes (a multiple of 16) of keystream for a key of keyBits
 * (128 or 256) bits. Lengths up to 10240 bytes use no heap memory. */
LLC_API int AESCounterStream(uint32_t keyBits, const uint8_t* key, const uint8_t* counter,
                             uint8_t* output, uint32_t length);

/* output[i] = first[i] ^ second[i] for i < length; output may be either input. */
LLC_API int AESCounterXOR(const uint8_t* first, const uint8_t* second, uint8_t* output,
                          uint32_t length);

/* Enciphers or deciphers `length` bytes of input into output in counter mode,
 * with a working key (keyBits 128 or 256) derived from the 16-byte key and the
 * two counter blocks. `work` holds at least `length` rounded up to a multiple
 * of 16 bytes; the keystream placed there is wiped before the call returns,
 * except the bytes that `work` shares with `output` (they hold the result).
 * Applying it twice gives back the input. */
LLC_API int AESRegist(uint32_t keyBits, const uint8_t* key, const uint8_t* counter1,
                      const uint8_t* counter2, uint8_t* work, uint32_t length,
                      const uint8_t* input, uint8_t* output);

LLC_EXTERN_C_END

#endif /* LLC_AES_H */
