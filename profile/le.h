// Little-endian load and store of the container's 32-bit header fields.
#ifndef LLC_PROFILE_LE_H_
#define LLC_PROFILE_LE_H_

#include <cstdint>

namespace llc {

inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace llc

#endif  // LLC_PROFILE_LE_H_
