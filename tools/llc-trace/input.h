// The files llc-trace reads: opened so that a FIFO, device or directory put
// where a trace file was expected is refused at once instead of blocking or
// being read without end, and read through a buffer of fixed size.
#ifndef LLC_TOOLS_LLC_TRACE_INPUT_H_
#define LLC_TOOLS_LLC_TRACE_INPUT_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <memory>

#include "trace/reader.h"

namespace llc::tool {

// Reads a C stream through a buffer of its own, which starts at 4 KiB (a
// look at a file's first record reads no more) and grows with each refill
// up to `limit` bytes, so that the many small reads of records cost one
// fread a buffer.
class ReadAhead {
 public:
  explicit ReadAhead(size_t limit = 1 << 20) : limit_(limit) {}
  size_t Read(std::FILE* f, void* to, size_t n);
  void Drop() { at_ = filled_ = 0; }  // after a seek

 private:
  std::unique_ptr<uint8_t[]> buffer_;
  size_t limit_, capacity_ = 0, at_ = 0, filled_ = 0;  // filled_: bytes read, at_: handed out
};

// One open input: a regular file, or standard input for "-".
class InputFile : public trace::ByteSource {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() override;

  // Opens `path` ("-": standard input, whatever it is); false with a message
  // ("cannot open X: No such file or directory", "X: not a regular file")
  // when it cannot be read.
  bool Open(const std::string& path, std::string* error);
  // Reads `f` (a temporary copy of standard input) from its start, without
  // taking it over.
  bool OpenCopy(std::FILE* f, const std::string& name);
  size_t Read(uint8_t* p, size_t n) override;
  bool Failed() const override { return file_ != nullptr && std::ferror(file_) != 0; }
  // Positions a regular file at `offset` (follow); false when it cannot.
  bool Seek(uint64_t offset);
  // The size of a regular file when it was opened; none for a pipe.
  std::optional<uint64_t> size() const { return size_; }
  const std::string& name() const { return name_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  std::optional<uint64_t> size_;
  std::string name_;
  bool buffered_ = false;  // not standard input
  ReadAhead ahead_;
};

// Whether a regular file exists at `path` (generation files, follow --wait).
bool RegularFileExists(const std::string& path);

}  // namespace llc::tool

#endif  // LLC_TOOLS_LLC_TRACE_INPUT_H_
