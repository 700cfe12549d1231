// The encrypted container: the format built independently from its
// description (bitwise CRC, key assembly, the cipher called directly) against
// what the library writes, round trips, every header and check failure and
// every allocation failure position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/heap.h"
#include "llc/memory.h"
#include "llc/profile.h"
#include "llc/aes.h"
#include "profile/key_material.h"
#include "profile/profile_test_util.h"
#include "profile/file_read.h"

namespace llc {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using testing::ReadFileBytes;
using testing::BitwiseCrc;
using Bytes = std::vector<uint8_t>;

// These 36 bytes become a 68-byte container. The body is not a multiple of 16, so a partial last
// cipher block is tested too.
const std::string kText = "[dev]\r\nport = 7\r\nname=\"sensor one\"\r\n";

// Seals with format 1: a 32-byte header, then a body as long as the text. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value. After a failure the caller
// still gets a buffer of the right size, and the failing position is printed in hex.
Bytes Seal(std::string_view text, const uint8_t* keyData = nullptr) {
  Bytes out(text.size() + 32);
  LLCErrorTriple e{};
  EXPECT_EQ(LLC_SealPrivateProfile(text.data(), static_cast<uint32_t>(text.size()), keyData, out.data(),
                                   static_cast<uint32_t>(out.size()), &e),
            0u)
      << std::hex << e.position;
  return out;
}

// Borrows the bytes without copying. A call such as View(Seal(...)) is valid as a direct argument,
// because the temporary lives until the full expression ends, but the view must not be kept in a
// variable beyond that.
std::string_view View(const Bytes& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); }

// Reads `path` as a container; the text, or the failure position.
struct Opened {
  std::string text;
  LLCErrorTriple error{};
  bool ok = false;
};
// Calls ProfileReadFile directly, so the path is used as it stands, without the "windir" lookup.
// The text is copied out before the record is freed. After a success the error stays all zero.
Opened Open(const std::string& path, const uint8_t* keyData = nullptr) {
  Opened o;
  ProfileText* t = ProfileReadFile(path.c_str(), 1, keyData, &o.error);
  if (t != nullptr) {
    o.ok = true;
    o.text.assign(reinterpret_cast<const char*>(t->text), t->length);
    // The deciphered body is followed by two NUL bytes.
    EXPECT_EQ(t->text[t->length], 0);
    // Reading past `length` stays inside the block, since the buffer has the size of the whole
    // file, 32 bytes more than the text.
    EXPECT_EQ(t->text[t->length + 1], 0);
    ProfileFreeText(t);
  }
  return o;
}

// Stores little-endian whatever the host's byte order: 68 at offset 20 becomes 44 00 00 00.
void Put32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Recomputes the check value of a container whose header or body changed.
void Reseal(Bytes& file, std::string_view plainBody) {
  // The check value covers the plain text, while the body in `file` is enciphered. The image is
  // therefore put together from the file's header and the text passed in.
  Bytes image(file.begin(), file.begin() + 32);
  // The check field counts as zero in its own calculation.
  Put32(image, 24, 0);
  image.insert(image.end(), plainBody.begin(), plainBody.end());
  // The stored value keeps the low 16 bits of the CRC and sets the upper 16: 0x12345678 would be
  // stored as 0xFFFF5678.
  Put32(file, 24, BitwiseCrc(image) | 0xFFFF0000u);
}

