// The image scrambler: round trips over a table of sizes, rotations and
// step modes; the block permutation and the ramp against their definitions;
// the partial last block; refusals and allocation failures.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "base/heap.h"
#include "crypto/tamper.h"
#include "llc/tamper.h"

namespace {

using Buf = std::vector<uint8_t>;
constexpr int32_t kB = llc::kTamperBlockBits;
constexpr uint32_t kP = llc::kTamperRampPeriod;

Buf Image(std::size_t n) {
  Buf b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 131 + (i >> 8) * 7 + 1);
  return b;
}

struct Params {
  int32_t stepMode;
  uint32_t xorStart, xorRowStep;
  int32_t rotation;
};

class TamperTest : public ::testing::Test {
 protected:
  void TearDown() override { llc::testing::FailAllocationAfter(-1); }
};

// Scrambling then unscrambling restores the image, separately and in place,
// for whole and partial blocks and every kind of rotation.
TEST_F(TamperTest, RoundTrips) {
  struct Size {
    int32_t w, h;
  } sizes[] = {{640, 480}, {32, 8}, {300, 1}, {17, 1}, {1, 1}, {255, 3}, {256, 257}};
  const int32_t rotations[] = {-kB - 1, -kB, -3, -1, 0, 1, 3, kB - 1, kB, kB + 1, 2 * kB + 3,
                               INT_MIN, INT_MAX};
  for (const auto& size : sizes) {
    const std::size_t n = static_cast<std::size_t>(size.w) * static_cast<std::size_t>(size.h);
    const Buf image = Image(n);
    for (int32_t rotation : rotations) {
      for (int32_t stepMode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " rotation " << rotation
                                        << " step mode " << stepMode);
        const Params p{stepMode, 0x5A, rotation == 0 ? 0x13u : 0xFFFFFF07u, rotation};
        Buf scrambled(n), back(n);
        ASSERT_EQ(USBTamper_Encrypt(image.data(), size.w, size.h, p.stepMode, p.xorStart,
                                    p.xorRowStep, p.rotation, scrambled.data()),
                  1);
        if (n >= 4) {
          EXPECT_NE(scrambled, image);
        }
        ASSERT_EQ(USBTamper_Decrypt(scrambled.data(), size.w, size.h, p.stepMode, p.xorStart,
                                    p.xorRowStep, p.rotation, back.data()),
                  1);
        EXPECT_EQ(back, image);
        Buf inPlace = image;
        ASSERT_EQ(USBTamper_Encrypt(inPlace.data(), size.w, size.h, p.stepMode, p.xorStart,
                                    p.xorRowStep, p.rotation, inPlace.data()),
                  1);
        EXPECT_EQ(inPlace, scrambled);
        ASSERT_EQ(USBTamper_Decrypt(inPlace.data(), size.w, size.h, p.stepMode, p.xorStart,
                                    p.xorRowStep, p.rotation, inPlace.data()),
                  1);
        EXPECT_EQ(inPlace, image);
      }
    }
  }
}

// The permutation moves byte j of each block to j rotated right by r bits
// within the low B bits (left for negative r).
TEST_F(TamperTest, PermutationRotatesTheLowIndexBits) {
  const uint32_t n = 3 * llc::kTamperBlockBytes;
  Buf src(n), dst(n);
  for (uint32_t i = 0; i < n; ++i) src[i] = static_cast<uint8_t>(i * 7 + i / 256);
  for (int32_t r : {1, -1, 3, -5, kB}) {
    ASSERT_EQ(llc::TamperPermute(src.data(), static_cast<int32_t>(n), 1, r, dst.data()), 1);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t low = i & 0xFF;
      const uint32_t k = static_cast<uint32_t>(((r % kB) + kB) % kB);
      const uint32_t to = (i & ~0xFFu) | (((low >> k) | (low << (kB - k))) & 0xFF);
      ASSERT_EQ(dst[to], src[i]) << "r " << r << " index " << i;
    }
  }
  EXPECT_EQ(llc::TamperRotateIndex(0x301, 1), 0x380u);
  EXPECT_EQ(llc::TamperRotateIndex(0x380, -1), 0x301u);
  EXPECT_EQ(llc::TamperRotateIndex(0x1FF, 5), 0x1FFu);
}

