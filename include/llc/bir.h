/* libllc: biometric identification records (BIRs) in the BioAPI 1.1 layout,
 * their handles, and the captured-image data that the kit keeps in a BIR's
 * biometric data block. */
#ifndef LLC_BIR_H
#define LLC_BIR_H

#include "llc/types.h"

/* Result codes of the Bmv_ and Bmg_ exports. */
#define LLC_BIR_OK        0u
#define LLC_BIR_E_MEMORY  2u  /* an allocation failed */
#define LLC_BIR_E_NO_BIR  10u /* the input does not lead to a BIR */
#define LLC_BIR_E_NULL    70u /* a required pointer is null, or an argument is out of range */

/* A BIR: a 16-byte header, then the data block and the signature block, both
 * owned by the BIR. 24 bytes on 32-bit targets, 32 on 64-bit ones. */
typedef struct BIR {
  uint32_t Length; /* 16 (the header) + bytes of biometric data */
  uint8_t HeaderVersion;
  uint8_t Type;
  uint16_t FormatOwner;
  uint16_t FormatID;
  int8_t Quality;
  uint8_t Purpose;
  uint32_t FactorsMask;
  void* BiometricData;
  void* Signature;
} BIR;

#define LLC_BIR_HEADER_BYTES 16u

/* A BIR handle is the BIR's address. Nothing is registered: converting copies
 * the value and releasing a handle releases nothing. */
typedef uintptr_t BIRHandle;

/* The BioAPI input-BIR form. */
#define LLC_INPUT_BIR_DATABASE_KEY 1u
#define LLC_INPUT_BIR_HANDLE       2u /* Pointer: the address of a BIRHandle */
#define LLC_INPUT_BIR_FULL         3u /* Pointer: the address of a BIR */
typedef struct InputBIR {
  uint8_t Form;
  void* Pointer;
} InputBIR;

/* Captured data: a 112-byte header of thirteen fields, then up to seven image
 * areas. The library reads and writes only ImageSize; the other fields
 * belong to the client libraries. */
#define LLC_CAPT_HEADER_BYTES 112u
#define LLC_CAPT_IMAGES       7u
#define LLC_CAPT_SLOT_BYTES   307200u /* image area spacing outside packed mode */
#define LLC_CAPT_PACKED       1u      /* mode of Bmv_GetCaptBioDataPtrs */
typedef struct CaptBioDataHeader {
  uint8_t Field0;
  uint8_t Field1;
  uint16_t Field2;
  uint16_t Field3;
  uint16_t Field4;
  uint16_t Field5;
  uint16_t Field6;
  uint16_t Field7;
  uint16_t Field8;
  uint16_t Field9[7];
  uint16_t Field10;
  uint32_t ImageSize[7]; /* bytes of image areas 0 to 6 */
  uint32_t Field12[13];
} CaptBioDataHeader;

/* Addresses into one captured-data block: the 13 header fields, then the
 * starts of image areas 0 to 6. Valid only for the block it was made for. */
typedef struct CaptBioDataPtrs {
  void* Field[13];
  uint8_t* Image[7];
} CaptBioDataPtrs;

LLC_EXTERN_C_BEGIN

LLC_API uint32_t Bmv_AllocEmptyBIR(BIR** out);
LLC_API uint32_t Bmv_FreeBIR(BIR** bir); /* releases the blocks and the BIR, nulls *bir */
LLC_API BIRHandle Bmv_GetHandleFromBIR(BIR* bir);
LLC_API uint32_t Bmv_GetBIRFromHandle(BIRHandle handle, BIR** out); /* always 0 */
LLC_API uint32_t Bmv_GetHeaderFromHandle(BIRHandle handle, void* header16);
LLC_API uint32_t Bmv_FreeBIRHandle(BIRHandle handle); /* does nothing, 0 */
LLC_API uint32_t Bmv_GetBIRPtr(const InputBIR* input, BIR** out);
LLC_API uint32_t Bmv_GetBioDataBytes(const BIR* header, uint32_t* out);
/* 1 when the text fitted into the 16 bytes, 0 when it was cut. */
LLC_API uint32_t Bmv_MakeUUIDFromStr(uint8_t* uuid16, const char* text);
/* Replaces *text by a new zero-terminated copy of the UUID field's text;
 * returns it, or null when the allocation failed (the old text is gone). */
LLC_API char* Bmg_ReAllocStrFromUUID(char** text, const uint8_t* uuid16);

LLC_API uint32_t Bmv_GetCaptBioDataPtrs(void* data, CaptBioDataPtrs* ptrs, uint32_t mode);
LLC_API uint32_t Bmv_ReAllocCaptBioData(BIR* bir, uint32_t size, CaptBioDataPtrs* ptrs);
/* `extra` is taken modulo 2^32: (uint32_t)-n removes n bytes. */
LLC_API uint32_t Bmv_IncAllocBioData(BIR* bir, uint32_t extra, CaptBioDataPtrs* ptrs);
LLC_API uint32_t Bmv_MoveDataAndMakeInsertSpace(void* start, uint32_t size, void* at,
                                                uint32_t shift);
LLC_API uint32_t Bmv_InsertCaptImage2BioData(BIR* bir, uint32_t index, const void* image,
                                             uint32_t imageSize, CaptBioDataPtrs* ptrs);

LLC_EXTERN_C_END

#endif /* LLC_BIR_H */