TEST(Container, FormatMatchesItsDescription) {
  ScratchDir dir;
  // Library key data 0x00..0x38 through the override.
  std::string hex;
  // Two digits for each of 57 bytes, 114 in all, from "00" up to "38" (56). Since each byte equals
  // its own index, the numbers used below show which library byte goes where.
  for (int i = 0; i < 57; ++i) hex += "0123456789abcdef"[i >> 4], hex += "0123456789abcdef"[i & 15];
  // The override must stay set to the end of the test, because both Seal and Open depend on it.
  ScopedEnv env(kProfileKeyFileVariable, dir.Write("key.txt", hex));
  const uint8_t kd[10] = {0, 0xA1, 0xA2, 0, 0, 0, 0, 0xA7, 0xA8, 0xA9};

  uint8_t key[16];
  // Library bytes 0 to 8 fill these nine places, five bytes of the caller's key data fill 2, 3, 8,
  // 10 and 13, and two sums fill 5 and 6, which makes 16.
  const int constantPositions[9] = {0, 1, 4, 7, 9, 11, 12, 14, 15};
  for (int i = 0; i < 9; ++i) key[constantPositions[i]] = static_cast<uint8_t>(i);
  key[2] = 0xA1, key[3] = 0xA2, key[8] = 0xA7, key[10] = 0xA8, key[13] = 0xA9;
  // The sums wrap to one byte: 0xA9 + 0xA2 is 0x14B and gives 0x4B; adding 0xA8 gives 0x1F3 and so
  // 0xF3.
  key[5] = static_cast<uint8_t>(0xA9 + 0xA2);
  key[6] = static_cast<uint8_t>(0xA8 + 0xA9 + 0xA2);
  // Every key byte is inverted and mixed with library bytes 9 to 24, so all 16 must be set before
  // this loop. Byte 0 goes from 0x00 to 0xFF and then, with 9, to 0xF6.
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(~key[i] ^ (9 + i));
  uint8_t c1[16], c2[16];
  // Library bytes 25 to 40 and 41 to 56, which uses up the 57.
  for (int i = 0; i < 16; ++i) c1[i] = static_cast<uint8_t>(25 + i), c2[i] = static_cast<uint8_t>(41 + i);

  uint32_t n = static_cast<uint32_t>(kText.size() + 32);
  Bytes expected(n, 0);
  expected[0] = 'I', expected[1] = 'I';
  Put32(expected, 20, n);
  std::memcpy(expected.data() + 32, kText.data(), kText.size());
  // The CRC has to be taken here, while the body is still plain and bytes 24 to 27 are still zero.
  Put32(expected, 24, BitwiseCrc(expected) | 0xFFFF0000u);
  Bytes work(n + 16);
  // Enciphers the 36 body bytes in place; the header stays readable.
  ASSERT_EQ(AESRegist(256, key, c1, c2, work.data(), n - 32, expected.data() + 32, expected.data() + 32), 0);

  EXPECT_EQ(Seal(kText, kd), expected);
  // Opens the container built by hand, not the one from Seal, so that the reader is tested
  // independently of the writer.
  Opened o = Open(dir.Write("c.ini", View(expected)), kd);
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.text, kText);
}

