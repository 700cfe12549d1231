// The format 2 key: the deployment key file's 32 bytes through HKDF-SHA-256
// with the caller's key data as context, so that the kit's per-product key
// data still separates products that share a deployment key.
#include "profile/seal_key.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "crypto/hkdf.h"
#include "port/port.h"
#include "profile/file_read.h"
#include "profile/file_write.h"
#include "profile/key_material.h"

namespace llc {

ProfileSealKey::~ProfileSealKey() { port::Wipe(key, sizeof key); }

bool ProfileDeriveSealKey(const uint8_t (&fileKey)[kProfileSealKeyBytes], const uint8_t* keyData,
                          ProfileSealKey* out) {
  constexpr std::size_t kLabel = sizeof kProfileSealKeyLabel - 1;
  uint8_t info[kLabel + kProfileCallerKeyDataBytes] = {};
  std::memcpy(info, kProfileSealKeyLabel, kLabel);
  if (keyData != nullptr) std::memcpy(info + kLabel, keyData, kProfileCallerKeyDataBytes);
  bool ok = crypto::HkdfSha256(fileKey, {}, info, out->key);
  port::Wipe(info, sizeof info);
  return ok;
}

bool ProfileFormat1Refused() {
  const char* v = port::GetEnv(kProfileRequireFormat2Variable);
  return v != nullptr && v[0] != '\0' && std::strcmp(v, "0") != 0;
}

uint32_t ProfileSealKeyFor(const uint8_t* keyData, ProfileSealKey* out) {
  const char* path = port::GetEnv(kProfileSealKeyFileVariable);
  if (path == nullptr || path[0] == '\0') return kPosSealKeyUnset;
  uint8_t fileKey[kProfileSealKeyBytes];
  uint32_t position = 0;
  switch (ProfileReadKeyFile(path, fileKey, true)) {
    case KeyFileResult::kOk:
      if (!ProfileDeriveSealKey(fileKey, keyData, out)) position = kPosCipher;
      break;
    case KeyFileResult::kUnreadable: position = kPosSealKeyUnreadable; break;
    case KeyFileResult::kNotPrivate: position = kPosSealKeyNotPrivate; break;
    case KeyFileResult::kMalformed: position = kPosSealKeyMalformed; break;
  }
  port::Wipe(fileKey, sizeof fileKey);
  return position;
}

namespace {

// The text of a deployment key file: a comment line and 64 hexadecimal digits.
constexpr char kKeyFileComment[] = "# libllc settings key (format 2): keep it readable by the kit's accounts only\n";
constexpr std::size_t kKeyFileBytes = sizeof kKeyFileComment - 1 + 2 * kProfileSealKeyBytes + 1;

}  // namespace

uint32_t ProfileCreateSealKeyFile(const char* path, LLCErrorTriple* error) {
  uint8_t key[kProfileSealKeyBytes];
  char text[kKeyFileBytes + 1];
  uint32_t rc = LLC_OK;
  if (port::RandomBytes(key, sizeof key) != 0) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosRandom);
    rc = LLC_E_SETTINGS_FILE;
  } else {
    std::size_t n = sizeof kKeyFileComment - 1;
    std::memcpy(text, kKeyFileComment, n);
    for (uint8_t b : key) n += static_cast<std::size_t>(std::snprintf(text + n, 3, "%02x", b));
    text[n++] = '\n';
    if (!ProfileCreateFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), n), error))
      rc = error->code;
  }
  port::Wipe(key, sizeof key);
  port::Wipe(text, sizeof text);
  return rc;
}

}  // namespace llc
