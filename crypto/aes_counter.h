// Counter mode on top of the block cipher, with the implementation chosen by
// the caller, so that tests can show both implementations give the same
// keystream. The exports (crypto/exports.cc) take the processor's
// instructions when it has them and the portable code otherwise.
#ifndef LLC_CRYPTO_AES_COUNTER_H_
#define LLC_CRYPTO_AES_COUNTER_H_

#include <cstddef>
#include <cstdint>

#include "crypto/aes.h"

namespace llc {

// Counter blocks built in a local buffer up to this many bytes; above it the
// buffer comes from the heap.
inline constexpr uint32_t kAESLocalCounterBytes = 10240;

// AESCounterStream with an explicit implementation (0 portable, 1 hardware).
int AESCounterStreamWith(uint32_t implementation, uint32_t keyBits, const uint8_t* key,
                         const uint8_t* counter, uint8_t* output, uint32_t length);

// The keystream of `blocks` successive 128-bit big-endian counters from
// `counter` under an enciphering context of either implementation, written
// to `output` (which serves as the counter buffer on the hardware path).
void CounterKeystream(const AESContext& context, const uint8_t* counter, uint8_t* output,
                      std::size_t blocks);

// Counter mode with a 32-bit counter, as GCM has it: block i of the
// keystream enciphers `counter` with its last four bytes (big-endian) plus i
// modulo 2^32, the first twelve bytes unchanged. output = input XOR
// keystream for `length` bytes; input and output may be the same buffer.
void CounterXor32(const AESContext& context, const uint8_t* counter, const uint8_t* input,
                  uint8_t* output, std::size_t length);

// The implementation the exports use: 1 when the processor has AES
// instructions, else 0.
uint32_t AESPreferredImplementation();

// output[i] = first[i] XOR second[i] for `length` bytes (AESCounterXOR);
// output may be the same buffer as either input.
void XorBytes(const uint8_t* first, const uint8_t* second, uint8_t* output, std::size_t length);

// AESRegist: derives the working key from `key` and the two counters (the
// key's encipherments of counter2 and counter1 as the derivation key), fills
// `work` with `length` rounded up to 16 bytes of keystream under it, XORs
// `length` bytes of input into output and wipes the keystream left in
// `work` outside output. 0 when done, -1 for a bad argument, -2 for a null
// work buffer or a failed allocation.
int AESKeyedStream(uint32_t keyBits, const uint8_t* key, const uint8_t* counter1, const uint8_t* counter2,
                   uint8_t* work, uint32_t length, const uint8_t* input, uint8_t* output);

// True when the byte ranges [a, a + aBytes) and [b, b + bBytes) share memory.
bool Overlaps(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes);

}  // namespace llc

#endif  // LLC_CRYPTO_AES_COUNTER_H_
