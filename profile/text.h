// A settings file in memory (ProfileText) and how it gets there: resolving
// the file name, reading a plain file or verifying and deciphering the
// encrypted container, and releasing the text again.
#ifndef LLC_PROFILE_TEXT_H_
#define LLC_PROFILE_TEXT_H_

#include <cstdint>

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

// Releases the text buffer and the record; null does nothing.
void ProfileFreeText(ProfileText* text);

// Fills the error record of a failure.
inline void ProfileSetError(LLCErrorTriple* error, uint32_t code, uint32_t detail, uint32_t position) {
  error->code = code;
  error->detail = detail;
  error->position = position;
}

}  // namespace llc

#endif  // LLC_PROFILE_TEXT_H_
