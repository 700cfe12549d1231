// Files: open per access, positioned I/O, byte-range locks that exclude other
// processes and other handles of the same file (open file description locks),
// copy, rename, delete.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "port/port.h"

namespace llc::port {
namespace {

int Fd(FileHandle f) { return static_cast<int>(f); }

// The calls below that block (open, read, write, lock, close) are
// cancellation points. A file operation is never cancelled half-way: the
// library's callers keep descriptors and byte locks in objects whose
// destructors would not run (a cancelled open or lock inside a constructor
// leaks the descriptor, and its lock with it, since the system may complete
// the call before the cancellation acts) or would end the process (a close
// or unlock cancelled in a destructor). LLC_Thread_TermForce thus ends a
// thread before or after a file operation, not inside it.
class NoCancel {
 public:
  NoCancel() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state_); }
  NoCancel(const NoCancel&) = delete;
  NoCancel& operator=(const NoCancel&) = delete;
  ~NoCancel() { pthread_setcancelstate(state_, nullptr); }

 private:
  int state_ = PTHREAD_CANCEL_ENABLE;
};

int LockOp(FileHandle f, short type, uint64_t offset, uint64_t length) {
  NoCancel noCancel;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for OFD locks
  while (fcntl(Fd(f), F_OFD_SETLKW, &fl) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

static_assert(sizeof(off_t) == 8, "the lock byte at 0xF0000000 needs 64-bit file offsets");

namespace {

FileHandle OpenWith(const char* path, int flags, int* error) {
  NoCancel noCancel;
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (error) *error = fd < 0 ? errno : 0;
  return fd < 0 ? kInvalidFile : fd;
}

}  // namespace

FileHandle FileOpen(const char* path, int* error) { return OpenWith(path, O_RDWR | O_CREAT, error); }

FileHandle FileOpenRead(const char* path, int* error) { return OpenWith(path, O_RDONLY, error); }

int FileClose(FileHandle f) {
  if (f == kInvalidFile) return EBADF;
  NoCancel noCancel;
  // On Linux the descriptor is released even when close reports EINTR.
  if (close(Fd(f)) != 0 && errno != EINTR) return errno;
  return 0;
}

int FileRead(FileHandle f, void* buf, std::size_t n, uint64_t offset, std::size_t* done) {
  NoCancel noCancel;
  std::size_t got = 0;
  auto* p = static_cast<char*>(buf);
  int rc = 0;
  while (got < n) {
    ssize_t r = pread(Fd(f), p + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      rc = errno;
      break;
    }
    if (r == 0) break;  // end of file
    got += static_cast<std::size_t>(r);
  }
  if (done) *done = got;
  return rc;
}

int FileWrite(FileHandle f, const void* buf, std::size_t n, uint64_t offset, std::size_t* done) {
  NoCancel noCancel;
  std::size_t put = 0;
  const auto* p = static_cast<const char*>(buf);
  int rc = 0;
  while (put < n) {
    ssize_t r = pwrite(Fd(f), p + put, n - put, static_cast<off_t>(offset + put));
    if (r < 0) {
      if (errno == EINTR) continue;
      rc = errno;
      break;
    }
    if (r == 0) {
      rc = EIO;
      break;
    }
    put += static_cast<std::size_t>(r);
  }
  if (done) *done = put;
  return rc;
}

int FileSize(FileHandle f, uint64_t* size) {
  struct stat st {};
  if (fstat(Fd(f), &st) != 0) return errno;
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int FileSetLength(FileHandle f, uint64_t length) {
  while (ftruncate(Fd(f), static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

int FileLockRange(FileHandle f, uint64_t offset, uint64_t length) {
  return LockOp(f, F_WRLCK, offset, length);
}

int FileUnlockRange(FileHandle f, uint64_t offset, uint64_t length) {
  return LockOp(f, F_UNLCK, offset, length);
}

int FileCopy(const char* from, const char* to) {
  NoCancel noCancel;
  int err = 0;
  FileHandle in = FileOpenRead(from, &err);
  if (in == kInvalidFile) return err;
  FileHandle out = OpenWith(to, O_WRONLY | O_CREAT | O_TRUNC, &err);
  if (out == kInvalidFile) {
    FileClose(in);
    return err;
  }
  char buf[65536];
  uint64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    err = FileRead(in, buf, sizeof buf, offset, &got);
    if (err != 0 || got == 0) break;
    std::size_t put = 0;
    err = FileWrite(out, buf, got, offset, &put);
    if (err != 0) break;
    offset += got;
  }
  int closed = FileClose(out);
  if (err == 0) err = closed;
  FileClose(in);
  return err;
}

int FileRename(const char* from, const char* to) { return rename(from, to) == 0 ? 0 : errno; }

int FileDelete(const char* path) { return unlink(path) == 0 ? 0 : errno; }

bool FileExists(const char* path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

}  // namespace llc::port
