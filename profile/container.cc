// Verifying, deciphering and writing the encrypted settings container.
// Format 1: counter mode makes enciphering and deciphering one operation, so
// both directions run the same AESRegist call with the same key material.
// Format 2: AES-256-GCM with a fresh nonce per seal; the tag is checked
// before anything is deciphered into the caller's buffer.
#include "profile/container.h"

#include <cstring>

#include "base/heap.h"
#include "llc/memory.h"
#include "llc/aes.h"
#include "base/byte_order.h"
#include "crypto/gcm.h"
#include "port/port.h"
#include "profile/crc32.h"
#include "profile/key_material.h"
#include "profile/seal_key.h"
#include "profile/file_read.h"

namespace llc {
namespace {

constexpr uint32_t kLengthOffset = 20;
constexpr uint32_t kCheckOffset = 24;
constexpr uint32_t kVersionOffset = 2;
constexpr uint32_t kKeyBits = 256;
constexpr uint16_t kSealedVersion = 2;

// Runs the cipher over `length` bytes from `in` to `out` with a keystream
// buffer of length + 48 bytes (the body rounded up to whole blocks). The
// positions of the two failures differ between reader and writer only in
// what the caller passes.
bool Cipher(const uint8_t* in, uint8_t* out, uint32_t length, const uint8_t* keyData, uint32_t fileSize,
            LLCErrorTriple* error) {
  HeapBlock keystream(LLCMAlloc(fileSize + 16));
  if (!keystream) {
    ProfileSetError(error, LLC_E_MEMORY, fileSize, kPosKeystream);
    return false;
  }
  ProfileKeyMaterial key;
  if (!ProfileBuildKeyMaterial(keyData, &key)) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosKeyMaterial);
    return false;
  }
  int rc = AESRegist(kKeyBits, key.masterKey, key.counter1, key.counter2, keystream.as<uint8_t>(), length, in, out);
  if (rc != 0) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosCipher);
    return false;
  }
  return true;
}

// The format 2 key for a seal or a load; false after filling *error.
bool SealKey(const uint8_t* keyData, ProfileSealKey* key, LLCErrorTriple* error) {
  uint32_t position = ProfileSealKeyFor(keyData, key);
  if (position != 0) ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, position);
  return position == 0;
}

// Format 2: the header (32 bytes) is the associated data, the text lies
// between it and the tag (the last 16 bytes). A wrong length field, a body
// too short for a tag and text, and a tag that does not verify are all the
// one authentication failure: truncating or extending a file is tampering.
bool OpenSealed(uint8_t* file, uint32_t size, const uint8_t* keyData, uint32_t* bodyLength, LLCErrorTriple* error) {
  if (size <= kContainerHeaderBytes + kSealedTagBytes || LoadLE32(file + kLengthOffset) != size) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosSealedCheck);
    return false;
  }
  const uint32_t length = size - kContainerHeaderBytes - kSealedTagBytes;
  HeapBlock work(LLCMAlloc(size));
  if (!work) {
    ProfileSetError(error, LLC_E_MEMORY, size, kPosWorkCopy);
    return false;
  }
  ProfileSealKey key;
  if (!SealKey(keyData, &key, error)) return false;
  int rc = crypto::GcmOpen(key.key, std::span<const uint8_t>(file + kSealedNonceOffset, kSealedNonceBytes),
                           std::span<const uint8_t>(file, kContainerHeaderBytes),
                           std::span<const uint8_t>(file + kContainerHeaderBytes, length),
                           file + size - kSealedTagBytes, kSealedTagBytes, work.as<uint8_t>());
  if (rc != 0) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, rc == -2 ? kPosSealedCheck : kPosCipher);
    return false;
  }
  std::memcpy(file, work.get(), length);
  file[length] = 0;
  file[length + 1] = 0;
  *bodyLength = length;
  return true;
}

bool SealSealed(const uint8_t* text, uint32_t length, const uint8_t* keyData, uint8_t* container,
                LLCErrorTriple* error) {
  const uint32_t size = length + kContainerHeaderBytes + kSealedTagBytes;
  ProfileSealKey key;
  if (!SealKey(keyData, &key, error)) return false;
  std::memset(container, 0, kContainerHeaderBytes);
  container[0] = 'I';
  container[1] = 'I';
  StoreLE16(container + kVersionOffset, kSealedVersion);
  StoreLE32(container + kLengthOffset, size);
  // A nonce never repeats under one key with any likelihood that matters
  // (2^-32 after 2^32 seals), which is what GCM needs of a random one.
  if (port::RandomBytes(container + kSealedNonceOffset, kSealedNonceBytes) != 0) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosRandom);
    return false;
  }
  int rc = crypto::GcmSeal(key.key, std::span<const uint8_t>(container + kSealedNonceOffset, kSealedNonceBytes),
                           std::span<const uint8_t>(container, kContainerHeaderBytes),
                           std::span<const uint8_t>(text, length), container + kContainerHeaderBytes,
                           container + size - kSealedTagBytes);
  if (rc != 0) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosCipher);
    return false;
  }
  return true;
}

}  // namespace

