// Ring append, make-room, ring write and emptying.
#include "trace/ring.h"

#include <algorithm>
#include <cstring>

#include "trace/format.h"
#include "trace/record_scan.h"

namespace llc::trace {

void RingMakeRoom(TraceBuffer& b, uint32_t length) {
  uint8_t* ring = RingBytes(b);
  if (length > b.size) {
    // The record fills the ring alone, cut to `size` bytes.
    b.writePos = b.olderStart = b.olderEnd = 0;
  } else if (b.writePos + length > b.size) {
    // No room behind the current pass: the current pass becomes the older
    // records, minus those that the new record overwrites at the start.
    std::memset(ring + b.writePos, 0, b.size - b.writePos);
    std::optional<uint32_t> p = RecordScan(ring, 0, b.size, length, ScanMode::kSkip);
    if (p && *p >= length) {
      b.olderEnd = b.writePos;
      b.olderStart = *p;
      b.writePos = 0;
    } else {
      b.writePos = b.olderStart = b.olderEnd = 0;
    }
  } else if (b.writePos + length > b.olderStart) {
    if (b.writePos + length > b.olderEnd) {
      b.olderStart = b.olderEnd = 0;  // every older record is overwritten
    } else {
      const uint32_t need = (b.writePos + length - b.olderStart) & 0xFFFFu;
      std::optional<uint32_t> p = RecordScan(ring, b.olderStart, b.size, need, ScanMode::kSkip);
      if (!p || *p < need) {
        b.olderStart = b.olderEnd = 0;
      } else {
        b.olderStart += *p;
      }
    }
  }
}

void RingAppend(TraceBuffer& b, const FileTarget& target, const uint8_t* header, const uint8_t* data,
                uint32_t n) {
  uint8_t* ring = RingBytes(b);
  if (ring == nullptr || b.size < kRecordHeaderBytes) return;
  const uint32_t length = (kRecordHeaderBytes + n) & 0xFFFFu;
  if (b.writePos + length > b.size && (b.flags & 0x2u) != 0 && (b.mask & 0x4u) != 0) {
    // Called under the context's lock; the ring write then takes fileLock
    // and the byte lock (lock order: record lock, ctrlLock, fileLock, byte
    // lock).
    RingWrite(b, target);
    b.writePos = b.olderStart = b.olderEnd = 0;  // the ring's bytes stay
  }
  RingMakeRoom(b, length);
  uint8_t* at = ring + b.writePos;
  std::memcpy(at, header, kRecordHeaderBytes);
  StoreLE16(at + rec::kLength, std::min(length, b.size));
  std::memcpy(at + kRecordHeaderBytes, data, std::min(n, b.size - kRecordHeaderBytes));
  b.writePos = std::min(b.writePos + length, b.size);
}

void RingWrite(const TraceBuffer& b, const FileTarget& target) {
  if (b.olderEnd == 0 && b.writePos == 0) return;  // the file is not opened
  const uint8_t* ring = RingBytes(b);
  if (ring == nullptr) return;
  FileAccess f(target);
  if (!f.ok()) return;
  if (b.olderEnd != 0 && b.olderEnd > b.olderStart) {
    BlockWrite(f, std::span<const uint8_t>(ring + b.olderStart, b.olderEnd - b.olderStart));
  }
  if (b.writePos != 0) BlockWrite(f, std::span<const uint8_t>(ring, std::min(b.writePos, b.size)));
}

void RingEmpty(TraceBuffer& b) {
  if (b.data != nullptr) std::memset(RingBytes(b), 0, b.size);
  b.writePos = b.olderStart = b.olderEnd = 0;
}

}  // namespace llc::trace
