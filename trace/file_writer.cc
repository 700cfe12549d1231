// Direct write, block write and rotation of trace files.
#include "trace/file_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "trace/format.h"
#include "trace/path.h"
#include "trace/record_scan.h"

namespace llc::trace {
namespace {

constexpr size_t kNameBytes = kMaxGenerationName + 1;

// Where the copy of the trace file is made before it is renamed over
// generation 01, so that a copy cut short never looks like a generation.
bool TemporaryName(const char* path, char* out, size_t capacity) {
  int n = std::snprintf(out, capacity, "%s.rotating", path);
  return n > 0 && static_cast<size_t>(n) < capacity;
}

}  // namespace

FileAccess::FileAccess(const FileTarget& target) : target_(target) {
  // Lock order: fileLock, then the byte lock of the file.
  if (target_.fileLock != nullptr) port::MutexLock(target_.fileLock);
  if (target_.path == nullptr || target_.path[0] == '\0') return;
  int error = 0;
  file_ = port::FileOpen(target_.path, &error);
  if (file_ == port::kInvalidFile) return;
  if (port::FileLockRange(file_, port::kLockByteOffset, 1) != 0) {
    port::FileClose(file_);
    file_ = port::kInvalidFile;
    return;
  }
  locked_ = true;
}

FileAccess::~FileAccess() {
  if (locked_) port::FileUnlockRange(file_, port::kLockByteOffset, 1);
  port::FileClose(file_);
  if (target_.fileLock != nullptr) port::MutexUnlock(target_.fileLock);
}

uint32_t FileAccess::ReadEndOffset() const {
  uint8_t header[kFileHeaderBytes];
  size_t got = 0;
  if (port::FileRead(file_, header, sizeof header, 0, &got) != 0) return kFileHeaderBytes;
  return EndOffsetOf(header, got);
}

void FileAccess::WriteHeader(uint32_t endOffset) const {
  uint8_t header[kFileHeaderBytes];
  StoreFileHeader(header, endOffset);
  WriteAt(0, header, sizeof header);
}

void FileAccess::WriteAt(uint64_t offset, const uint8_t* bytes, size_t n) const {
  size_t done = 0;
  port::FileWrite(file_, bytes, n, offset, &done);  // results are ignored: nothing to report to
}

void FileAccess::Rotate() const {
  const unsigned g = target_.generations;
  if (g == 0) return;
  char from[kNameBytes + 8], to[kNameBytes + 8];
  const char* path = target_.path;
  const uint8_t ext = target_.extPos;
  if (g == 1) {
    if (GenerationFileName(path, ext, 1, to, sizeof to) && port::FileExists(to)) port::FileDelete(to);
  } else {
    // The oldest goes, every other one moves up by one, from g-1 down to 01.
    for (unsigned i = 1; i <= g - 1; ++i) {
      if (i == 1 && GenerationFileName(path, ext, g, to, sizeof to) && port::FileExists(to)) {
        port::FileDelete(to);
      }
      if (GenerationFileName(path, ext, g - i, from, sizeof from) &&
          GenerationFileName(path, ext, g - i + 1, to, sizeof to) && port::FileExists(from)) {
        port::FileRename(from, to);
      }
    }
  }
  // Copy to a temporary file beside the trace file and rename it over
  // generation 01, so that a writer killed during the copy leaves no partial
  // generation file behind.
  char temp[kNameBytes + 16];
  if (GenerationFileName(path, ext, 1, to, sizeof to) && TemporaryName(path, temp, sizeof temp) &&
      port::FileCopy(path, temp) == 0) {
    port::FileRename(temp, to);
  }
  port::FileSetLength(file_, 0);
  // An empty log at once: a writer killed before its next header write
  // still leaves a file that reads as a trace file.
  WriteHeader(kFileHeaderBytes);
}

void DirectWrite(const FileTarget& target, const uint8_t* header, const uint8_t* data, uint32_t n) {
  FileAccess f(target);
  if (!f.ok()) return;
  const uint32_t max = target.maxFileBytes;
  uint32_t end = f.ReadEndOffset();
  const uint32_t h = kRecordHeaderBytes + n;
  if (static_cast<uint64_t>(end) + h > max) {
    if (target.generations != 0) f.Rotate();
    end = kFileHeaderBytes;
  }
  f.WriteAt(end, header, kRecordHeaderBytes);
  // A record larger than an empty file can hold is cut to fill it; below
  // 52 bytes of maximum (the difference wraps) nothing is cut.
  const uint32_t m = std::min(n, max - (kFileHeaderBytes + kRecordHeaderBytes));
  f.WriteAt(static_cast<uint64_t>(end) + kRecordHeaderBytes, data, m);
  end = end + kRecordHeaderBytes + m;
  f.WriteHeader(end);
}

void BlockWrite(const FileAccess& f, std::span<const uint8_t> block) {
  const FileTarget& t = f.target();
  const uint32_t max = t.maxFileBytes;
  const uint32_t total = static_cast<uint32_t>(block.size());
  const uint8_t* base = block.data();
  uint32_t end = f.ReadEndOffset();
  if (static_cast<uint64_t>(end) + total <= max) {
    f.WriteAt(end, base, total);
    f.WriteHeader(end + total);
    return;
  }
  uint32_t b = 0;
  while (b < total) {
    if (total - b < rec::kLength + 2) break;
    const uint32_t len = LoadLE16(base + b + rec::kLength);
    if (len == 0) break;
    const uint32_t present = std::min(len, total - b);
    if (max <= kFileHeaderBytes) {
      // A maximum below the header's size holds no record at all; like the
      // direct write, each record then replaces the log alone (walking on
      // would rotate forever).
      if (end != kFileHeaderBytes && t.generations != 0) f.Rotate();
      f.WriteAt(kFileHeaderBytes, base + b, present);
      end = kFileHeaderBytes + present;
      f.WriteHeader(end);
      b += len;
      continue;
    }
    if (len > max - kFileHeaderBytes) {
      // Larger than an empty file can hold: it fills a file of its own, cut.
      if (end != kFileHeaderBytes && t.generations != 0) f.Rotate();
      f.WriteAt(kFileHeaderBytes, base + b, std::min(present, max - kFileHeaderBytes));
      b += len;
      end = max;
      f.WriteHeader(end);
    } else {
      std::optional<uint32_t> r;
      if (end < max) {
        r = RecordScan(base, b, total, max - end, ScanMode::kFit);
        if (!r) break;
        if (*r > 0) {
          f.WriteAt(end, base + b, *r);
          b += *r;
          end += *r;
          f.WriteHeader(end);
          continue;
        }
      }
      // The file is full.
      if (t.generations != 0) f.Rotate();
      end = kFileHeaderBytes;
    }
  }
  f.WriteHeader(end);
}

}  // namespace llc::trace
