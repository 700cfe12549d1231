// The key-data setting: parsing key files, and the master key and counter
// blocks put together from the caller's key data and the library's.
#include "profile/key_material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "profile/profile_test_util.h"

namespace llc {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;

std::span<const uint8_t> Bytes(std::string_view s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string Hex57(uint8_t start) {
  std::string s;
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < 57; ++i) {
    uint8_t b = static_cast<uint8_t>(start + i);
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

TEST(ProfileParseKeyData, Forms) {
  uint8_t out[kProfileKeyDataBytes];
  EXPECT_TRUE(ProfileParseKeyData(Bytes(Hex57(0)), out));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[56], 56);
  std::string spaced = "# key data\n" + Hex57(0x10).substr(0, 18) + " : " + Hex57(0x10).substr(18) + "  # end\n";
  EXPECT_TRUE(ProfileParseKeyData(Bytes(spaced), out));
  EXPECT_EQ(out[9], 0x19);
  std::string upper = Hex57(0xA0);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(ProfileParseKeyData(Bytes(upper), out));
  EXPECT_EQ(out[0], 0xA0);

  EXPECT_FALSE(ProfileParseKeyData(Bytes(Hex57(0).substr(2)), out));  // 56 bytes
  EXPECT_FALSE(ProfileParseKeyData(Bytes(Hex57(0) + "00"), out));     // 58 bytes
  EXPECT_FALSE(ProfileParseKeyData(Bytes(Hex57(0) + "0"), out));      // half a byte
  EXPECT_FALSE(ProfileParseKeyData(Bytes("0 " + Hex57(0).substr(1)), out));  // split byte
  EXPECT_FALSE(ProfileParseKeyData(Bytes(Hex57(0).substr(2) + "zz"), out));
  EXPECT_FALSE(ProfileParseKeyData(Bytes(""), out));
}

TEST(ProfileBuildKeyMaterial, MixesCallerBytesIntoTheOverride) {
  ScratchDir dir;
  ScopedEnv env(kProfileKeyFileVariable, dir.Write("key.txt", Hex57(0x40)));
  // Library data: constants 0x40..0x48, masks 0x49..0x58, counters 0x59.., 0x69...
  const uint8_t keyData[10] = {0xEE, 0x11, 0x22, 0xEE, 0xEE, 0xEE, 0xEE, 0x77, 0x88, 0x99};
  uint8_t before[16];
  const int constantPositions[9] = {0, 1, 4, 7, 9, 11, 12, 14, 15};
  for (int i = 0; i < 9; ++i) before[constantPositions[i]] = static_cast<uint8_t>(0x40 + i);
  before[2] = 0x11;
  before[3] = 0x22;
  before[8] = 0x77;
  before[10] = 0x88;
  before[13] = 0x99;
  before[5] = static_cast<uint8_t>(0x99 + 0x22);
  before[6] = static_cast<uint8_t>(0x88 + 0x99 + 0x22);
  ProfileKeyMaterial m;
  ASSERT_TRUE(ProfileBuildKeyMaterial(keyData, &m));
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(m.masterKey[i], static_cast<uint8_t>(~before[i] ^ (0x49 + i))) << i;
    EXPECT_EQ(m.counter1[i], 0x59 + i);
    EXPECT_EQ(m.counter2[i], 0x69 + i);
  }
}

TEST(ProfileBuildKeyMaterial, NullKeyDataIsZeros) {
  const uint8_t zeros[10] = {};
  const uint8_t unread[10] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};  // bytes 0, 3-6 are not read
  ProfileKeyMaterial a, b, c;
  ASSERT_TRUE(ProfileBuildKeyMaterial(nullptr, &a));
  ASSERT_TRUE(ProfileBuildKeyMaterial(zeros, &b));
  ASSERT_TRUE(ProfileBuildKeyMaterial(unread, &c));
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&a, &c, sizeof a), 0);
}

TEST(ProfileBuildKeyMaterial, UnusableOverrideFails) {
  ScratchDir dir;
  ProfileKeyMaterial m;
  {
    ScopedEnv env(kProfileKeyFileVariable, (dir.path() / "missing").string());
    EXPECT_FALSE(ProfileBuildKeyMaterial(nullptr, &m));
  }
  {
    ScopedEnv env(kProfileKeyFileVariable, dir.Write("short.txt", "0011"));
    EXPECT_FALSE(ProfileBuildKeyMaterial(nullptr, &m));
  }
  {
    ScopedEnv env(kProfileKeyFileVariable, std::string());  // empty: the build's default
    EXPECT_TRUE(ProfileBuildKeyMaterial(nullptr, &m));
  }
}

}  // namespace
}  // namespace llc