// Rotations that differ by B permute alike; with step mode 1 the ramp does
// not depend on the rotation, so the scrambled images are equal.
TEST_F(TamperTest, RotationsModuloTheBlockWidth) {
  const Buf image = Image(4096);
  auto scramble = [&](int32_t r) {
    Buf out(image.size());
    EXPECT_EQ(USBTamper_Encrypt(image.data(), 64, 64, 1, 9, 4, r, out.data()), 1);
    return out;
  };
  EXPECT_EQ(scramble(kB + 1), scramble(1));
  EXPECT_EQ(scramble(3), scramble(3 - kB));
  EXPECT_EQ(scramble(-2), scramble(kB - 2));
  EXPECT_EQ(scramble(kB), scramble(0));
  EXPECT_NE(scramble(1), scramble(2));
}

// The ramp over a zero image with the identity permutation is the ramp
// itself: it restarts after exactly P bytes.
TEST_F(TamperTest, RampRestartsAfterThePeriod) {
  const uint32_t n = 3 * kP + 5;
  for (int32_t stepMode : {1, 0}) {
    const int32_t rotation = stepMode == 1 ? 0 : kB;  // identity; step 8 in mode 0
    const uint32_t step = stepMode == 1 ? 1 : static_cast<uint32_t>(kB);
    Buf zero(n, 0), out(n);
    ASSERT_EQ(USBTamper_Encrypt(zero.data(), static_cast<int32_t>(n), 1, stepMode, 0x1F0, 0x22,
                                rotation, out.data()),
              1);
    EXPECT_EQ(out[0], 0xF0);
    EXPECT_EQ(out[kP - 1], static_cast<uint8_t>(0xF0 + (kP - 1) * step));
    EXPECT_EQ(out[kP], static_cast<uint8_t>(0xF0 + 0x22));
    EXPECT_EQ(out[2 * kP], static_cast<uint8_t>(0xF0 + 2 * 0x22));
    EXPECT_EQ(out[3 * kP + 4], static_cast<uint8_t>(0xF0 + 3 * 0x22 + 4 * step));
  }
}

// Rotation 0 and step mode 0: the permutation is the identity and every leg
// XORs one constant byte.
TEST_F(TamperTest, RotationZeroStepModeZeroXorsAConstantPerLeg) {
  const Buf image = Image(2 * kP);
  Buf out(image.size());
  ASSERT_EQ(USBTamper_Encrypt(image.data(), static_cast<int32_t>(kP), 2, 0, 0x40, 0x03, 0,
                              out.data()),
            1);
  for (uint32_t i = 0; i < image.size(); ++i)
    ASSERT_EQ(out[i] ^ image[i], i < kP ? 0x40 : 0x43) << i;
}

// The bytes of a last, partial block stay in place; only the ramp covers
// them. The buffers are exactly N bytes, so a stray access shows under ASan.
TEST_F(TamperTest, PartialLastBlockStaysInPlace) {
  const int32_t n = 3 * 256 + 44;
  const Buf image = Image(static_cast<std::size_t>(n));
  Buf zero(image.size(), 0), ramp(image.size()), out(image.size());
  ASSERT_EQ(USBTamper_Encrypt(zero.data(), n, 1, 1, 7, 5, 0, ramp.data()), 1);
  ASSERT_EQ(USBTamper_Encrypt(image.data(), n, 1, 1, 7, 5, 3, out.data()), 1);
  for (int32_t i = 3 * 256; i < n; ++i) ASSERT_EQ(out[i], image[i] ^ ramp[i]) << i;
}

TEST_F(TamperTest, DecryptRefusesAllZeroParameters) {
  const Buf image = Image(512);
  Buf out(512, 0xEE), scrambled(512);
  EXPECT_EQ(USBTamper_Decrypt(image.data(), 16, 32, 1, 0, 0, 0, out.data()), 0);
  EXPECT_EQ(out, Buf(512, 0xEE));
  // Scrambling with them is allowed: step 1, identity permutation.
  EXPECT_EQ(USBTamper_Encrypt(image.data(), 16, 32, 1, 0, 0, 0, scrambled.data()), 1);
  EXPECT_EQ(scrambled[3], image[3] ^ 3);
  // Only the whole 32-bit values count: a high bit is not zero.
  EXPECT_EQ(USBTamper_Decrypt(scrambled.data(), 16, 32, 1, 0x100, 0, 0, out.data()), 1);
}

TEST_F(TamperTest, EmptyNegativeAndNullImages) {
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(USBTamper_Encrypt(b, 0, 5, 1, 1, 1, 1, b), 1);
  EXPECT_EQ(USBTamper_Decrypt(b, 7, 0, 1, 1, 1, 1, b), 1);
  EXPECT_EQ(USBTamper_Encrypt(b, -2, 2, 1, 1, 1, 1, b), 0);
  EXPECT_EQ(USBTamper_Decrypt(b, 2, -2, 1, 1, 1, 1, b), 0);
  EXPECT_EQ(USBTamper_Encrypt(nullptr, 2, 2, 1, 1, 1, 1, b), 0);
  EXPECT_EQ(USBTamper_Decrypt(b, 2, 2, 1, 1, 1, 1, nullptr), 0);
  EXPECT_EQ(Buf(b, b + 4), (Buf{1, 2, 3, 4}));
}

