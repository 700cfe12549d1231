// The exports of profile/, in the order of llc/profile.h: the lookups, load
// and unload, then the calls for the programs that write and inspect
// settings files (seal, write, key file, open an image, parse, read, path,
// walk). Each checks its arguments and calls the operation of profile/ that
// does the work.
#include <span>

#include "llc/profile.h"
#include "profile/container.h"
#include "profile/file_read.h"
#include "profile/file_write.h"
#include "profile/seal_key.h"
#include "profile/table.h"
#include "profile/value_lookup.h"

extern "C" {

// ---- lookups

LLC_API int32_t LLC_GetPrivateProfileInt(const char* section, const char* key, int32_t defaultValue,
                                         const char* fileName, LLCProfileHandle handle) {
  // The 0 selects a plain file, for which no key data is needed. File name and handle are both
  // passed on, and ProfileGetInt chooses between them.
  return llc::ProfileGetInt(section, key, defaultValue, fileName, 0, nullptr, handle);
}

// The same lookup with the encrypted flag set to 1. The unnamed parameter only holds its place in
// the signature and has no effect.
LLC_API int32_t LLC_GetPrivateProfileInt2(const char* section, const char* key, int32_t defaultValue,
                                          const char* fileName, uint32_t /*ignored*/, const uint8_t* keyData,
                                          LLCProfileHandle handle) {
  return llc::ProfileGetInt(section, key, defaultValue, fileName, 1, keyData, handle);
}

LLC_API int32_t LLC_GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                            char* buffer, uint32_t size, const char* fileName,
                                            LLCProfileHandle handle) {
  // Plain form of the string lookup; the return value is that of ProfileGetString, unchanged.
  return llc::ProfileGetString(section, key, defaultValue, buffer, size, fileName, 0, nullptr, handle);
}

LLC_API int32_t LLC_GetPrivateProfileString2(const char* section, const char* key, const char* defaultValue,
                                             char* buffer, uint32_t size, const char* fileName,
                                             uint32_t /*ignored*/, const uint8_t* keyData,
                                             LLCProfileHandle handle) {
  // Differs from the plain form only in the flag 1 and the key data. The flag describes the file,
  // so a container read through the plain call gives the default.
  return llc::ProfileGetString(section, key, defaultValue, buffer, size, fileName, 1, keyData, handle);
}

// ---- load and unload

LLC_API LLCProfileHandle LLC_LoadPrivateProfile(const char* fileName, int32_t encrypted, const uint8_t* keyData,
                                                LLCErrorTriple* errorTriple) {
  // Null is returned here with no error record filled, so a caller that passes a null file name
  // must not read the record.
  if (errorTriple == nullptr || fileName == nullptr) return nullptr;
  // The handle is the pointer to the table's ProfileSection under an opaque type. The caller owns
  // it and gives it back through LLC_UnLoadPrivateProfile.
  return reinterpret_cast<LLCProfileHandle>(llc::ProfileLoad(fileName, encrypted, keyData, errorTriple));
}

LLC_API void LLC_UnLoadPrivateProfile(LLCProfileHandle handle) {
  // Undoes the cast made when the handle was handed out, so only handles from
  // LLC_LoadPrivateProfile or LLC_ParsePrivateProfile may come here. A handle must not be used in
  // a lookup afterwards.
  llc::ProfileFreeTable(reinterpret_cast<llc::ProfileSection*>(handle));
}

// ---- writing and inspecting settings files

LLC_API uint32_t LLC_SealPrivateProfile(const void* text, uint32_t length, const uint8_t* keyData,
                                        void* container, uint32_t containerSize, LLCErrorTriple* errorTriple) {
  // Fixed to format 1, the 32-byte header with a check value. The container needs `length` + 32
  // bytes, and an empty text is refused.
  return llc::ProfileSeal(text, length, keyData, 1, container, containerSize, errorTriple);
}

LLC_API uint32_t LLC_SealPrivateProfileEx(const void* text, uint32_t length, const uint8_t* keyData,
                                          uint32_t format, void* container, uint32_t containerSize,
                                          LLCErrorTriple* errorTriple) {
  // Passes the caller's format through; 1 gives exactly what LLC_SealPrivateProfile gives.
  return llc::ProfileSeal(text, length, keyData, format, container, containerSize, errorTriple);
}

