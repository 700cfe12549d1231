// The cross-process file lock (base/file_lock.h).
#include "base/file_lock.h"

#include "port/port.h"

namespace llc {
namespace {

// A handle is the descriptor plus one, so that, as with Windows handles, a
// null handle is never a valid one (a zeroed variable does not name the
// standard input); the invalid file stays all bits set.
LLC_HANDLE ToHandle(port::FileHandle f) {
  return f == port::kInvalidFile ? LLC_INVALID_HANDLE_VALUE : reinterpret_cast<LLC_HANDLE>(f + 1);
}
port::FileHandle ToFile(LLC_HANDLE h) { return reinterpret_cast<port::FileHandle>(h) - 1; }

static_assert(port::kInvalidFile == -1, "the invalid file handle has all bits set");

}  // namespace

int32_t FileLockStart(const char* fileName, LLC_HANDLE* file) {
  int rc = 0;
  port::FileHandle f = port::FileOpen(fileName, &rc);  // creates a missing file empty
  *file = ToHandle(f);
  if (f == port::kInvalidFile) return LLC_FILELOCK_CANNOT_OPEN;
  if (port::FileLockRange(f, port::kLockByteOffset, 1) != 0) {
    port::FileClose(f);
    *file = LLC_INVALID_HANDLE_VALUE;
    return LLC_FILELOCK_LOCK_FAILED;
  }
  return LLC_FILELOCK_OK;
}

void FileLockEnd(LLC_HANDLE* file) {
  port::FileHandle f = ToFile(*file);
  port::FileUnlockRange(f, port::kLockByteOffset, 1);
  port::FileClose(f);
  *file = LLC_INVALID_HANDLE_VALUE;
}

}  // namespace llc
