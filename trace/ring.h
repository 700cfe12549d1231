// The memory ring of a TraceBuffer: append with make-room (dropping the
// oldest whole records, never allocating), writing the ring to the trace
// file oldest first, and emptying it. Callers hold the context's lock.
#ifndef LLC_TRACE_RING_H_
#define LLC_TRACE_RING_H_

#include <cstdint>

#include "llc/trace.h"
#include "trace/file_writer.h"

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

// Writes the ring's records, oldest first, to the file; the ring is unchanged.
void RingWrite(const TraceBuffer& b, const FileTarget& target);

// Sets every byte of the ring and its three positions to 0.
void RingEmpty(TraceBuffer& b);

}  // namespace llc::trace

#endif  // LLC_TRACE_RING_H_
