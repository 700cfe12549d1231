// Opening and reading llc-trace's inputs.
#include "input.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "port/input_file.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace llc::tool {
InputFile::~InputFile() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

bool InputFile::Open(const std::string& path, std::string* error) {
  name_ = path;
  if (path == "-") {
    file_ = stdin;
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    struct _stat64 st {};
    if (_fstat64(_fileno(stdin), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG) size_ = st.st_size;
#else
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
#endif
    // A pipe's size is unknown: a truncated file then shows when it ends.
    return true;
  }
  std::FILE* f = nullptr;
  uint64_t size = 0;
  // A FIFO, device or directory is refused at once, without blocking.
  if (const int rc = port::OpenInputStream(path.c_str(), &f, &size); rc != 0) {
    *error = rc == port::kInputNotRegular ? path + ": not a regular file (FIFOs, devices and directories are not read)"
                                          : "cannot open " + path + ": " + port::SystemMessage(rc);
    return false;
  }
  size_ = size;
  file_ = f;
  owned_ = true;
  buffered_ = true;
  return true;
}

bool InputFile::OpenCopy(std::FILE* f, const std::string& name) {
  name_ = name;
  file_ = f;
  owned_ = false;
  std::rewind(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
#if defined(_WIN32)
  const long long end = _ftelli64(f);
#else
  const long long end = ftello(f);
#endif
  std::rewind(f);
  if (end < 0) return false;
  size_ = static_cast<uint64_t>(end);
  buffered_ = true;
  return true;
}

size_t ReadAhead::Read(std::FILE* f, void* to, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (at_ == filled_) {
      if (capacity_ < limit_) {
        capacity_ = capacity_ == 0 ? std::min<size_t>(4096, limit_) : std::min(capacity_ * 4, limit_);
        buffer_.reset(new uint8_t[capacity_]);
      }
      at_ = 0;
      filled_ = std::fread(buffer_.get(), 1, capacity_, f);
      if (filled_ == 0) break;
    }
    const size_t k = std::min(n - done, filled_ - at_);
    std::memcpy(static_cast<uint8_t*>(to) + done, buffer_.get() + at_, k);
    at_ += k;
    done += k;
  }
  return done;
}

size_t InputFile::Read(uint8_t* p, size_t n) {
  if (file_ == nullptr || n == 0) return 0;
  // Standard input is read as asked (a pipe may hold more than the trace
  // file); files through the read-ahead buffer.
  return buffered_ ? ahead_.Read(file_, p, n) : std::fread(p, 1, n, file_);
}

bool InputFile::Seek(uint64_t offset) {
  if (file_ == nullptr) return false;
  ahead_.Drop();
#if defined(_WIN32)
  return _fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

bool RegularFileExists(const std::string& path) {
#if defined(_WIN32)
  struct _stat64 st {};
  return _stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFREG;
#else
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#endif
}

}  // namespace llc::tool
