// Little-endian loads and stores of 16- and 32-bit fields. Files and shared
// layouts keep their multi-byte fields little-endian; going through these
// keeps the code right on a big-endian build and free of misaligned access.
// On a little-endian machine each is one plain (possibly unaligned) load or
// store; elsewhere the bytes are put together one by one.
#ifndef LLC_BASE_BYTE_ORDER_H_
#define LLC_BASE_BYTE_ORDER_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace llc {

// LLCSetDataFromLittleEndian for a machine of the given byte order: copies n
// bytes from src to dst (they may overlap or be the same), then on a
// big-endian machine reverses them, so that one little-endian value of n
// bytes becomes a native one. Taking the order as an argument lets the
// big-endian path be checked on any machine.
void SetDataFromLittleEndian(void* dst, const void* src, std::size_t n, bool bigEndianMachine);

inline uint16_t LoadLE16(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t LoadLE32(const uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLE16(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
    return;
  }
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
    return;
  }
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace llc

#endif  // LLC_BASE_BYTE_ORDER_H_
