// Direct write, block write and rotation of trace files.
#include "trace/file_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "base/heap.h"
#include "base/test_hooks.h"
#include "trace/format.h"
#include "trace/path.h"
#include "trace/record_scan.h"

namespace llc::trace {
namespace {

#if LLC_TEST_HOOKS
std::atomic<llc::testing::TraceFileObserver> g_observer{nullptr};
std::atomic<void*> g_observerContext{nullptr};
#endif

constexpr size_t kNameBytes = kMaxGenerationName + 1;

// Where the copy of the trace file is made before it is renamed over
// generation 01, so that a copy cut short never looks like a generation.
bool TemporaryName(const char* path, char* out, size_t capacity) {
  int n = std::snprintf(out, capacity, "%s.rotating", path);
  return n > 0 && static_cast<size_t>(n) < capacity;
}

}  // namespace

FileAccess::FileAccess(const FileTarget& target)
    : target_(target), fileLock_(target.fileLock, kIfAny) {
  // Lock order: fileLock, then the byte lock of the file.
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
}

std::optional<uint32_t> FileAccess::EndOffsetForAppend() const {
  uint8_t header[kFileHeaderBytes];
  size_t got = 0;
  if (port::FileRead(file_, header, sizeof header, 0, &got) != 0) got = 0;  // counts as no header
  if (got == sizeof header && HasFileMagic(header)) return EndOffsetOf(header, got);
  // A new file (or one too short, or foreign) gets the header of an empty
  // log before any record goes in: a reader never sees records without a
  // header, and a writer killed before its header write leaves a trace file.
  if (!WriteHeader(kFileHeaderBytes)) return std::nullopt;
  return kFileHeaderBytes;
}

bool FileAccess::WriteHeader(uint32_t endOffset) const {
  uint8_t header[kFileHeaderBytes];
  StoreFileHeader(header, endOffset);
  return WriteAt(0, header, sizeof header) == sizeof header;
}

size_t FileAccess::WriteAt(uint64_t offset, const uint8_t* bytes, size_t n) const {
  size_t done = 0;
  port::FileWrite(file_, bytes, n, offset, &done);  // what was written is all that counts
  Changed();
  return done;
}

void FileAccess::Changed() const {
#if LLC_TEST_HOOKS
  if (auto observer = g_observer.load(std::memory_order_acquire))
    observer(target_.path, g_observerContext.load(std::memory_order_relaxed));
#endif
}

bool FileAccess::CopyLog(uint32_t endOffset, const char* temp) const {
  // A stale copy (a writer killed while rotating) or anything planted at
  // the name is removed, never opened: the copy goes into a file created
  // here and now. The copy is no more open to others than the log.
  port::FileDelete(temp);
  int error = 0;
  port::FileHandle out = port::FileCreateExclusive(temp, port::FilePermissions(file_), &error);
  if (out == port::kInvalidFile) return false;
  // A header that claims more than the file holds (a file cut short by
  // someone else) gives what there is: a rotation that could never succeed
  // would drop every record from then on.
  uint64_t length = endOffset, size = 0;
  if (port::FileSize(file_, &size) == 0) length = std::min(length, size);
  static constexpr size_t kChunk = 65536;
  HeapBlock buffer(LLCMAlloc(kChunk));
  bool ok = static_cast<bool>(buffer);
  for (uint64_t at = 0; ok && at < length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, length - at));
    size_t got = 0;
    ok = port::FileRead(file_, buffer.get(), want, at, &got) == 0 && got == want;
    if (ok) ok = WriteAt(out, at, buffer.as<uint8_t>(), want);
    at += want;
  }
  ok = port::FileClose(out) == 0 && ok;
  if (!ok) port::FileDelete(temp);
  return ok;
}

bool FileAccess::WriteAt(port::FileHandle out, uint64_t offset, const uint8_t* bytes, size_t n) {
  size_t done = 0;
  return port::FileWrite(out, bytes, n, offset, &done) == 0 && done == n;
}

bool FileAccess::Rotate(uint32_t endOffset) const {
  const unsigned g = target_.generations;
  if (g == 0) return true;
  char from[kNameBytes + 8], to[kNameBytes + 8], temp[kNameBytes + 16];
  const char* path = target_.path;
  const uint8_t ext = target_.extPos;
  // The copy comes first: while it cannot be made (a full disk), the log
  // and every generation stay as they are and the next record tries again.
  if (!GenerationFileName(path, ext, 1, to, sizeof to) || !TemporaryName(path, temp, sizeof temp) ||
      !CopyLog(endOffset, temp)) {
    return false;
  }
  if (g == 1) {
    if (port::FileExists(to)) port::FileDelete(to);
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
    GenerationFileName(path, ext, 1, to, sizeof to);
  }
  if (port::FileRename(temp, to) != 0) {
    port::FileDelete(temp);
    return false;
  }
  // The header of an empty log first, then the old records behind it go:
  // at no moment, and after no crash, is the file without its header.
  if (WriteHeader(kFileHeaderBytes)) {
    port::FileSetLength(file_, kFileHeaderBytes);
  } else {
    port::FileSetLength(file_, 0);  // an empty file reads as an empty log too
  }
  Changed();
  return true;
}