LLC_API uint32_t LLC_WritePrivateProfileFile(const char* fileName, const void* data, uint32_t length,
                                             LLCErrorTriple* errorTriple) {
  // Tested on its own first, because the next failure is written through this pointer.
  if (errorTriple == nullptr) return LLC_E_INVALID;
  // Null data is accepted together with length 0, which replaces the file with an empty one.
  // Position 0 marks an argument error, as opposed to the 0x4000x positions of the writers.
  if (fileName == nullptr || (data == nullptr && length != 0)) {
    llc::ProfileSetError(errorTriple, LLC_E_INVALID, 0, 0);
    return LLC_E_INVALID;
  }
  // The span only borrows the caller's bytes. The name is resolved as for reading, so a bare name
  // goes to the "windir" directory when that is set.
  return llc::ProfileReplaceNamedFile(fileName, std::span<const uint8_t>(static_cast<const uint8_t*>(data), length),
                                      errorTriple);
}

LLC_API uint32_t LLC_CreateProfileSealKeyFile(const char* path, LLCErrorTriple* errorTriple) {
  if (errorTriple == nullptr) return LLC_E_INVALID;
  // An empty path is refused as an argument error before any file is touched.
  if (path == nullptr || path[0] == '\0') {
    llc::ProfileSetError(errorTriple, LLC_E_INVALID, 0, 0);
    return LLC_E_INVALID;
  }
  return llc::ProfileCreateSealKeyFile(path, errorTriple);
}

LLC_API void* LLC_OpenPrivateProfileImage(const void* image, uint32_t size, int32_t encrypted,
                                          const uint8_t* keyData, uint32_t* length, LLCErrorTriple* errorTriple) {
  if (image == nullptr || length == nullptr || errorTriple == nullptr) return nullptr;
  // ProfileOpenImageCopy needs at least one byte. An empty image is reported with the same code,
  // detail and position as an empty file on disk.
  if (size == 0) {
    llc::ProfileSetError(errorTriple, LLC_E_SETTINGS_FILE, llc::kDetailFile, llc::kPosSize);
    return nullptr;
  }
  // The result is a separate LLCMAlloc block which the caller must free; the image itself is not
  // changed.
  return llc::ProfileOpenImageCopy(image, size, encrypted, keyData, length, errorTriple);
}

LLC_API LLCProfileHandle LLC_ParsePrivateProfile(const void* text, uint32_t length, LLCErrorTriple* errorTriple) {
  if (errorTriple == nullptr || (text == nullptr && length != 0)) return nullptr;
  // A record on the stack that borrows the caller's text. It must never reach ProfileFreeText,
  // which would free memory that does not belong to it. The const is cast away because the field
  // is declared for owned, writable text.
  llc::ProfileText t{static_cast<uint8_t*>(const_cast<void*>(text)), length};
  return reinterpret_cast<LLCProfileHandle>(llc::ProfileBuildTable(&t, errorTriple));
}

LLC_API void* LLC_ReadPrivateProfileText(const char* fileName, int32_t encrypted, const uint8_t* keyData,
                                         uint32_t* length, LLCErrorTriple* errorTriple) {
  // These argument errors leave the error record and *length as they were.
  if (fileName == nullptr || length == nullptr || errorTriple == nullptr) return nullptr;
  return llc::ProfileReadNamedText(fileName, encrypted, keyData, length, errorTriple);
}

LLC_API uint32_t LLC_ResolvePrivateProfilePath(const char* fileName, char* path, uint32_t size) {
  // Cleared before the other checks, so that each failure with a usable buffer leaves an empty
  // string. ProfileCopyResolvedPath does not write the buffer when it fails and relies on this.
  if (path != nullptr && size > 0) path[0] = '\0';
  if (fileName == nullptr || path == nullptr) return LLC_E_INVALID;
  return llc::ProfileCopyResolvedPath(fileName, path, size);
}

LLC_API uint32_t LLC_WalkPrivateProfile(const void* text, uint32_t length, LLCProfileLineFunc func,
                                        void* context) {
  // A null text is allowed with length 0.
  if (func == nullptr || (text == nullptr && length != 0)) return LLC_E_INVALID;
  llc::ProfileWalkToCaller(std::span<const uint8_t>(static_cast<const uint8_t*>(text), length), func, context);
  // The result tells only that the arguments were accepted; nothing about the walk itself is
  // returned.
  return LLC_OK;
}

}  // extern "C"