TEST_F(TamperTest, FailedAllocation) {
  const Buf image = Image(1024);
  Buf out(1024, 0xEE), scrambled(1024);
  llc::testing::FailAllocationAfter(0);
  EXPECT_EQ(USBTamper_Encrypt(image.data(), 32, 32, 1, 9, 9, 2, out.data()), 0);
  EXPECT_EQ(out, Buf(1024, 0xEE)) << "nothing written";

  ASSERT_EQ(USBTamper_Encrypt(image.data(), 32, 32, 1, 9, 9, 2, scrambled.data()), 1);
  Buf unramped(1024);
  llc::TamperXorRamp(scrambled.data(), 1024, 1, 9, 9, 2, unramped.data());
  llc::testing::FailAllocationAfter(0);
  EXPECT_EQ(USBTamper_Decrypt(scrambled.data(), 32, 32, 1, 9, 9, 2, out.data()), 0);
  EXPECT_EQ(out, unramped) << "the ramp is removed, the permutation is not";
}

TEST(GetEncryptParam, SeedsModesAndTheFormatConstants) {
  uint32_t a = 11, b = 22, c = 33;
  EXPECT_EQ(GetEncryptParam(0, 5, 1, &a, &b, &c), 0);
  EXPECT_EQ(GetEncryptParam(0, 0xFFFFFFFF, 0, &a, &b, &c), 0);
  EXPECT_EQ(a + b + c, 66u) << "outputs unchanged";
  EXPECT_EQ(GetEncryptParam(7, 0, 1, nullptr, &b, &c), 0);

  // Seed 0x1234 + offset 5 = 4665: first 0x39, second (4665 mod 251)*3+17,
  // third (4665 mod 7)+1 (docs/tamper-format.md).
  ASSERT_EQ(GetEncryptParam(0x1234, 5, 1, &a, &b, &c), 1);
  EXPECT_EQ(a, 0x39u);
  EXPECT_EQ(b, 147u * 3 + 17);
  EXPECT_EQ(c, 4u);

  // Mode 0 complements s for first and third; second uses s in both modes.
  for (uint16_t seed : {uint16_t{1}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
    for (uint32_t offset : {0u, 77u, 0xFFFFFFF0u}) {
      uint32_t a1, b1, c1, a0, b0, c0;
      ASSERT_EQ(GetEncryptParam(seed, offset, 1, &a1, &b1, &c1), 1);
      ASSERT_EQ(GetEncryptParam(seed, offset, 0, &a0, &b0, &c0), 1);
      EXPECT_EQ(a1 ^ a0, 0xFFu);
      EXPECT_EQ(b1, b0);
      const uint32_t s = seed + offset;
      EXPECT_EQ(c0, ~s % 7 + 1);
      EXPECT_EQ(c1, s % 7 + 1);
    }
  }
  // Any mode other than 1 behaves as 0.
  uint32_t a2, b2, c2, a0, b0, c0;
  GetEncryptParam(99, 1, 2, &a2, &b2, &c2);
  GetEncryptParam(99, 1, 0, &a0, &b0, &c0);
  EXPECT_EQ(a2, a0);
  EXPECT_EQ(c2, c0);
}

// Parameters from GetEncryptParam give round trips (first as xorStart,
// second as xorRowStep, third as rotation).
TEST(GetEncryptParam, ParametersRoundTrip) {
  const Buf image = Image(640 * 48);
  for (uint16_t seed = 1; seed < 2000; seed += 97) {
    uint32_t first, second, third;
    ASSERT_EQ(GetEncryptParam(seed, 1000, seed % 2, &first, &second, &third), 1);
    ASSERT_GE(third, 1u);
    ASSERT_LE(third, static_cast<uint32_t>(kB - 1));
    Buf s(image.size()), back(image.size());
    const auto r = static_cast<int32_t>(third);
    ASSERT_EQ(USBTamper_Encrypt(image.data(), 640, 48, 0, first, second, r, s.data()), 1);
    ASSERT_EQ(USBTamper_Decrypt(s.data(), 640, 48, 0, first, second, r, back.data()), 1);
    ASSERT_EQ(back, image) << seed;
  }
}

}  // namespace
