// Verifying, deciphering and writing the encrypted settings container.
// Counter mode makes enciphering and deciphering one operation, so both
// directions run the same AESRegist call with the same key material.
#include "profile/container.h"

#include <cstring>

#include "base/heap.h"
#include "llc/memory.h"
#include "llc/aes.h"
#include "profile/crc32.h"
#include "profile/key_material.h"
#include "base/byte_order.h"
#include "profile/text.h"

namespace llc {
namespace {

constexpr uint32_t kLengthOffset = 20;
constexpr uint32_t kCheckOffset = 24;
constexpr uint32_t kKeyBits = 256;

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

}  // namespace

bool ProfileOpenContainer(uint8_t* file, uint32_t size, const uint8_t* keyData, LLCErrorTriple* error) {
  if (size <= kContainerHeaderBytes) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosTooShort);
    return false;
  }
  if (file[0] != 'I' || file[1] != 'I' || LoadLE32(file + kLengthOffset) != size) {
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
  uint32_t bodyLength = size - kContainerHeaderBytes;
  if (!Cipher(file + kContainerHeaderBytes, image + kContainerHeaderBytes, bodyLength, keyData, size, error))
    return false;
  uint32_t stored = LoadLE32(image + kCheckOffset);
  StoreLE32(image + kCheckOffset, 0);
  if ((ProfileCrc32(size, image) | 0xFFFF0000u) != stored) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, kDetailFile, kPosCheckValue);
    return false;
  }
  std::memcpy(file, image + kContainerHeaderBytes, bodyLength);
  file[bodyLength] = 0;
  file[bodyLength + 1] = 0;
  return true;
}

bool ProfileSealContainer(const uint8_t* text, uint32_t length, const uint8_t* keyData, uint8_t* container,
                          LLCErrorTriple* error) {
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

}  // namespace llc
