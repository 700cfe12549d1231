// Counter mode (crypto/aes_counter.h): the keystream of AESCounterStream,
// the XOR of two buffers of AESCounterXOR and the keyed stream cipher with
// its working-key derivation of AESRegist, and GCM's 32-bit counter.
//
// The keystream is made in two passes, as the cipher likes it: all counter
// blocks are written one after another into a block buffer (on the stack up
// to 10240 bytes, one heap block above), then the whole buffer is enciphered
// in one call. Every context, working key, counter buffer and keystream copy
// of the library's own is wiped before it goes out of scope or back to the
// heap.
#include <cstring>

#include "base/byte_order.h"
#include "base/heap.h"
#include "crypto/aes.h"
#include "crypto/aes_counter.h"
#include "crypto/scoped_wipe.h"
#include "llc/memory.h"

namespace llc {
namespace {

// Writes `blocks` successive counter values from `counter`, each the
// previous plus one modulo 2^128, big-endian.
void BuildCounterBlocks(uint8_t* out, const uint8_t* counter, uint32_t blocks) {
  uint64_t hi = LoadBE64(counter);
  uint64_t lo = LoadBE64(counter + 8);
  while (blocks > 0) {
    // A run of blocks with the same high half: up to where the low half wraps.
    const uint64_t untilWrap = ~lo + uint64_t{1};  // 0 stands for 2^64
    const uint32_t run = untilWrap != 0 && untilWrap < blocks ? static_cast<uint32_t>(untilWrap) : blocks;
    uint8_t high[8];
    StoreBE64(high, hi);
    for (uint32_t i = 0; i < run; ++i, out += 16) {
      std::memcpy(out, high, 8);
      StoreBE64(out + 8, lo + i);
    }
    lo += run;
    if (lo == 0) ++hi;
    blocks -= run;
  }
}

}  // namespace

void CounterKeystream(const AESContext& context, const uint8_t* counter, uint8_t* output,
                      std::size_t blocks) {
  if (blocks == 0) return;
  if (context.implementation == kAESPortable) {
    crypto::PortableCounterStream(context, counter, output, blocks);
    return;
  }
  BuildCounterBlocks(output, counter, static_cast<uint32_t>(blocks));
  crypto::HardwareEncryptBlocks(context, output, output, blocks);
}

void CounterXor32(const AESContext& context, const uint8_t* counter, const uint8_t* input,
                  uint8_t* output, std::size_t length) {
  constexpr std::size_t kChunkBlocks = 32;
  struct State {
    uint8_t block[16];                 // the counter of the next chunk
    uint8_t stream[16 * kChunkBlocks]; // its keystream
  } st;
  crypto::ScopedWipe wipeState(st);
  std::memcpy(st.block, counter, 16);
  while (length > 0) {
    // A chunk stops where the low word wraps, so that the 128-bit counter
    // of the keystream never carries into the twelve fixed bytes.
    const uint32_t low = LoadBE32(st.block + 12);
    const uint64_t untilWrap = (uint64_t{1} << 32) - low;
    std::size_t blocks = (length + 15) / 16;
    if (blocks > kChunkBlocks) blocks = kChunkBlocks;
    if (blocks > untilWrap) blocks = static_cast<std::size_t>(untilWrap);
    CounterKeystream(context, st.block, st.stream, blocks);
    const std::size_t bytes = length < 16 * blocks ? length : 16 * blocks;
    XorBytes(st.stream, input, output, bytes);
    input += bytes;
    output += bytes;
    length -= bytes;
    StoreBE32(st.block + 12, low + static_cast<uint32_t>(blocks));
  }
}

void XorBytes(const uint8_t* first, const uint8_t* second, uint8_t* output, std::size_t length) {
  std::size_t i = 0;
  // Four bytes at a time; each word is read whole before it is written, so
  // output may be the same buffer as either input.
  for (; length - i >= 4; i += 4) {
    uint32_t a, b;
    std::memcpy(&a, first + i, 4);
    std::memcpy(&b, second + i, 4);
    a ^= b;
    std::memcpy(output + i, &a, 4);
  }
  for (; i < length; ++i) output[i] = static_cast<uint8_t>(first[i] ^ second[i]);
}

// True when the two byte ranges share memory.
bool Overlaps(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
  auto x = reinterpret_cast<uintptr_t>(a);
  auto y = reinterpret_cast<uintptr_t>(b);
  return x < y + bBytes && y < x + aBytes;
}

uint32_t AESPreferredImplementation() {
  return HardwareAESAvailable() ? kAESHardware : kAESPortable;
}

int AESCounterStreamWith(uint32_t implementation, uint32_t keyBits, const uint8_t* key,
                         const uint8_t* counter, uint8_t* output, uint32_t length) {
  if (key == nullptr || counter == nullptr || output == nullptr) return -1;
  if (length == 0 || length % 16 != 0) return -1;
  if (keyBits != 128 && keyBits != 256) return -1;

  AESContext context;
  crypto::ScopedWipe wipeContext(context);
  int result = AESSetKey(&context, key, kAESEncipher, keyBits, implementation);
  if (result != 0) return result;

  alignas(16) uint8_t local[kAESLocalCounterBytes];
  HeapBlock heap;
  uint8_t* blocks = local;
  if (length > kAESLocalCounterBytes) {
    heap = HeapBlock(LLCMAlloc(length));  // released through LLCSafeFree, which wipes it
    if (!heap) return -2;
    blocks = heap.as<uint8_t>();
  }
  crypto::ScopedWipe wipeLocal(local, length > kAESLocalCounterBytes ? 0 : length);

  if (implementation == kAESPortable) {
    // The table code takes the counter itself and shares the first rounds
    // between counters that differ only in their last byte. The buffer above
    // is still taken, so the call allocates and fails the same way whichever
    // implementation runs.
    crypto::PortableCounterStream(context, counter, output, length / 16);
    return 0;
  }
  BuildCounterBlocks(blocks, counter, length / 16);
  return AESCryptBlocks(&context, output, blocks, length);
}


int AESKeyedStream(uint32_t keyBits, const uint8_t* key, const uint8_t* counter1, const uint8_t* counter2,
                   uint8_t* work, uint32_t length, const uint8_t* input, uint8_t* output) {
  // t1 and t2 are the key's encipherments of the two counters; `kt` holds
  // t1 followed by t2 (the 256-bit key of the derivation), `working` the
  // working key.
  struct Secrets {
    uint8_t kt[32];
    uint8_t working[32];
  } s;
  crypto::ScopedWipe wipeSecrets(s);
  uint8_t* t1 = s.kt;
  uint8_t* t2 = s.kt + 16;
  const uint32_t impl = AESPreferredImplementation();

  int result = AESCounterStreamWith(impl, 128, key, counter2, t1, 16);
  if (result != 0) return result;
  result = AESCounterStreamWith(impl, 128, key, counter1, t2, 16);
  if (result != 0) return result;
  if (keyBits == 128) {
    result = AESCounterStreamWith(impl, 128, t1, t2, s.working, 16);
  } else if (keyBits == 256) {
    result = AESCounterStreamWith(impl, 256, s.kt, t2, s.working, 32);
  } else {
    return -1;
  }
  if (result != 0) return result;

  if (length == 0 || length > 0xFFFFFFF0u) return -1;
  if (work == nullptr) return -2;
  const uint32_t rounded = (length + 15) & ~uint32_t{15};
  result = AESCounterStreamWith(impl, keyBits, s.working, t2, work, rounded);
  if (result != 0) return result;
  result = input == nullptr || output == nullptr ? -1 : 0;
  if (result == 0) XorBytes(work, input, output, length);
  // The keystream left in the caller's scratch buffer would decipher every
  // message under the same key and counters; clear all of it except the
  // bytes where work and output share memory, which now hold the result.
  if (!Overlaps(work, rounded, output, output != nullptr ? length : 0)) {
    port::Wipe(work, rounded);
  } else {
    const auto w = reinterpret_cast<uintptr_t>(work);
    const auto o = reinterpret_cast<uintptr_t>(output);
    if (o > w) port::Wipe(work, o - w);
    if (o + length < w + rounded) port::Wipe(work + (o + length - w), w + rounded - (o + length));
  }
  return result;
}

}  // namespace llc
