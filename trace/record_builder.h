// The record builder: makes every trace record (header, time, sequence,
// scrambled data) and routes it to an output function, to the context's two
// buffers, or, without a context, straight to the settings' trace file.
// Used by the LLCTrace_ calls and by the error information functions.
#ifndef LLC_TRACE_RECORD_BUILDER_H_
#define LLC_TRACE_RECORD_BUILDER_H_

#include <cstdint>

#include "llc/trace.h"
#include "trace/trace_state.h"

namespace llc::trace {

// Largest data of a point record behind A and B, and of a text record.
constexpr uint32_t kPointExtraBytes = 508;
constexpr uint32_t kPointTextChars = 507;
constexpr uint32_t kTextChars = 511;
// Data up to this many bytes is scrambled in the builder's own area; more
// goes through the control's shared 64 KiB block under ctrlLock.
constexpr uint32_t kSmallScratchBytes = 512;

// handle may be null (a record without a context). Only the low 16 bits of
// length count; data beyond 65,495 bytes is cut.
void TraceRecordBuild(ThrdStatHandle handle, uint32_t id, uint32_t kind, uint32_t category, uint32_t mark,
                      const void* data, uint32_t length);

// The record of LLCTrace_Point (data A, B: the low 16 bits of each), as
// TraceRecordBuild(handle, id, 1, 0, 0, data, 4) makes it, for a handle that
// passed the gate. Returns PointValue(a, b) (trace_calls.h), so that
// LLCTrace_Point ends in this call and keeps nothing of its own across it.
uint32_t TracePointRecord(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b);

// The common gate of the entry points: a handle, an active context, and a
// level not above the context's threshold.
[[gnu::always_inline]] inline bool TraceGate(ThrdStatHandle handle, uint32_t level) {
  if (handle == nullptr) return false;
  return ContextActive(handle) && level <= ContextLevel(handle);
}

}  // namespace llc::trace

#endif  // LLC_TRACE_RECORD_BUILDER_H_
