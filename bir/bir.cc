// BIRs and their handles: creating and releasing a record with its two
// blocks, converting between a record and its handle (the address itself),
// resolving an input BIR, and moving short texts into and out of the 16-byte
// UUID fields.
#include "llc/bir.h"

#include <cstddef>
#include <cstring>

#include "bir/bir_internal.h"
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

BIR* BirFromHandle(BIRHandle handle) { return reinterpret_cast<BIR*>(handle); }

}  // namespace

uint32_t BioDataBytes(const BIR& bir) {
  return bir.Length > LLC_BIR_HEADER_BYTES ? bir.Length - LLC_BIR_HEADER_BYTES : 0;
}

}  // namespace llc

extern "C" {

LLC_API uint32_t Bmv_AllocEmptyBIR(BIR** out) {
  if (out == nullptr) return LLC_BIR_E_NULL;
  auto* bir = static_cast<BIR*>(LLCMAlloc(sizeof(BIR)));
  if (bir == nullptr) return LLC_BIR_E_MEMORY;
  *bir = BIR{};
  bir->Type = 4;
  bir->Purpose = 1;
  bir->FactorsMask = 0x00010000u;
  *out = bir;
  return LLC_BIR_OK;
}

LLC_API uint32_t Bmv_FreeBIR(BIR** bir) {
  if (bir == nullptr) return LLC_BIR_E_NULL;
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

LLC_API BIRHandle Bmv_GetHandleFromBIR(BIR* bir) { return reinterpret_cast<BIRHandle>(bir); }

LLC_API uint32_t Bmv_GetBIRFromHandle(BIRHandle handle, BIR** out) {
  if (out != nullptr) *out = llc::BirFromHandle(handle);
  return LLC_BIR_OK;
}

LLC_API uint32_t Bmv_GetHeaderFromHandle(BIRHandle handle, void* header16) {
  const BIR* bir = llc::BirFromHandle(handle);
  if (bir == nullptr) return LLC_BIR_E_NO_BIR;
  if (header16 != nullptr) std::memcpy(header16, bir, LLC_BIR_HEADER_BYTES);
  return LLC_BIR_OK;
}

LLC_API uint32_t Bmv_FreeBIRHandle(BIRHandle) { return LLC_BIR_OK; }

// A handle or record that leads nowhere (a null pointer in the input, or a
// null BIR behind the handle) gives 10 rather than a null BIR reported as
// found, so that no caller goes on to follow it.
LLC_API uint32_t Bmv_GetBIRPtr(const InputBIR* input, BIR** out) {
  if (input == nullptr) return LLC_BIR_E_NULL;
  BIR* bir = nullptr;
  switch (input->Form) {
    case LLC_INPUT_BIR_HANDLE: {
      const auto* handle = static_cast<const BIRHandle*>(input->Pointer);
      if (handle == nullptr) return LLC_BIR_E_NO_BIR;
      bir = llc::BirFromHandle(*handle);
      break;
    }
    case LLC_INPUT_BIR_FULL:
      bir = static_cast<BIR*>(input->Pointer);
      break;
    default:  // a database key, or a form this library does not know
      return LLC_BIR_E_NO_BIR;
  }
  if (bir == nullptr) return LLC_BIR_E_NO_BIR;
  if (out != nullptr) *out = bir;
  return LLC_BIR_OK;
}

LLC_API uint32_t Bmv_GetBioDataBytes(const BIR* header, uint32_t* out) {
  if (header == nullptr || out == nullptr) return LLC_BIR_E_NULL;
  *out = llc::BioDataBytes(*header);
  return LLC_BIR_OK;
}

LLC_API uint32_t Bmv_MakeUUIDFromStr(uint8_t* uuid16, const char* text) {
  if (uuid16 == nullptr) return 0;
  const std::size_t len = text != nullptr ? std::strlen(text) : 0;
  const std::size_t n = len < llc::kUuidBytes ? len : llc::kUuidBytes;
  if (n != 0) std::memcpy(uuid16, text, n);
  std::memset(uuid16 + n, 0, llc::kUuidBytes - n);
  return len > llc::kUuidBytes ? 0 : 1;
}

LLC_API char* Bmg_ReAllocStrFromUUID(char** text, const uint8_t* uuid16) {
  if (text == nullptr || uuid16 == nullptr) return nullptr;
  LLCSafeFree(*text);
  *text = nullptr;
  auto* fresh = static_cast<char*>(LLCMAlloc(llc::kUuidBytes + 1));
  if (fresh != nullptr) {
    std::size_t n = 0;
    while (n < llc::kUuidBytes && uuid16[n] != 0) ++n;
    std::memcpy(fresh, uuid16, n);
    fresh[n] = '\0';
  }
  *text = fresh;
  return fresh;
}

}  // extern "C"
