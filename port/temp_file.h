// For the programs of the kit (tools): a temporary file that nobody else can
// open and that goes away when it is closed, in the directory the user's
// environment names for temporary files. The C library's tmpfile() is not
// used: glibc's ignores TMPDIR (so a user cannot move a large sort off a
// small /tmp), and the Windows runtime's makes its file in the root of the
// current drive, where a user may not write. Header only: the tools link
// the library's public interface, not its internal objects.
//
// TemporaryDirectory(): $TMPDIR when set and not empty, else /tmp; on
// Windows what GetTempPath gives (TMP, TEMP, the user's profile).
// OpenTemporaryFile(dir, out): a new file in `dir` (mode 0600 on POSIX),
// open for reading and writing in binary mode and already unlinked (POSIX)
// or deleted on close (Windows). 0 with *out set, or the system's error
// number; port/input_file.h's SystemMessage gives the words.
#ifndef LLC_PORT_TEMP_FILE_H_
#define LLC_PORT_TEMP_FILE_H_

#include <cstdio>
#include <string>

#include "port/input_file.h"

#if defined(_WIN32)
#include "port/win32/temp_file.h"
#else
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace llc::port {

inline std::string TemporaryDirectory() {
#if defined(__GLIBC__)
  const char* dir = secure_getenv("TMPDIR");
#else
  const char* dir = getenv("TMPDIR");
#endif
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

inline int OpenTemporaryFile(const std::string& dir, std::FILE** out) {
  int fd = -1;
#if defined(O_TMPFILE)
  // A file without a name from the start, where the file system has them.
  fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
#endif
  if (fd < 0) {
    // Else a new name (made exclusively, never through a link) removed at once.
    std::string name = dir + "/llc-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    unlink(name.c_str());
  }
  *out = fdopen(fd, "w+b");
  if (*out == nullptr) {
    const int rc = errno;
    close(fd);
    return rc;
  }
  return 0;
}

}  // namespace llc::port
#endif

#endif  // LLC_PORT_TEMP_FILE_H_
