// The memory ring of a TraceBuffer: append with make-room (dropping the
// oldest whole records, never allocating), writing the ring to the trace
// file oldest first, and emptying it. Callers hold the context's lock.
#ifndef LLC_TRACE_RING_H_
#define LLC_TRACE_RING_H_

#include <cstdint>
#include <cstring>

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

// The common case of RingAppend, for a whole record of `length` bytes
// (header and data, its length field `length`): the record fits behind
// writePos without a ring write, and making room drops at most the one older
// record it lands on. Then the ring positions move exactly as RingAppend
// moves them and the result is where the record's bytes go (the caller
// writes all `length` of them before it lets go of the context's lock), so
// that a record can be put together in the ring itself. Otherwise nothing
// changes and the result is null: the caller appends with RingAppend, which
// handles every case.
inline uint8_t* RingClaimInPlace(TraceBuffer& b, uint32_t length) {
  uint8_t* ring = RingBytes(b);
  // Written so that nothing wraps: writePos and the other fields are
  // client-writable words.
  if (ring == nullptr || b.writePos > b.size || length > b.size - b.writePos) return nullptr;
  const uint32_t end = b.writePos + length;  // <= size: no ring write, no wrap around
  if (end > b.olderStart) {
    if (end > b.olderEnd) {
      b.olderStart = b.olderEnd = 0;  // every older record is overwritten
    } else {
      // The skip scan from olderStart when the first older record reaches
      // `need`: it ends right behind that record.
      const uint32_t need = (end - b.olderStart) & 0xFFFFu;
      const uint32_t at = b.olderStart;
      if (need == 0 || b.size - at < rec::kLength + 2 || !HasRecordMagic(ring + at)) return nullptr;
      const uint32_t first = LoadLE16(ring + at + rec::kLength);
      if (first < need || first > b.size - at) return nullptr;
      b.olderStart = at + first;
    }
  }
  uint8_t* const place = ring + b.writePos;
  b.writePos = end;
  return place;
}

// RingClaimInPlace with the record copied from `record`.
inline bool RingAppendInPlace(TraceBuffer& b, const uint8_t* record, uint32_t length) {
  uint8_t* const place = RingClaimInPlace(b, length);
  if (place == nullptr) return false;
  std::memcpy(place, record, length);
  return true;
}

// Writes the ring's records, oldest first, to the file; the ring is unchanged.
void RingWrite(const TraceBuffer& b, const FileTarget& target);

// Sets every byte of the ring and its three positions to 0.
void RingEmpty(TraceBuffer& b);

}  // namespace llc::trace

#endif  // LLC_TRACE_RING_H_