TEST(Container, LookupsRoundTrip) {
  ScratchDir dir;
  const uint8_t kd[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  std::string path = dir.Write("c.ini", View(Seal(kText, kd)));
  EXPECT_EQ(LLC_GetPrivateProfileInt2("dev", "port", 0, path.c_str(), 0, kd, nullptr), 7);
  char buf[32];
  // Section and key are matched without regard to case, and the surrounding quotes are dropped:
  // the result 10 is the length of the bare text.
  EXPECT_EQ(LLC_GetPrivateProfileString2("DEV", "Name", "", buf, sizeof buf, path.c_str(), 0, kd, nullptr), 10);
  EXPECT_STREQ(buf, "sensor one");
  LLCErrorTriple e{};
  LLCProfileHandle h = LLC_LoadPrivateProfile(path.c_str(), 1, kd, &e);
  ASSERT_NE(h, nullptr);
  // With a handle no file name is needed; the values come from the loaded table.
  EXPECT_EQ(LLC_GetPrivateProfileInt("dev", "port", 0, nullptr, h), 7);
  LLC_UnLoadPrivateProfile(h);
  // Wrong key data: the default, and 0x1000B for a load.
  EXPECT_EQ(LLC_GetPrivateProfileInt2("dev", "port", -1, path.c_str(), 0, nullptr, nullptr), -1);
  EXPECT_EQ(LLC_LoadPrivateProfile(path.c_str(), 1, nullptr, &e), nullptr);
  EXPECT_EQ(e.code, LLC_E_SETTINGS_FILE);
  EXPECT_EQ(e.position, 0x1000Bu);
  // Read as a plain file, a container is no settings text.
  EXPECT_EQ(LLC_GetPrivateProfileInt("dev", "port", -2, path.c_str(), nullptr), -2);
}

// Sealing in format 1 uses nothing random, so equal text and equal key data give identical files.
// That is what allows the comparison byte by byte.
TEST(Container, NullAndZeroKeyDataAreAlike) {
  ScratchDir dir;
  const uint8_t zeros[10] = {};
  std::string a = dir.Write("a.ini", View(Seal(kText, nullptr)));
  std::string b = dir.Write("b.ini", View(Seal(kText, zeros)));
  EXPECT_EQ(ReadFileBytes(a), ReadFileBytes(b));
  EXPECT_TRUE(Open(a, zeros).ok);
  EXPECT_TRUE(Open(b, nullptr).ok);
}

TEST(Container, Sizes) {
  ScratchDir dir;
  Bytes one = Seal("x");
  // One byte of text gives 33 bytes, the smallest container that opens.
  ASSERT_EQ(one.size(), 33u);
  Opened o = Open(dir.Write("33.ini", View(one)));
  ASSERT_TRUE(o.ok);
  EXPECT_EQ(o.text, "x");
  Bytes header(one.begin(), one.begin() + 32);
  // The length field is made right for 32 bytes, so the failure can only come from the missing
  // body. It is reported as too short, 0x10006, not as a bad header.
  Put32(header, 20, 32);
  EXPECT_EQ(Open(dir.Write("32.ini", View(header))).error.position, 0x10006u);
  EXPECT_EQ(Open(dir.Write("1.ini", "I")).error.position, 0x10006u);
}

TEST(Container, HeaderFailures) {
  ScratchDir dir;
  // The check value is left at zero. That does not matter, because the header is tested first and
  // 0x10007 is reported before any deciphering.
  Bytes file(64, 0);
  file[0] = 'I', file[1] = 'I';
  // The length field must equal the file size exactly: 63 and 65 are both refused for a file of 64
  // bytes.
  for (int delta : {-1, 1}) {
    Put32(file, 20, static_cast<uint32_t>(64 + delta));
    Opened o = Open(dir.Write("len.ini", View(file)));
    EXPECT_EQ(o.error.code, LLC_E_SETTINGS_FILE);
    EXPECT_EQ(o.error.detail, 0xA002u);
    EXPECT_EQ(o.error.position, 0x10007u);
  }
  // The right length is put back so that the lower-case letter is the only thing wrong.
  Put32(file, 20, 64);
  file[1] = 'i';
  EXPECT_EQ(Open(dir.Write("magic.ini", View(file))).error.position, 0x10007u);
}

TEST(Container, CheckValueCoversHeaderAndBody) {
  ScratchDir dir;
  const Bytes good = Seal(kText);
  ASSERT_TRUE(Open(dir.Write("good.ini", View(good))).ok);

  // The full CRC, without its 0xFF high bytes.
  Bytes image(good.begin(), good.begin() + 32);
  Put32(image, 24, 0);
  image.insert(image.end(), kText.begin(), kText.end());
  uint32_t crc = BitwiseCrc(image);
  // If the upper half of the CRC happened to be 0xFFFF, the full CRC would equal the stored value
  // and the next check would prove nothing.
  ASSERT_NE(crc >> 16, 0xFFFFu);
  Bytes full = good;
  Put32(full, 24, crc);
  // The low half is correct here, so the refusal shows that the reader compares all 32 bits.
  EXPECT_EQ(Open(dir.Write("full.ini", View(full))).error.position, 0x1000Bu);

  // Bytes 2 to 19 and 28 to 31 are not interpreted but checked.
  for (std::size_t at : {2u, 10u, 19u, 28u, 31u}) {
    SCOPED_TRACE(at);
    Bytes changed = good;
    changed[at] ^= 0x5A;
    EXPECT_EQ(Open(dir.Write("hdr.ini", View(changed))).error.position, 0x1000Bu);
    // With the check value made right again the same change is accepted, and the text still
    // deciphers, so these bytes have no part in the key.
    Reseal(changed, kText);
    Opened o = Open(dir.Write("hdr2.ini", View(changed)));
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.text, kText);
  }

  // A damaged body and a wrong key look the same.
  Bytes damaged = good;
  // Offset 40 is byte 8 of the body, after the 32 header bytes.
  damaged[40] ^= 1;
  EXPECT_EQ(Open(dir.Write("body.ini", View(damaged))).error.position, 0x1000Bu);
  // Differs from the null key data used for sealing, which counts as ten zeros, in its second byte
  // only.
  const uint8_t other[10] = {0, 1};
  Opened wrong = Open(dir.Write("key.ini", View(good)), other);
  EXPECT_EQ(wrong.error.code, LLC_E_SETTINGS_FILE);
  EXPECT_EQ(wrong.error.detail, 0xA002u);
  EXPECT_EQ(wrong.error.position, 0x1000Bu);
}