uint32_t ProfileContainerOverhead(uint32_t format) {
  if (format == 1) return kContainerHeaderBytes;
  if (format == 2) return kContainerHeaderBytes + kSealedTagBytes;
  return 0;
}

bool ProfileIsSealedFormat(const uint8_t* header) {
  return LoadLE16(header + kVersionOffset) == kSealedVersion && LoadLE32(header + kCheckOffset) == 0;
}

bool ProfileOpenContainer(uint8_t* file, uint32_t size, const uint8_t* keyData, uint32_t* bodyLength,
                          LLCErrorTriple* error) {
  if (size <= kContainerHeaderBytes) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosTooShort);
    return false;
  }
  if (file[0] != 'I' || file[1] != 'I') {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosHeader);
    return false;
  }
  if (ProfileIsSealedFormat(file)) return OpenSealed(file, size, keyData, bodyLength, error);
  if (ProfileFormat1Refused()) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosFormat1Refused);
    return false;
  }
  if (LoadLE32(file + kLengthOffset) != size) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosHeader);
    return false;
  }
  HeapBlock work(LLCMAlloc(size));
  if (!work) {
    ProfileSetError(error, LLC_E_MEMORY, size, kPosWorkCopy);
    return false;
  }
  auto* image = work.as<uint8_t>();
  std::memcpy(image, file, kContainerHeaderBytes);
  const uint32_t textLength = size - kContainerHeaderBytes;
  if (!Cipher(file + kContainerHeaderBytes, image + kContainerHeaderBytes, textLength, keyData, size, error))
    return false;
  uint32_t stored = LoadLE32(image + kCheckOffset);
  StoreLE32(image + kCheckOffset, 0);
  if ((ProfileCrc32(size, image) | 0xFFFF0000u) != stored) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosCheckValue);
    return false;
  }
  std::memcpy(file, image + kContainerHeaderBytes, textLength);
  file[textLength] = 0;
  file[textLength + 1] = 0;
  *bodyLength = textLength;
  return true;
}

bool ProfileSealContainer(const uint8_t* text, uint32_t length, const uint8_t* keyData, uint32_t format,
                          uint8_t* container, LLCErrorTriple* error) {
  if (format == 2) return SealSealed(text, length, keyData, container, error);
  uint32_t size = length + kContainerHeaderBytes;
  HeapBlock work(LLCMAlloc(size));
  if (!work) {
    ProfileSetError(error, LLC_E_MEMORY, size, kPosWorkCopy);
    return false;
  }
  // The check value covers the header (check field zero) and the plain body.
  auto* image = work.as<uint8_t>();
  std::memset(image, 0, kContainerHeaderBytes);
  image[0] = 'I';
  image[1] = 'I';
  StoreLE32(image + kLengthOffset, size);
  std::memcpy(image + kContainerHeaderBytes, text, length);
  uint32_t check = ProfileCrc32(size, image) | 0xFFFF0000u;
  std::memcpy(container, image, kContainerHeaderBytes);
  StoreLE32(container + kCheckOffset, check);
  return Cipher(image + kContainerHeaderBytes, container + kContainerHeaderBytes, length, keyData, size, error);
}

uint32_t ProfileSeal(const void* text, uint32_t length, const uint8_t* keyData, uint32_t format, void* container,
                     uint32_t containerSize, LLCErrorTriple* errorTriple) {
  if (errorTriple == nullptr) return LLC_E_INVALID;
  const uint32_t overhead = ProfileContainerOverhead(format);
  if (text == nullptr || container == nullptr || length == 0 || overhead == 0 ||
      length > 0xFFFFFFFFu - 16 - overhead || containerSize < length + overhead) {
    ProfileSetError(errorTriple, LLC_E_INVALID, 0, 0);
    return LLC_E_INVALID;
  }
  if (!ProfileSealContainer(static_cast<const uint8_t*>(text), length, keyData, format,
                            static_cast<uint8_t*>(container), errorTriple))
    return errorTriple->code;
  return LLC_OK;
}

}  // namespace llc
