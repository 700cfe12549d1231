// Opening llc-trace's output files.
#include "output.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "port/binary_stdout.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace llc::tool {

OutputFile::~OutputFile() {
  if (owned_ && file_ != nullptr) {
    std::fclose(file_);
    Discard();
  }
}

// Removes an output that was not written whole.
void OutputFile::Discard() {
#if defined(_WIN32)
  std::remove(path_.c_str());
#else
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
#endif
}

bool OutputFile::Open(const std::string& path, const std::vector<std::string>& inputs, std::string* error) {
  path_ = path;
  if (path.empty() || path == "-") {
    port::SetStdoutBinary();
    file_ = stdout;
    return true;
  }
#if defined(_WIN32)
  char full[_MAX_PATH], other[_MAX_PATH];
  for (const std::string& input : inputs) {
    if (_fullpath(full, path.c_str(), sizeof full) != nullptr &&
        _fullpath(other, input.c_str(), sizeof other) != nullptr && _stricmp(full, other) == 0) {
      *error = path + ": is also an input";
      return false;
    }
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
#else
  // A link, FIFO or device at the name is refused and left as it was; so is
  // an input. The name is replaced only by the rename at the end, which
  // follows no link either.
  struct stat st {};
  mode_t mode = 0;
  if (lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *error = "cannot create " + path + ": " + std::strerror(ELOOP);
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      *error = path + ": not a regular file";
      return false;
    }
    for (const std::string& input : inputs) {
      struct stat in {};
      if (stat(input.c_str(), &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
        *error = path + ": is also an input";
        return false;
      }
    }
    mode = st.st_mode & 07777;  // a file written over keeps its permissions
  } else if (errno != ENOENT) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  } else {
    mode = umask(0);  // a new file: 0666 less the umask, as open would make it
    umask(mode);
    mode = 0666 & ~mode;
  }
  // The temporary is made new and exclusive, beside the name (the same file
  // system, so the rename is one step).
  std::string temp = path + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  std::FILE* f = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  temp_ = temp;
#endif
  file_ = f;
  owned_ = true;
  return true;
}

bool OutputFile::Close(std::string* error, bool whole) {
  if (file_ == nullptr) return true;
  bool ok = std::fflush(file_) == 0 && std::ferror(file_) == 0;
  if (owned_) {
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
#if !defined(_WIN32)
    if (ok && whole && rename(temp_.c_str(), path_.c_str()) != 0) ok = false;
    if (ok && whole) temp_.clear();
#endif
    if (!ok || !whole) Discard();
  }
  if (!ok) *error = "cannot write " + (owned_ ? path_ : std::string("to standard output"));
  return ok;
}

bool OutputFile::OpenOrSay(const std::string& path, const std::vector<std::string>& inputs) {
  std::string error;
  if (Open(path, inputs, &error)) return true;
  std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
  return false;
}

int OutputFile::Finish(int status, bool whole) {
  std::string error;
  if (Close(&error, whole)) return status;
  std::fprintf(stderr, "llc-trace: %s\n", error.c_str());
  return 1;
}

}  // namespace llc::tool
