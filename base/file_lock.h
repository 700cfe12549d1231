// The cross-process file lock: an exclusive lock on the byte at 0xF0000000
// of a named file, the same port lock that serialises trace files between
// processes. No data is read or written there, so the file's contents stay
// usable by everyone.
#ifndef LLC_BASE_FILE_LOCK_H_
#define LLC_BASE_FILE_LOCK_H_

#include <cstdint>

#include "llc/system.h"

namespace llc {

// Opens (creating it empty when missing) and locks `fileName`; *file gets
// the handle, or LLC_INVALID_HANDLE_VALUE when the open or the lock fails.
// Both pointers are not null.
int32_t FileLockStart(const char* fileName, LLC_HANDLE* file);

// Unlocks and closes *file (not null, not invalid) and makes it invalid.
void FileLockEnd(LLC_HANDLE* file);

}  // namespace llc

#endif  // LLC_BASE_FILE_LOCK_H_
