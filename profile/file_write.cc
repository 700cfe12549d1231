// The writers of settings and key files: create exclusively, write, sync,
// close, and (for a replacement) rename over the destination.
#include "profile/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/port.h"
#include "profile/file_read.h"

namespace llc {
namespace {

constexpr unsigned kPrivateMode = 0600;
// A temporary name: the destination, ".tmp-" and 16 hexadecimal digits.
constexpr std::size_t kTempSuffix = 5 + 16;
constexpr std::size_t kMaxPath = 259;

bool Fail(LLCErrorTriple* error, uint32_t position, int systemError) {
  ProfileSetError(error, LLC_E_SETTINGS_FILE, static_cast<uint32_t>(systemError), position);
  return false;
}

// Writes `data` into the new file f, syncs and closes it (the handle is gone
// either way). 0, or the failure's position with *systemError.
uint32_t Fill(port::FileHandle f, std::span<const uint8_t> data, int* systemError) {
  std::size_t done = 0;
  int rc = data.empty() ? 0 : port::FileWrite(f, data.data(), data.size(), 0, &done);
  uint32_t position = 0;
  if (rc != 0 || done != data.size()) {
    position = kPosWriteData;
    *systemError = rc != 0 ? rc : EIO;
  } else if ((rc = port::FileSync(f)) != 0) {
    position = kPosWriteSync;
    *systemError = rc;
  }
  rc = port::FileClose(f);
  if (position == 0 && rc != 0) {
    position = kPosWriteClose;
    *systemError = rc;
  }
  return position;
}

// A new temporary file beside `path`; its name goes to `temp`.
port::FileHandle CreateTemp(const char* path, char (&temp)[kMaxPath + kTempSuffix + 1], int* error) {
  *error = ENAMETOOLONG;
  const std::size_t n = std::strlen(path);
  if (n > kMaxPath) return port::kInvalidFile;
  for (int attempt = 0; attempt < 16; ++attempt) {
    uint8_t random[8];
    if (port::RandomBytes(random, sizeof random) != 0) {
      *error = EIO;
      return port::kInvalidFile;
    }
    std::memcpy(temp, path, n);
    std::memcpy(temp + n, ".tmp-", 5);
    for (int i = 0; i < 8; ++i) std::snprintf(temp + n + 5 + 2 * i, 3, "%02x", random[i]);
    port::FileHandle f = port::FileCreateExclusive(temp, kPrivateMode, error);
    if (f != port::kInvalidFile || *error != port::kFileExists) return f;
  }
  return port::kInvalidFile;
}

}  // namespace

bool ProfileReplaceFile(const char* path, std::span<const uint8_t> data, LLCErrorTriple* error) {
  char temp[kMaxPath + kTempSuffix + 1];
  int err = 0;
  port::FileHandle f = CreateTemp(path, temp, &err);
  if (f == port::kInvalidFile) return Fail(error, kPosWriteCreate, err);
  uint32_t position = Fill(f, data, &err);
  if (position == 0 && (err = port::FileRename(temp, path)) != 0) position = kPosWriteRename;
  if (position != 0) {
    port::FileDelete(temp);
    return Fail(error, position, err);
  }
  // The new file is in place; syncing its directory makes the rename
  // survive a power cut. A failure here is not reported: the replacement
  // has happened, and the old file could not be had back anyway.
  port::DirectorySyncFor(path);
  return true;
}

bool ProfileCreateFile(const char* path, std::span<const uint8_t> data, LLCErrorTriple* error) {
  int err = 0;
  port::FileHandle f = port::FileCreateExclusive(path, kPrivateMode, &err);
  if (f == port::kInvalidFile) return Fail(error, kPosWriteCreate, err);
  uint32_t position = Fill(f, data, &err);
  if (position != 0) {
    port::FileDelete(path);
    return Fail(error, position, err);
  }
  port::DirectorySyncFor(path);
  return true;
}

uint32_t ProfileReplaceNamedFile(const char* fileName, std::span<const uint8_t> data, LLCErrorTriple* error) {
  ProfilePath path;
  if (!ProfileResolvePath(fileName, &path)) {
    ProfileSetError(error, LLC_E_SETTINGS_FILE, ENAMETOOLONG, kPosWritePath);
    return LLC_E_SETTINGS_FILE;
  }
  return ProfileReplaceFile(path.text, data, error) ? LLC_OK : error->code;
}

}  // namespace llc
