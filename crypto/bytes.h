// Little- and big-endian loads and stores of 32- and 64-bit words at any
// alignment. The cipher reads blocks as little-endian column words and the
// counter mode reads counters as big-endian integers; going through these
// keeps both correct on either byte order and at odd addresses.
#ifndef LLC_CRYPTO_BYTES_H_
#define LLC_CRYPTO_BYTES_H_

#include <cstdint>
#include <cstring>

namespace llc::crypto {

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint64_t LoadBE64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

inline void StoreBE64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

}  // namespace llc::crypto

#endif  // LLC_CRYPTO_BYTES_H_
