// BIRs and their handles: creating and releasing a record with its two
// blocks, converting between a record and its handle (the address itself),
// resolving an input BIR, and moving short texts into and out of the 16-byte
// UUID fields.
#ifndef LLC_BIR_BIR_H_
#define LLC_BIR_BIR_H_

#include <cstdint>

#include "llc/bir.h"

namespace llc {

// Bytes of biometric data that a BIR's Length announces (0 when 16 or less).
uint32_t BioDataBytes(const BIR& bir);

inline BIR* BirFromHandle(BIRHandle handle) { return reinterpret_cast<BIR*>(handle); }

// A new BIR with no data blocks and the kit's defaults in its header, in
// *out (not null).
uint32_t BirAllocEmpty(BIR** out);

// Releases *bir (not null) with its data and signature blocks, wiped, and
// nulls it; a null *bir is left alone.
uint32_t BirFree(BIR** bir);

// The BIR an input BIR leads to (a handle or a full record) into *out when
// `out` is not null. LLC_BIR_E_NO_BIR for a database key, an unknown form
// or a null record anywhere on the way, so that no caller follows one.
uint32_t BirResolveInput(const InputBIR& input, BIR** out);

// The 16-byte UUID field of a text: its bytes, NUL-filled; 1 when the text
// fits, 0 when it was cut to 16 bytes.
uint32_t UuidFromText(uint8_t* uuid16, const char* text);

// *text (released first) replaced with a new NUL-terminated copy of the
// field's bytes up to its first NUL; the copy, or null when it cannot be
// allocated.
char* UuidToNewText(char** text, const uint8_t* uuid16);

}  // namespace llc

#endif  // LLC_BIR_BIR_H_
