// Hex strings to bytes, for the test vectors kept as data in the tests.
#ifndef LLC_CRYPTO_TEST_HEX_H_
#define LLC_CRYPTO_TEST_HEX_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace llc::testhex {

inline std::vector<uint8_t> Bytes(std::string_view hex) {
  auto nibble = [](char c) -> uint8_t {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    return static_cast<uint8_t>(c - 'A' + 10);
  };
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

}  // namespace llc::testhex

#endif  // LLC_CRYPTO_TEST_HEX_H_
