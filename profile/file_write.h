// Writing settings files and key files so that a failure never leaves a
// half-written file: a new file (exclusive, mode 0600, no link followed) in
// the destination's directory, written, made durable and renamed over the
// destination. A link planted at the destination is replaced by the rename;
// what it pointed at is never opened.
#ifndef LLC_PROFILE_FILE_WRITE_H_
#define LLC_PROFILE_FILE_WRITE_H_

#include <cstdint>
#include <span>

#include "llc/types.h"

namespace llc {

// Replaces the file at `path` (as it stands, no name resolution) by `data`.
// False after filling *error (code 0x03040002, detail the system's error
// number, positions kPosWriteCreate to kPosWriteRename); the file that was
// there is then as it was, and no temporary file is left behind.
bool ProfileReplaceFile(const char* path, std::span<const uint8_t> data, LLCErrorTriple* error);

// Creates the file `path`, which must not exist (no link is followed), with
// mode 0600 and `data` in it, made durable. False after filling *error as
// above; a file it created and failed to fill is removed.
bool ProfileCreateFile(const char* path, std::span<const uint8_t> data, LLCErrorTriple* error);

// LLC_WritePrivateProfileFile: ProfileReplaceFile at the path `fileName`
// stands for (profile/file_read.h); LLC_OK, or the code also left in
// *error (position kPosWritePath when the name does not resolve).
uint32_t ProfileReplaceNamedFile(const char* fileName, std::span<const uint8_t> data, LLCErrorTriple* error);

}  // namespace llc

#endif  // LLC_PROFILE_FILE_WRITE_H_
