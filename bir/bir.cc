// BIRs and their handles (bir/bir.h).
#include "bir/bir.h"

#include <cstddef>
#include <cstring>

#include "llc/memory.h"

namespace llc {

// The layout that client libraries share by address.
static_assert(offsetof(BIR, Length) == 0);
static_assert(offsetof(BIR, HeaderVersion) == 4);
static_assert(offsetof(BIR, Type) == 5);
static_assert(offsetof(BIR, FormatOwner) == 6);
static_assert(offsetof(BIR, FormatID) == 8);
static_assert(offsetof(BIR, Quality) == 10);
static_assert(offsetof(BIR, Purpose) == 11);
static_assert(offsetof(BIR, FactorsMask) == 12);
static_assert(offsetof(BIR, BiometricData) == LLC_BIR_HEADER_BYTES);
static_assert(offsetof(BIR, Signature) == LLC_BIR_HEADER_BYTES + sizeof(void*));
static_assert(sizeof(BIR) == LLC_BIR_HEADER_BYTES + 2 * sizeof(void*));
static_assert(offsetof(InputBIR, Pointer) == sizeof(void*));
static_assert(sizeof(InputBIR) == 2 * sizeof(void*));
static_assert(sizeof(BIRHandle) == sizeof(void*));
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(BIR) == 24 && offsetof(BIR, Signature) == 20);
static_assert(sizeof(InputBIR) == 8 && offsetof(InputBIR, Pointer) == 4);
#endif

namespace {

constexpr std::size_t kUuidBytes = 16;

}  // namespace

uint32_t BioDataBytes(const BIR& bir) {
  return bir.Length > LLC_BIR_HEADER_BYTES ? bir.Length - LLC_BIR_HEADER_BYTES : 0;
}

uint32_t BirAllocEmpty(BIR** out) {
  auto* bir = static_cast<BIR*>(LLCMAlloc(sizeof(BIR)));
  if (bir == nullptr) return LLC_BIR_E_MEMORY;
  *bir = BIR{};
  bir->Type = 4;
  bir->Purpose = 1;
  bir->FactorsMask = 0x00010000u;
  *out = bir;
  return LLC_BIR_OK;
}

uint32_t BirFree(BIR** bir) {
  BIR* b = *bir;
  if (b == nullptr) return LLC_BIR_OK;
  LLCSafeFree(b->BiometricData);
  b->BiometricData = nullptr;
  LLCSafeFree(b->Signature);
  b->Signature = nullptr;
  LLCSafeFree(b);
  *bir = nullptr;
  return LLC_BIR_OK;
}

uint32_t BirResolveInput(const InputBIR& input, BIR** out) {
  BIR* bir = nullptr;
  switch (input.Form) {
    case LLC_INPUT_BIR_HANDLE: {
      const auto* handle = static_cast<const BIRHandle*>(input.Pointer);
      if (handle == nullptr) return LLC_BIR_E_NO_BIR;
      bir = BirFromHandle(*handle);
      break;
    }
    case LLC_INPUT_BIR_FULL:
      bir = static_cast<BIR*>(input.Pointer);
      break;
    default:  // a database key, or a form this library does not know
      return LLC_BIR_E_NO_BIR;
  }
  if (bir == nullptr) return LLC_BIR_E_NO_BIR;
  if (out != nullptr) *out = bir;
  return LLC_BIR_OK;
}

uint32_t UuidFromText(uint8_t* uuid16, const char* text) {
  const std::size_t len = text != nullptr ? std::strlen(text) : 0;
  const std::size_t n = len < kUuidBytes ? len : kUuidBytes;
  if (n != 0) std::memcpy(uuid16, text, n);
  std::memset(uuid16 + n, 0, kUuidBytes - n);
  return len > kUuidBytes ? 0 : 1;
}

char* UuidToNewText(char** text, const uint8_t* uuid16) {
  LLCSafeFree(*text);
  *text = nullptr;
  auto* fresh = static_cast<char*>(LLCMAlloc(kUuidBytes + 1));
  if (fresh != nullptr) {
    std::size_t n = 0;
    while (n < kUuidBytes && uuid16[n] != 0) ++n;
    std::memcpy(fresh, uuid16, n);
    fresh[n] = '\0';
  }
  *text = fresh;
  return fresh;
}

}  // namespace llc
