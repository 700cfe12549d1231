// The memory ring of a TraceBuffer: append with make-room (dropping the
// oldest whole records, never allocating), writing the ring to the trace
// file oldest first, and emptying it. Callers hold the context's lock.
#ifndef LLC_TRACE_RING_H_
#define LLC_TRACE_RING_H_

#include <cstdint>

#include "llc/trace.h"
#include "trace/file_writer.h"
#include "trace/format.h"

namespace llc::trace {

inline uint8_t* RingBytes(const TraceBuffer& b) { return static_cast<uint8_t*>(static_cast<void*>(b.data)); }

// Makes room for a record of length L (bytes) behind writePos, moving
// olderStart past the records that it will overwrite.
void RingMakeRoom(TraceBuffer& b, uint32_t length);

// Appends one record (40-byte header, n scrambled data bytes). When the ring
// is full and the buffer asks for it (flags bit 1 with mask class 0x4), the
// ring is first written to `target` and started anew.
void RingAppend(TraceBuffer& b, const FileTarget& target, const uint8_t* header, const uint8_t* data,
                uint32_t n);

// The common case of RingAppend, for a whole record (header and data back to
// back, `length` = 40 + n bytes, its length field already `length`): the
// record fits behind writePos without a ring write, and making room drops at
// most the one older record it lands on. Then the record is copied, the ring
// positions move exactly as RingAppend moves them, and the result is true.
// Otherwise nothing changes and the result is false: the caller appends
// with RingAppend, which handles every case.
inline bool RingAppendInPlace(TraceBuffer& b, const uint8_t* record, uint32_t length) {
  uint8_t* ring = RingBytes(b);
  // Written so that nothing wraps: writePos and the other fields are
  // client-writable words.
  if (ring == nullptr || b.writePos > b.size || length > b.size - b.writePos) return false;
  const uint32_t end = b.writePos + length;  // <= size: no ring write, no wrap around
  if (end > b.olderStart) {
    if (end > b.olderEnd) {
      b.olderStart = b.olderEnd = 0;  // every older record is overwritten
    } else {
      // The skip scan from olderStart when the first older record reaches
      // `need`: it ends right behind that record.
      const uint32_t need = (end - b.olderStart) & 0xFFFFu;
      const uint32_t at = b.olderStart;
      if (need == 0 || b.size - at < rec::kLength + 2 || !HasRecordMagic(ring + at)) return false;
      const uint32_t first = LoadLE16(ring + at + rec::kLength);
      if (first < need || first > b.size - at) return false;
      b.olderStart = at + first;
    }
  }
  std::memcpy(ring + b.writePos, record, length);
  b.writePos = end;
  return true;
}

// Writes the ring's records, oldest first, to the file; the ring is unchanged.
void RingWrite(const TraceBuffer& b, const FileTarget& target);

// Sets every byte of the ring and its three positions to 0.
void RingEmpty(TraceBuffer& b);

}  // namespace llc::trace

#endif  // LLC_TRACE_RING_H_