TEST(Container, EveryAllocationFailure) {
  ScratchDir dir;
  Bytes file = Seal(kText);
  std::string path = dir.Write("c.ini", View(file));
  uint32_t n = static_cast<uint32_t>(file.size());
  // `skip` is how many allocations succeed before one is refused: the file buffer, the working
  // copy, the keystream and the text record, in that order. The first three report the file size,
  // 68, as the detail.
  const struct {
    int skip;
    uint32_t position;
    uint32_t detail;
  } cases[] = {{0, 0x10003, n}, {1, 0x10008, n}, {2, 0x10009, n}, {3, 0x1000C, sizeof(ProfileText)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skip);
    // The observer holds a pointer to this local, so it must be removed before the round ends.
    uint64_t releases = 0;
    ::llc::testing::SetReleaseObserver([](const void*, std::size_t, void* r) { ++*static_cast<uint64_t*>(r); },
                                       &releases);
    uint64_t before = ::llc::testing::AllocationCount();
    ::llc::testing::FailAllocationAfter(c.skip);
    LLCErrorTriple e{};
    EXPECT_EQ(ProfileReadFile(path.c_str(), 1, nullptr, &e), nullptr);
    ::llc::testing::FailAllocationAfter(-1);
    ::llc::testing::SetReleaseObserver(nullptr, nullptr);
    EXPECT_EQ(e.code, LLC_E_MEMORY);
    EXPECT_EQ(e.detail, c.detail);
    EXPECT_EQ(e.position, c.position);
    // Every block obtained must be released again. The refused request is counted as well but gave
    // no block, hence the 1 taken off: with `skip` 2 there are three requests and two releases.
    EXPECT_EQ(releases, ::llc::testing::AllocationCount() - before - 1);
  }
}

