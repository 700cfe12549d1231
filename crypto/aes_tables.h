// The constant tables of the table-driven AES, computed by the compiler from
// the definitions of FIPS-197: the S-box is the multiplicative inverse in
// GF(2^8) (modulo x^8 + x^4 + x^3 + x + 1) followed by the affine map, and
// every other table is built from it and from the MixColumns coefficients.
// Nothing here is typed in; a wrong formula shows up in the FIPS-197 vectors.
//
// Word layout: a column word holds row 0 in its low byte (little-endian), so
// entry x of Te0 has the bytes 2s, s, s, 3s in memory order (s = S-box(x)),
// and Te1..Te3 are Te0 rotated by one, two and three bytes.
#ifndef LLC_CRYPTO_AES_TABLES_H_
#define LLC_CRYPTO_AES_TABLES_H_

#include <array>
#include <cstdint>

namespace llc::crypto {

using Table = std::array<uint32_t, 256>;

// Multiplication in GF(2^8) with the AES polynomial.
constexpr uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
    b >>= 1;
  }
  return product;
}

// Multiplicative inverse, with 0 mapped to 0: a^254 = a^-1.
constexpr uint8_t GfInverse(uint8_t a) {
  uint8_t result = 1;
  uint8_t power = a;
  for (int e = 254; e != 0; e >>= 1) {
    if (e & 1) result = GfMul(result, power);
    power = GfMul(power, power);
  }
  return a == 0 ? 0 : result;
}

constexpr uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr uint8_t SBoxEntry(uint8_t x) {
  uint8_t b = GfInverse(x);
  return static_cast<uint8_t>(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
}

constexpr std::array<uint8_t, 256> MakeSBox() {
  std::array<uint8_t, 256> s{};
  for (int x = 0; x < 256; ++x) s[x] = SBoxEntry(static_cast<uint8_t>(x));
  return s;
}

constexpr std::array<uint8_t, 256> MakeInvSBox() {
  std::array<uint8_t, 256> inv{};
  const auto s = MakeSBox();
  for (int x = 0; x < 256; ++x) inv[s[x]] = static_cast<uint8_t>(x);
  return inv;
}

inline constexpr std::array<uint8_t, 256> kSBox = MakeSBox();
inline constexpr std::array<uint8_t, 256> kInvSBox = MakeInvSBox();

constexpr uint32_t Rotl32(uint32_t x, int n) { return n == 0 ? x : (x << n) | (x >> (32 - n)); }

// A column word from four row bytes: c0 in the low byte.
constexpr uint32_t Column(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3) {
  return uint32_t{c0} | uint32_t{c1} << 8 | uint32_t{c2} << 16 | uint32_t{c3} << 24;
}

// Entry x: the column that row byte v(x) contributes through the matrix
// column (m0, m1, m2, m3), rotated by `bytes` rows.
template <typename Value>
constexpr Table MakeColumnTable(Value v, uint8_t m0, uint8_t m1, uint8_t m2, uint8_t m3,
                                int bytes) {
  Table t{};
  for (int x = 0; x < 256; ++x) {
    uint8_t s = v(static_cast<uint8_t>(x));
    t[x] = Rotl32(Column(GfMul(s, m0), GfMul(s, m1), GfMul(s, m2), GfMul(s, m3)), 8 * bytes);
  }
  return t;
}

constexpr uint8_t FromSBox(uint8_t x) { return kSBox[x]; }
constexpr uint8_t FromInvSBox(uint8_t x) { return kInvSBox[x]; }
constexpr uint8_t Plain(uint8_t x) { return x; }

// The tables of one direction, contiguous so that one base register reaches
// all five: t[0..3] are Te0..Te3 (MixColumns: row 0 of a column enters the
// output as (2, 1, 1, 3)·s) or Td0..Td3 (InvMixColumns: (14, 9, 13, 11)·s
// with s from the inverse S-box); `last` is the S-box (or inverse S-box) with
// each entry in all four bytes, masked to one row in the last round.
struct alignas(64) CipherTables {
  Table t[4];
  Table last;
};

template <typename Value>
constexpr CipherTables MakeCipherTables(Value v, uint8_t m0, uint8_t m1, uint8_t m2, uint8_t m3) {
  CipherTables c{};
  for (int r = 0; r < 4; ++r) c.t[r] = MakeColumnTable(v, m0, m1, m2, m3, r);
  c.last = MakeColumnTable(v, 1, 1, 1, 1, 0);
  return c;
}

inline constexpr CipherTables kEncipherTables = MakeCipherTables(FromSBox, 2, 1, 1, 3);
inline constexpr CipherTables kDecipherTables = MakeCipherTables(FromInvSBox, 14, 9, 13, 11);
// InvMixColumns of a plain byte, for preparing the deciphering round keys.
inline constexpr Table kImc0 = MakeColumnTable(Plain, 14, 9, 13, 11, 0);
inline constexpr Table kImc1 = MakeColumnTable(Plain, 14, 9, 13, 11, 1);
inline constexpr Table kImc2 = MakeColumnTable(Plain, 14, 9, 13, 11, 2);
inline constexpr Table kImc3 = MakeColumnTable(Plain, 14, 9, 13, 11, 3);

// Round constants x^(i) in GF(2^8), in the low byte of a word.
constexpr std::array<uint32_t, 10> MakeRcon() {
  std::array<uint32_t, 10> r{};
  uint8_t v = 1;
  for (auto& w : r) {
    w = v;
    v = GfMul(v, 2);
  }
  return r;
}
inline constexpr std::array<uint32_t, 10> kRcon = MakeRcon();

// Spot checks of the derivation against values that FIPS-197 prints.
static_assert(kSBox[0x00] == 0x63 && kSBox[0x53] == 0xED && kSBox[0xFF] == 0x16);
static_assert(kInvSBox[0x63] == 0x00 && kInvSBox[0x00] == 0x52);
static_assert(GfMul(0x57, 0x13) == 0xFE);
static_assert(kRcon[8] == 0x1B && kRcon[9] == 0x36);
static_assert(kEncipherTables.t[0][0x00] == 0xA56363C6u);  // bytes c6 63 63 a5
static_assert(kEncipherTables.t[1][0x00] == 0x6363C6A5u);
static_assert(kDecipherTables.t[0][0x00] == 0x50A7F451u);  // 14·52, 9·52, 13·52, 11·52

}  // namespace llc::crypto

#endif  // LLC_CRYPTO_AES_TABLES_H_
