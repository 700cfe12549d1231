// OpenSSL as an independent oracle for the cipher, the counter mode and the
// AESRegist derivation: random keys, counters (some carrying through many
// bytes) and lengths. Linked into this test only.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <random>
#include <vector>

#include "crypto/aes.h"
#include "crypto/aes_counter.h"
#include "llc/aes.h"

namespace {

using Buf = std::vector<uint8_t>;

// One OpenSSL cipher pass over `in` (no padding).
Buf OpenSsl(const EVP_CIPHER* cipher, const uint8_t* key, const uint8_t* iv, const Buf& in,
            bool encrypt = true) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Buf out(in.size() + 16);
  int n = 0, tail = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, key, iv, encrypt ? 1 : 0), 1);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &tail), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<std::size_t>(n + tail));
  return out;
}

const EVP_CIPHER* Ctr(uint32_t bits) { return bits == 128 ? EVP_aes_128_ctr() : EVP_aes_256_ctr(); }

Buf Random(std::mt19937& rng, std::size_t n) {
  Buf b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

TEST(AesPeer, BlockCipherMatchesOpenSslEcb) {
  std::mt19937 rng(1);
  const EVP_CIPHER* ecb[] = {EVP_aes_128_ecb(), EVP_aes_192_ecb(), EVP_aes_256_ecb()};
  for (uint32_t impl : {0u, 1u}) {
    if (impl == 1 && !llc::HardwareAESAvailable()) continue;
    for (int size = 0; size < 3; ++size) {
      const uint32_t bits = 128 + 64 * static_cast<uint32_t>(size);
      for (int round = 0; round < 10; ++round) {
        Buf key = Random(rng, bits / 8), data = Random(rng, 16 * (1 + rng() % 50));
        const auto n = static_cast<uint32_t>(data.size());
        for (uint32_t direction : {0u, 1u}) {
          llc::AESContext ctx;
          ASSERT_EQ(llc::AESSetKey(&ctx, key.data(), direction, bits, impl), 0);
          Buf ours(n);
          ASSERT_EQ(llc::AESCryptBlocks(&ctx, ours.data(), data.data(), n), 0);
          ASSERT_EQ(ours, OpenSsl(ecb[size], key.data(), nullptr, data, direction == 0))
              << "impl " << impl << ", " << bits << " bits, direction " << direction;
        }
      }
    }
  }
}

TEST(AesPeer, CounterStreamMatchesOpenSslCtr) {
  std::mt19937 rng(2);
  for (int round = 0; round < 120; ++round) {
    const uint32_t bits = round % 2 ? 256 : 128;
    Buf key = Random(rng, bits / 8), counter = Random(rng, 16);
    // Every fourth counter ends in a long run of 0xFF, so the increment
    // carries through up to all 128 bits.
    if (round % 4 == 0) {
      const std::size_t from = rng() % 16;
      std::memset(counter.data() + from, 0xFF, 16 - from);
    }
    const uint32_t length = 16 * (1 + rng() % (round % 10 == 0 ? 2000 : 64));
    const Buf expect = OpenSsl(Ctr(bits), key.data(), counter.data(), Buf(length, 0));
    Buf ours(length);
    ASSERT_EQ(AESCounterStream(bits, key.data(), counter.data(), ours.data(), length), 0);
    ASSERT_EQ(ours, expect) << "round " << round;
    ASSERT_EQ(llc::AESCounterStreamWith(0, bits, key.data(), counter.data(), ours.data(), length),
              0);
    ASSERT_EQ(ours, expect) << "portable, round " << round;
  }
}

// The derivation written out with OpenSSL primitives: t1 and t2 encipher
// counter2 and counter1 under the 16-byte key, the working key comes from
// t1 and t2, and the data is XORed with the working key's stream from t2.
Buf RegistByOpenSsl(uint32_t bits, const Buf& key, const Buf& c1, const Buf& c2, const Buf& in) {
  const Buf t1 = OpenSsl(EVP_aes_128_ecb(), key.data(), nullptr, c2);
  const Buf t2 = OpenSsl(EVP_aes_128_ecb(), key.data(), nullptr, c1);
  Buf working;
  if (bits == 128) {
    working = OpenSsl(EVP_aes_128_ecb(), t1.data(), nullptr, t2);
  } else {
    Buf kt = t1;
    kt.insert(kt.end(), t2.begin(), t2.end());
    working = OpenSsl(EVP_aes_256_ctr(), kt.data(), t2.data(), Buf(32, 0));
  }
  return OpenSsl(Ctr(bits), working.data(), t2.data(), in);
}

TEST(AesPeer, RegistMatchesTheDerivationWithOpenSsl) {
  std::mt19937 rng(3);
  for (int round = 0; round < 60; ++round) {
    const uint32_t bits = round % 2 ? 256 : 128;
    Buf key = Random(rng, 16), c1 = Random(rng, 16), c2 = Random(rng, 16);
    if (round % 5 == 0) std::memset(c1.data() + 8, 0xFF, 8);
    const uint32_t length = 1 + rng() % (round % 10 == 0 ? 20000 : 300);
    Buf in = Random(rng, length), out(length), work((length + 15) / 16 * 16);
    ASSERT_EQ(AESRegist(bits, key.data(), c1.data(), c2.data(), work.data(), length, in.data(),
                        out.data()),
              0);
    ASSERT_EQ(out, RegistByOpenSsl(bits, key, c1, c2, in)) << "round " << round;
  }
}

}  // namespace
