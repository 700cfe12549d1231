// The key of the authenticated settings container (format 2): a 256-bit
// deployment key, read for each seal or load from the key file that the
// environment variable LLC_PROFILE_SEAL_KEY_FILE names, combined with the
// caller's key data by HKDF-SHA-256. There is no built-in key: without the
// file, format 2 can be neither sealed nor opened.
#ifndef LLC_PROFILE_SEAL_KEY_H_
#define LLC_PROFILE_SEAL_KEY_H_

#include <cstddef>
#include <cstdint>

#include "llc/types.h"

namespace llc {

inline constexpr const char* kProfileSealKeyFileVariable = "LLC_PROFILE_SEAL_KEY_FILE";
// Set (to anything but "" or "0"), encrypted loads take format 2 only: a
// format 1 file put in place of a format 2 one is refused instead of read.
inline constexpr const char* kProfileRequireFormat2Variable = "LLC_PROFILE_REQUIRE_FORMAT2";
inline constexpr std::size_t kProfileSealKeyBytes = 32;
inline constexpr std::size_t kProfileCallerKeyDataBytes = 10;
// HKDF's info is this label followed by the caller's ten bytes of key data;
// the salt is empty.
inline constexpr char kProfileSealKeyLabel[] = "libllc settings format 2";

// The AES-256 key of one seal or load; wiped when it goes out of scope.
struct ProfileSealKey {
  uint8_t key[kProfileSealKeyBytes];
  ProfileSealKey() = default;
  ProfileSealKey(const ProfileSealKey&) = delete;
  ProfileSealKey& operator=(const ProfileSealKey&) = delete;
  ~ProfileSealKey();
};

// Derives the format 2 key for the caller's key data (10 bytes; null stands
// for zeros) from the deployment key file. 0, or the failure position
// (kPosSealKeyUnset, kPosSealKeyUnreadable, kPosSealKeyNotPrivate,
// kPosSealKeyMalformed, or kPosCipher when the derivation fails).
uint32_t ProfileSealKeyFor(const uint8_t* keyData, ProfileSealKey* out);

// Whether LLC_PROFILE_REQUIRE_FORMAT2 asks to refuse format 1 containers.
bool ProfileFormat1Refused();

// The same from a deployment key in memory (the key file's 32 bytes).
bool ProfileDeriveSealKey(const uint8_t (&fileKey)[kProfileSealKeyBytes], const uint8_t* keyData,
                          ProfileSealKey* out);

// LLC_CreateProfileSealKeyFile: a new deployment key file at `path` (which
// must not exist; no link followed, mode 0600): a comment line and 32 random
// bytes as 64 hexadecimal digits. LLC_OK, or the code also left in *error
// (position kPosRandom when the system's random source fails). The key and
// the text are wiped before the call returns.
uint32_t ProfileCreateSealKeyFile(const char* path, LLCErrorTriple* error);

}  // namespace llc

#endif  // LLC_PROFILE_SEAL_KEY_H_