void DirectWrite(const FileTarget& target, const uint8_t* header, const uint8_t* data, uint32_t n) {
  FileAccess f(target);
  if (!f.ok()) return;
  const uint32_t max = target.maxFileBytes;
  const std::optional<uint32_t> start = f.EndOffsetForAppend();
  if (!start) return;
  uint32_t end = *start;
  const uint32_t h = kRecordHeaderBytes + n;
  if (static_cast<uint64_t>(end) + h > max) {
    // A rotation that fails drops the record and keeps the log.
    if (target.generations != 0 && !f.Rotate(end)) return;
    end = kFileHeaderBytes;
  }
  // A record larger than an empty file can hold is cut to fill it; below
  // 52 bytes of maximum (the difference wraps) nothing is cut.
  const uint32_t m = std::min(n, max - (kFileHeaderBytes + kRecordHeaderBytes));
  // A record cut short (a full disk) is not written: the header keeps the
  // old end, and the next record goes there. The builder lays small records
  // out as one image, which takes one write.
  if (data == header + kRecordHeaderBytes) {
    if (f.WriteAt(end, header, kRecordHeaderBytes + m) != kRecordHeaderBytes + m) return;
  } else if (f.WriteAt(end, header, kRecordHeaderBytes) != kRecordHeaderBytes ||
             f.WriteAt(static_cast<uint64_t>(end) + kRecordHeaderBytes, data, m) != m) {
    return;
  }
  f.WriteHeader(end + kRecordHeaderBytes + m);
}

namespace {

// Writes the records at `records` (whole ones, `n` bytes) at `end` and
// returns how many bytes of whole records reached the file: all of them, or,
// after a short write, those of the records that were written whole.
uint32_t WriteRecords(const FileAccess& f, uint32_t end, const uint8_t* records, uint32_t n) {
  const size_t done = f.WriteAt(end, records, n);
  if (done == n) return n;
  return RecordScan(records, 0, n, static_cast<uint32_t>(done), ScanMode::kFit).value_or(0);
}

}  // namespace

void BlockWrite(const FileAccess& f, std::span<const uint8_t> block) {
  const FileTarget& t = f.target();
  const uint32_t max = t.maxFileBytes;
  const uint32_t total = static_cast<uint32_t>(block.size());
  const uint8_t* base = block.data();
  const std::optional<uint32_t> start = f.EndOffsetForAppend();
  if (!start) return;
  uint32_t end = *start;
  const uint32_t startEnd = end;
  if (static_cast<uint64_t>(end) + total <= max) {
    end += WriteRecords(f, end, base, total);
    if (end != startEnd || total == 0) f.WriteHeader(end);
    return;
  }
  // The walk stops at the first write or rotation that fails: the rest of
  // the block is dropped, and the header covers only what was written.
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
      if (end != kFileHeaderBytes && t.generations != 0 && !f.Rotate(end)) break;
      end = kFileHeaderBytes;
      if (f.WriteAt(kFileHeaderBytes, base + b, present) != present) break;
      end = kFileHeaderBytes + present;
      f.WriteHeader(end);
      b += len;
      continue;
    }
    if (len > max - kFileHeaderBytes) {
      // Larger than an empty file can hold: it fills a file of its own, cut.
      if (end != kFileHeaderBytes && t.generations != 0 && !f.Rotate(end)) break;
      end = kFileHeaderBytes;
      const uint32_t cut = std::min(present, max - kFileHeaderBytes);
      if (f.WriteAt(kFileHeaderBytes, base + b, cut) != cut) break;
      b += len;
      end = max;
      f.WriteHeader(end);
    } else {
      std::optional<uint32_t> r;
      if (end < max) {
        r = RecordScan(base, b, total, max - end, ScanMode::kFit);
        if (!r) break;
        if (*r > 0) {
          const uint32_t written = WriteRecords(f, end, base + b, *r);
          end += written;
          if (written != 0) f.WriteHeader(end);
          if (written != *r) break;
          b += written;
          continue;
        }
      }
      // The file is full.
      if (t.generations != 0 && !f.Rotate(end)) break;
      end = kFileHeaderBytes;
    }
  }
  f.WriteHeader(end);
}

}  // namespace llc::trace

#if LLC_TEST_HOOKS
namespace llc::testing {
void SetTraceFileObserver(TraceFileObserver observer, void* context) {
  trace::g_observerContext.store(context, std::memory_order_relaxed);
  trace::g_observer.store(observer, std::memory_order_release);
}
}  // namespace llc::testing
#endif
