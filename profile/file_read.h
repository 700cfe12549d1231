// A settings file in memory (ProfileText) and how it gets there: resolving
// the file name, reading a plain file or verifying and deciphering the
// encrypted container, and releasing the text again.
#ifndef LLC_PROFILE_FILE_READ_H_
#define LLC_PROFILE_FILE_READ_H_

#include <cstdint>

#include "base/heap.h"
#include "llc/types.h"

namespace llc {

// The text of one settings file. Plain form: exactly the file's bytes, not
// NUL-terminated. Encrypted form: the deciphered body followed by two NUL
// bytes, in a buffer of the whole file's size.
struct ProfileText {
  uint8_t* text;    // owned, from LLCMAlloc
  uint32_t length;  // text bytes
};

// A resolved path: at most 259 characters and a NUL.
struct ProfilePath {
  char text[260];
};

// Failure positions of ProfileReadFile (high half 1 = settings-file reading).
enum : uint32_t {
  kPosOpen = 0x10001,
  kPosSize = 0x10002,
  kPosFileBuffer = 0x10003,
  kPosRead = 0x10004,
  kPosClose = 0x10005,
  kPosTooShort = 0x10006,
  kPosHeader = 0x10007,
  kPosWorkCopy = 0x10008,
  kPosKeystream = 0x10009,
  kPosCipher = 0x1000A,
  kPosCheckValue = 0x1000B,
  kPosTextRecord = 0x1000C,
  kPosKeyMaterial = 0x1000D,  // the key file named by the override is unusable
  // Format 2 (the authenticated container):
  kPosSealedCheck = 0x1000E,        // fails authentication: tampered, truncated, other key or key data
  kPosSealKeyUnset = 0x1000F,       // LLC_PROFILE_SEAL_KEY_FILE is not set (or empty)
  kPosSealKeyUnreadable = 0x10010,  // the deployment key file cannot be opened or is not a regular file
  kPosSealKeyNotPrivate = 0x10011,  // group or other users may read or write it, or another user owns it
  kPosSealKeyMalformed = 0x10012,   // it does not hold 32 bytes in hexadecimal
  kPosRandom = 0x10013,             // sealing: the system's random source fails
  kPosFormat1Refused = 0x10014,     // a format 1 file while LLC_PROFILE_REQUIRE_FORMAT2 is set
};
// Failure positions of the writers of settings and key files (high half 4);
// their detail is the system's error number.
enum : uint32_t {
  kPosWritePath = 0x40001,    // the name does not resolve to a path (too long)
  kPosWriteCreate = 0x40002,  // the new (temporary) file cannot be created
  kPosWriteData = 0x40003,    // writing it fails
  kPosWriteSync = 0x40004,    // making it durable (fsync) fails
  kPosWriteClose = 0x40005,   // closing it fails
  kPosWriteRename = 0x40006,  // it cannot be renamed over the destination
};
constexpr uint32_t kDetailFile = 0xA002;

// Fills *path from a file name. A name that holds '/' or '\\' is taken as it
// stands; any other is looked for in the directory named by "windir" (joined
// with a separator), or relative to the current directory when that variable
// is not set or empty. False when the name or the joined path does not fit in
// 259 characters (the caller then reports an open failure).
bool ProfileResolvePath(const char* name, ProfilePath* path);

// Reads a settings file whole; `encrypted` non-zero expects the container.
// Returns a new ProfileText, or null after filling *error.
ProfileText* ProfileReadFile(const char* path, int encrypted, const uint8_t* keyData,
                             LLCErrorTriple* error);

// The second half of ProfileReadFile: the text of a file image of `size`
// (>= 1) bytes already in memory, taken over from `image` (an LLCMAlloc
// block); the container is opened when `encrypted` is non-zero.
ProfileText* ProfileTextFromImage(HeapBlock image, uint32_t size, int encrypted, const uint8_t* keyData,
                                  LLCErrorTriple* error);

// Releases the text buffer and the record; null does nothing.
void ProfileFreeText(ProfileText* text);

// LLC_ResolvePrivateProfilePath: the path `fileName` stands for, NUL
// included, into `path` (`size` bytes); LLC_E_INVALID when it does not
// resolve or does not fit (path is not written then).
uint32_t ProfileCopyResolvedPath(const char* fileName, char* path, uint32_t size);

// LLC_ReadPrivateProfileText: the text of the file `fileName` stands for
// (an LLCMAlloc block the caller owns, its length in *length), or null after
// filling *error.
void* ProfileReadNamedText(const char* fileName, int encrypted, const uint8_t* keyData, uint32_t* length,
                           LLCErrorTriple* error);

// LLC_OpenPrivateProfileImage: the text of a file image of `size` (>= 1)
// bytes in the caller's memory, which is copied and left as it is; as above.
void* ProfileOpenImageCopy(const void* image, uint32_t size, int encrypted, const uint8_t* keyData,
                           uint32_t* length, LLCErrorTriple* error);

// Fills the error record of a failure.
inline void ProfileSetError(LLCErrorTriple* error, uint32_t code, uint32_t detail, uint32_t position) {
  error->code = code;
  error->detail = detail;
  error->position = position;
}

}  // namespace llc

#endif  // LLC_PROFILE_FILE_READ_H_
