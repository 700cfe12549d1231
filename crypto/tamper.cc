// The sensor image scrambler: a rotation of the index bits inside 256-byte
// blocks, and an XOR with a byte ramp that restarts every 512 bytes
// (crypto/tamper.h).
//
// An image whose size is not a whole number of blocks keeps its last,
// partial block in place (only the ramp covers it), so no byte outside the
// image is ever read or written.
#include <cstring>

#include "base/heap.h"
#include "crypto/scoped_wipe.h"
#include "crypto/tamper.h"
#include "llc/memory.h"

namespace llc {
namespace {

constexpr uint32_t kFieldMask = kTamperBlockBytes - 1;

// The rotation to the right, in places, that r stands for: 0 to B - 1.
uint32_t RightAmount(int32_t r) {
  const int32_t b = kTamperBlockBits;
  return static_cast<uint32_t>(((r % b) + b) % b);
}

}  // namespace

uint32_t TamperRotateIndex(uint32_t index, int32_t r) {
  const uint32_t k = RightAmount(r);
  const uint32_t low = index & kFieldMask;
  const uint32_t rotated = k == 0 ? low : ((low >> k) | (low << (kTamperBlockBits - k))) & kFieldMask;
  return (index & ~kFieldMask) | rotated;
}

int32_t TamperImageBytes(int32_t width, int32_t height) {
  return static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
}

int TamperPermute(const uint8_t* source, int32_t width, int32_t height, int32_t r,
                  uint8_t* destination) {
  const int32_t signedN = TamperImageBytes(width, height);
  if (signedN <= 0) return signedN == 0 ? 1 : 0;
  const auto n = static_cast<uint32_t>(signedN);
  HeapBlock working(LLCMAlloc(n));  // wiped on release: it holds the image
  if (!working) return 0;
  uint8_t* w = working.as<uint8_t>();

  // Where each byte of a block goes; the rotation is part of the key.
  uint8_t to[kTamperBlockBytes];
  crypto::ScopedWipe wipeTo(to);
  for (uint32_t j = 0; j < kTamperBlockBytes; ++j) to[j] = static_cast<uint8_t>(TamperRotateIndex(j, r));

  const uint32_t whole = n & ~kFieldMask;
  for (uint32_t base = 0; base < whole; base += kTamperBlockBytes) {
    const uint8_t* s = source + base;
    uint8_t* d = w + base;
    for (uint32_t j = 0; j < kTamperBlockBytes; ++j) d[to[j]] = s[j];
  }
  std::memcpy(w + whole, source + whole, n - whole);
  std::memcpy(destination, w, n);
  return 1;
}

void TamperXorRamp(const uint8_t* source, int32_t n, int32_t stepMode, uint32_t xorStart,
                   uint32_t xorRowStep, int32_t rotation, uint8_t* destination) {
  if (n < 1) return;
  const auto step = static_cast<uint8_t>(stepMode == 1 ? 1u : static_cast<uint32_t>(rotation));
  const auto legStep = static_cast<uint8_t>(xorRowStep);
  auto legStart = static_cast<uint8_t>(xorStart);
  const auto total = static_cast<uint32_t>(n);
  for (uint32_t off = 0; off < total; off += kTamperRampPeriod) {
    const uint32_t len = total - off < kTamperRampPeriod ? total - off : kTamperRampPeriod;
    const uint8_t* s = source + off;
    uint8_t* d = destination + off;
    for (uint32_t k = 0; k < len; ++k)
      d[k] = static_cast<uint8_t>(s[k] ^ static_cast<uint8_t>(legStart + k * step));
    legStart = static_cast<uint8_t>(legStart + legStep);
  }
}


int TamperEncrypt(const uint8_t* source, int32_t width, int32_t height, int32_t stepMode, uint32_t xorStart,
                  uint32_t xorRowStep, int32_t rotation, uint8_t* destination) {
  const int32_t n = TamperImageBytes(width, height);
  if (n == 0) return 1;
  if (n < 0 || source == nullptr || destination == nullptr) return 0;
  if (TamperPermute(source, width, height, rotation, destination) == 0) return 0;
  TamperXorRamp(destination, n, stepMode, xorStart, xorRowStep, rotation, destination);
  return 1;
}

int TamperDecrypt(const uint8_t* source, int32_t width, int32_t height, int32_t stepMode, uint32_t xorStart,
                  uint32_t xorRowStep, int32_t rotation, uint8_t* destination) {
  if (xorStart == 0 && xorRowStep == 0 && rotation == 0) return 0;
  const int32_t n = TamperImageBytes(width, height);
  if (n == 0) return 1;
  if (n < 0 || source == nullptr || destination == nullptr) return 0;
  TamperXorRamp(source, n, stepMode, xorStart, xorRowStep, rotation, destination);
  const auto inverse = static_cast<int32_t>(0u - static_cast<uint32_t>(rotation));
  return TamperPermute(destination, width, height, inverse, destination);
}

int TamperParameters(uint16_t seed, uint32_t offset, uint32_t mode, uint32_t* first, uint32_t* second,
                     uint32_t* third) {
  if (seed == 0 || first == nullptr || second == nullptr || third == nullptr) return 0;
  const uint32_t s = seed + offset;
  const uint32_t t = mode == 1 ? s : ~s;
  *first = t & 0xFF;
  *second = (s % kTamperSecondModulus) * kTamperSecondMultiplier + kTamperSecondAddend;
  *third = t % kTamperThirdModulus + kTamperThirdAddend;
  return 1;
}

}  // namespace llc
