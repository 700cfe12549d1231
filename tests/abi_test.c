/* The public headers compile as C, and the layouts shared by address have
 * their fixed sizes and offsets. On a 32-bit target every size and offset is
 * the original's; on 64-bit ones the pointer-free layouts are the same. */
#include <stddef.h>

#include "llc/llc.h"

#define CHECK(cond) _Static_assert(cond, #cond)

CHECK(sizeof(LLCErrorDetail) == 16);
CHECK(sizeof(LLCErrorTriple) == 12);
CHECK(offsetof(LLCErrorTriple, position) == 8);
CHECK(sizeof(LLCTimeValue) == 8);
CHECK(offsetof(LLCTimeValue, reserved) == 4);
CHECK(offsetof(LLCTimeValue, milliseconds) == 6);
CHECK(sizeof(LLCCalendarTime) == 28);
CHECK(offsetof(LLCCalendarTime, milliseconds) == 24);
#if UINTPTR_MAX == 0xFFFFFFFFu
CHECK(sizeof(LLC_CRITICAL_SECTION) == 24);
#endif

/* Structure descriptors, BIRs and captured data. */
CHECK(sizeof(LLCStructInfo) == 12);
CHECK(offsetof(LLCStructInfo, countField) == 8);
CHECK(offsetof(BIR, Length) == 0);
CHECK(offsetof(BIR, HeaderVersion) == 4);
CHECK(offsetof(BIR, Type) == 5);
CHECK(offsetof(BIR, FormatOwner) == 6);
CHECK(offsetof(BIR, FormatID) == 8);
CHECK(offsetof(BIR, Quality) == 10);
CHECK(offsetof(BIR, Purpose) == 11);
CHECK(offsetof(BIR, FactorsMask) == 12);
CHECK(offsetof(BIR, BiometricData) == 16);
CHECK(sizeof(BIRHandle) == sizeof(void*));
CHECK(sizeof(CaptBioDataHeader) == 112);
CHECK(offsetof(CaptBioDataHeader, Field1) == 1);
CHECK(offsetof(CaptBioDataHeader, Field2) == 2);
CHECK(offsetof(CaptBioDataHeader, Field8) == 14);
CHECK(offsetof(CaptBioDataHeader, Field9) == 16);
CHECK(offsetof(CaptBioDataHeader, Field10) == 30);
CHECK(offsetof(CaptBioDataHeader, ImageSize) == 32);
CHECK(offsetof(CaptBioDataHeader, Field12) == 60);
#if UINTPTR_MAX == 0xFFFFFFFFu
CHECK(sizeof(BIR) == 24);
CHECK(offsetof(BIR, Signature) == 20);
CHECK(sizeof(InputBIR) == 8);
CHECK(offsetof(InputBIR, Pointer) == 4);
CHECK(sizeof(CaptBioDataPtrs) == 80);
CHECK(offsetof(CaptBioDataPtrs, Image) == 52);
#else
CHECK(sizeof(BIR) == 32);
CHECK(offsetof(BIR, Signature) == 24);
CHECK(sizeof(InputBIR) == 16);
CHECK(offsetof(InputBIR, Pointer) == 8);
CHECK(sizeof(CaptBioDataPtrs) == 160);
CHECK(offsetof(CaptBioDataPtrs, Image) == 104);
#endif

int main(void) { return 0; }
