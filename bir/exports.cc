// The exports of bir/, in the order of llc/bir.h: BIRs and their handles,
// UUID texts, then captured data. Each checks its arguments and calls the
// operation of bir/ that does the work.
#include <cstring>

#include "bir/bir.h"
#include "bir/capt_data.h"
#include "llc/bir.h"

extern "C" {

// ---- BIRs and handles

LLC_API uint32_t Bmv_AllocEmptyBIR(BIR** out) {
  if (out == nullptr) return LLC_BIR_E_NULL;
  return llc::BirAllocEmpty(out);
}

LLC_API uint32_t Bmv_FreeBIR(BIR** bir) {
  if (bir == nullptr) return LLC_BIR_E_NULL;
  return llc::BirFree(bir);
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

LLC_API uint32_t Bmv_GetBIRPtr(const InputBIR* input, BIR** out) {
  if (input == nullptr) return LLC_BIR_E_NULL;
  return llc::BirResolveInput(*input, out);
}

LLC_API uint32_t Bmv_GetBioDataBytes(const BIR* header, uint32_t* out) {
  if (header == nullptr || out == nullptr) return LLC_BIR_E_NULL;
  *out = llc::BioDataBytes(*header);
  return LLC_BIR_OK;
}

// ---- UUID texts

LLC_API uint32_t Bmv_MakeUUIDFromStr(uint8_t* uuid16, const char* text) {
  if (uuid16 == nullptr) return 0;
  return llc::UuidFromText(uuid16, text);
}

LLC_API char* Bmg_ReAllocStrFromUUID(char** text, const uint8_t* uuid16) {
  if (text == nullptr || uuid16 == nullptr) return nullptr;
  return llc::UuidToNewText(text, uuid16);
}

// ---- captured data

LLC_API uint32_t Bmv_GetCaptBioDataPtrs(void* data, CaptBioDataPtrs* ptrs, uint32_t mode) {
  if (data == nullptr || ptrs == nullptr) return LLC_BIR_E_NULL;
  llc::CaptLayOut(data, ptrs, mode);
  return LLC_BIR_OK;
}

LLC_API uint32_t Bmv_ReAllocCaptBioData(BIR* bir, uint32_t size, CaptBioDataPtrs* ptrs) {
  if (bir == nullptr) return LLC_BIR_E_NULL;
  return llc::CaptReAlloc(bir, size, ptrs);
}

LLC_API uint32_t Bmv_IncAllocBioData(BIR* bir, uint32_t extra, CaptBioDataPtrs* ptrs) {
  if (bir == nullptr) return LLC_BIR_E_NULL;
  return llc::CaptReAlloc(bir, llc::BioDataBytes(*bir) + extra, ptrs);
}

LLC_API uint32_t Bmv_MoveDataAndMakeInsertSpace(void* start, uint32_t size, void* at, uint32_t shift) {
  return llc::CaptMakeInsertSpace(start, size, at, shift);
}

LLC_API uint32_t Bmv_InsertCaptImage2BioData(BIR* bir, uint32_t index, const void* image,
                                             uint32_t imageSize, CaptBioDataPtrs* ptrs) {
  return llc::CaptInsertImage(bir, index, image, imageSize, ptrs);
}

}  // extern "C"
