// The trace file writer: direct write of one record, block write of a run
// of whole records, rotation into generation files. Every access opens the
// file, takes `fileLock` (within the process) and then the exclusive lock on
// the byte at 0xF0000000 (across processes and handles), works with
// positioned I/O, and unlocks and closes again. Failures drop data silently:
// the trace log never reports to its callers.
#ifndef LLC_TRACE_FILE_WRITER_H_
#define LLC_TRACE_FILE_WRITER_H_

#include <cstdint>
#include <optional>
#include <span>

#include "base/lock.h"
#include "llc/memory.h"
#include "port/port.h"

namespace llc::trace {

// Where records go: a trace path with its generation settings, and the
// process's fileLock (null while the control does not exist).
struct FileTarget {
  const char* path;            // zero-terminated; null or empty = nowhere
  uint8_t extPos;              // index in path where generation numbers go
  uint8_t generations;         // generation files kept; 0 = none
  uint32_t maxFileBytes;
  LLC_CRITICAL_SECTION* fileLock;
};

// An open, locked trace file for the length of one access (RAII). Lock order:
// fileLock, then the byte lock.
class FileAccess {
 public:
  explicit FileAccess(const FileTarget& target);
  FileAccess(const FileAccess&) = delete;
  FileAccess& operator=(const FileAccess&) = delete;
  ~FileAccess();
  bool ok() const { return file_ != port::kInvalidFile; }
  port::FileHandle file() const { return file_; }
  const FileTarget& target() const { return target_; }

  // The end offset the header gives. A file without a whole header of the
  // format (a new file, one too short, a foreign one) is an empty log, and
  // gets the header of one now, before any record is written; none when
  // that header cannot be written.
  std::optional<uint32_t> EndOffsetForAppend() const;
  // True when the whole header was written.
  bool WriteHeader(uint32_t endOffset) const;
  // Returns the bytes written: n, or fewer when the write failed or came up
  // short (a full disk).
  size_t WriteAt(uint64_t offset, const uint8_t* bytes, size_t n) const;
  // Moves the log, the bytes up to `endOffset`, to generation 01 (the older
  // ones move up by one) and leaves the trace file holding the header of an
  // empty log (written before the old records are cut off). False when the copy could not be made: then the trace file
  // and the generations are as they were. True at once with no generations.
  bool Rotate(uint32_t endOffset) const;

 private:
  // Copies the log's first endOffset bytes into a new file at `temp`;
  // removes it and gives false when the copy fails.
  bool CopyLog(uint32_t endOffset, const char* temp) const;
  static bool WriteAt(port::FileHandle out, uint64_t offset, const uint8_t* bytes, size_t n);
  // After each change to the trace file: tells a test's observer, if any.
  void Changed() const;

  FileTarget target_;
  LockGuard fileLock_;  // taken first, let go last
  port::FileHandle file_ = port::kInvalidFile;
  bool locked_ = false;
};

// Writes one record (40-byte header, n scrambled data bytes) at once.
void DirectWrite(const FileTarget& target, const uint8_t* header, const uint8_t* data, uint32_t n);

// Appends a block of whole records to the open file, rotating as it fills.
void BlockWrite(const FileAccess& file, std::span<const uint8_t> block);

}  // namespace llc::trace

#endif  // LLC_TRACE_FILE_WRITER_H_
