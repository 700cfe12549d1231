// The settings lookups: choose the source (the caller's table, or the file
// loaded for this lookup only, plain or encrypted), find the key, and
// convert or copy its value. Lookups never report errors; every failure
// answers the default.
#ifndef LLC_PROFILE_VALUE_LOOKUP_H_
#define LLC_PROFILE_VALUE_LOOKUP_H_

#include <cstdint>

#include "llc/profile.h"

namespace llc {

// The integer value of `key` in `section`, or defaultValue (see
// LLC_GetPrivateProfileInt for how a value reads as an integer). The table
// is `handle` when it is not null, else the file `fileName`.
int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue, const char* fileName,
                      int encrypted, const uint8_t* keyData, LLCProfileHandle handle);

// The value of `key` in `section` (or defaultValue, or "") copied into
// buffer as far as `size` bytes hold it, the rest NUL-filled; the length
// copied, or with a null buffer or a size of 0 the default's length (0 for
// a key found).
int32_t ProfileGetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                         uint32_t size, const char* fileName, int encrypted, const uint8_t* keyData,
                         LLCProfileHandle handle);

}  // namespace llc

#endif  // LLC_PROFILE_VALUE_LOOKUP_H_
