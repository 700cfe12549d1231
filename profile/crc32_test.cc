// The container's check value against the standard check values of
// CRC-32/BZIP2.
#include "profile/crc32.h"

#include <gtest/gtest.h>

#include <string_view>

namespace llc {
namespace {

TEST(ProfileCrc32, StandardCheckValue) {
  std::string_view s = "123456789";
  EXPECT_EQ(ProfileCrc32(static_cast<uint32_t>(s.size()), s.data()), 0xFC891918u);
}

TEST(ProfileCrc32, EmptyIsZero) { EXPECT_EQ(ProfileCrc32(0, nullptr), 0u); }

TEST(ProfileCrc32, ReadsOnlyLengthBytes) {
  // "12345678" and then a byte that must not be read.
  std::string_view s = "123456789";
  EXPECT_NE(ProfileCrc32(8, s.data()), ProfileCrc32(9, s.data()));
}

}  // namespace
}  // namespace llc
