// Counter mode on top of the block cipher, with the implementation chosen by
// the caller, so that tests can show both implementations give the same
// keystream. The export AESCounterStream takes the processor's instructions
// when it has them and the portable code otherwise.
#ifndef LLC_CRYPTO_AES_COUNTER_H_
#define LLC_CRYPTO_AES_COUNTER_H_

#include <cstddef>
#include <cstdint>

namespace llc {

// Counter blocks built in a local buffer up to this many bytes; above it the
// buffer comes from the heap.
inline constexpr uint32_t kAESLocalCounterBytes = 10240;

// AESCounterStream with an explicit implementation (0 portable, 1 hardware).
int AESCounterStreamWith(uint32_t implementation, uint32_t keyBits, const uint8_t* key,
                         const uint8_t* counter, uint8_t* output, uint32_t length);

// The implementation the exports use: 1 when the processor has AES
// instructions, else 0.
uint32_t AESPreferredImplementation();

// True when the byte ranges [a, a + aBytes) and [b, b + bBytes) share memory.
bool Overlaps(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes);

}  // namespace llc

#endif  // LLC_CRYPTO_AES_COUNTER_H_