TEST(Container, KeyFileOverride) {
  ScratchDir dir;
  std::string byDefault = dir.Write("d.ini", View(Seal(kText)));
  // 57 bytes of 0x77, a well-formed key file with other contents.
  std::string hex(114, '7');
  {
    ScopedEnv env(kProfileKeyFileVariable, dir.Write("key.txt", hex));
    // The override is usable but leads to another key, so the failure is that of the check value,
    // not of the key file.
    EXPECT_EQ(Open(byDefault).error.position, 0x1000Bu);
    std::string byOverride = dir.Write("o.ini", View(Seal(kText)));
    EXPECT_TRUE(Open(byOverride).ok);
  }
  {
    // An unusable override is an error for both reading and sealing; neither falls back to the
    // built-in key data.
    ScopedEnv env(kProfileKeyFileVariable, dir.Write("bad.txt", "not a key"));
    Opened o = Open(byDefault);
    EXPECT_EQ(o.error.code, LLC_E_SETTINGS_FILE);
    EXPECT_EQ(o.error.position, 0x1000Du);
    Bytes out(kText.size() + 32);
    LLCErrorTriple e{};
    EXPECT_EQ(LLC_SealPrivateProfile(kText.data(), static_cast<uint32_t>(kText.size()), nullptr, out.data(),
                                     static_cast<uint32_t>(out.size()), &e),
              LLC_E_SETTINGS_FILE);
    EXPECT_EQ(e.position, 0x1000Du);
  }
  // With the variable restored the first container opens again, so no key data is carried over
  // from an override.
  EXPECT_TRUE(Open(byDefault).ok);
}

TEST(Container, SealArguments) {
  uint8_t out[64];
  LLCErrorTriple e{};
  // One byte of text needs 33 bytes of container, so 32 is one too few.
  EXPECT_EQ(LLC_SealPrivateProfile("x", 1, nullptr, out, 32, &e), LLC_E_INVALID);
  EXPECT_EQ(LLC_SealPrivateProfile("x", 0, nullptr, out, 64, &e), LLC_E_INVALID);
  EXPECT_EQ(LLC_SealPrivateProfile(nullptr, 1, nullptr, out, 64, &e), LLC_E_INVALID);
  EXPECT_EQ(LLC_SealPrivateProfile("x", 1, nullptr, nullptr, 64, &e), LLC_E_INVALID);
  EXPECT_EQ(LLC_SealPrivateProfile("x", 1, nullptr, out, 64, nullptr), LLC_E_INVALID);
}

TEST(ReadPrivateProfileText, PlainAndEncrypted) {
  ScratchDir dir;
  std::string plain = dir.Write("p.ini", kText);
  uint32_t length = 0;
  LLCErrorTriple e{};
  void* t = LLC_ReadPrivateProfileText(plain.c_str(), 0, nullptr, &length, &e);
  ASSERT_NE(t, nullptr);
  // A plain text has no NUL at its end, so the string must be built with the length.
  EXPECT_EQ(std::string(static_cast<char*>(t), length), kText);
  LLCSafeFree(t);
  std::string missing = (dir.path() / "none").string();
  EXPECT_EQ(LLC_ReadPrivateProfileText(missing.c_str(), 0, nullptr, &length, &e), nullptr);
  EXPECT_EQ(e.position, 0x10001u);
}

// A body above 10,240 bytes makes the cipher allocate its own counter
// blocks: that allocation failing is the cipher's failure, 0x1000A.
TEST(Container, CipherAllocationFailure) {
  ScratchDir dir;
  // Sealing comes before the failure is armed, since its own allocations would otherwise use up
  // the count.
  std::string path = dir.Write("big.ini", View(Seal(std::string(20000, 'x'))));
  ::llc::testing::FailAllocationAfter(3);  // file, working copy, keystream, then the cipher's
  LLCErrorTriple e{};
  EXPECT_EQ(ProfileReadFile(path.c_str(), 1, nullptr, &e), nullptr);
  ::llc::testing::FailAllocationAfter(-1);
  // Although memory ran out, the code is that of a bad file, because a failure inside the cipher
  // is reported as the cipher's. For a small body the fourth request is the text record instead,
  // with LLC_E_MEMORY and 0x1000C.
  EXPECT_EQ(e.code, LLC_E_SETTINGS_FILE);
  EXPECT_EQ(e.detail, 0xA002u);
  EXPECT_EQ(e.position, 0x1000Au);
}

}  // namespace
}  // namespace llc
