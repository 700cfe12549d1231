// The trace calls that make records, behind the LLCTrace_ exports
// (trace/exports.cc). The exports check the gate (record_builder.h:
// TraceGate) before anything is formatted or copied, so a filtered call
// costs only the test; these run for calls that passed it. LLCTrace_Point
// calls TracePointRecord (record_builder.h) directly.
#ifndef LLC_TRACE_TRACE_CALLS_H_
#define LLC_TRACE_TRACE_CALLS_H_

#include <cstdarg>
#include <cstdint>

#include "llc/trace.h"

namespace llc::trace {

// What every point call returns: A in the high half, B in the low half.
[[gnu::always_inline]] inline uint32_t PointValue(uint32_t a, uint32_t b) {
  return ((a & 0xFFFFu) << 16) | (b & 0xFFFFu);
}

// A point record with a formatted text behind A and B (category 1), or
// without one (category 0) when the text is absent, empty or too long.
void TracePointMessageV(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b, const char* format,
                        va_list args);
// A point record with up to 507 characters of text (category 1, else 0).
void TracePointText(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b, const char* text);
// A point record with up to 508 data bytes (category 2, else 0).
void TracePointData(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b, const void* data,
                    uint32_t length);
// A text record from a format (nothing when the text is empty or longer
// than 511 characters); format is not null.
void TraceMessageV(ThrdStatHandle handle, uint32_t id, uint32_t category, const char* format, va_list args);
// A text record of up to 511 characters; text is not null.
void TraceText(ThrdStatHandle handle, uint32_t id, uint32_t category, const char* text);
// A data record of the low 16 bits of length (at most 65,495 bytes).
void TraceData(ThrdStatHandle handle, uint32_t id, uint32_t category, const void* data, uint32_t length);
// A record of any kind; a point kind (1) puts A and B before the data.
void TraceExtend(ThrdStatHandle handle, uint32_t id, uint32_t kind, uint32_t category, uint32_t mark, uint32_t a,
                 uint32_t b, const void* data, uint32_t length);
// Writes one of an active context's rings to its file (write bit 0;
// selector 0: traceBuffer, else historyBuffer) and empties both.
void TraceOutput(ThrdStatHandle handle, uint32_t write, uint32_t selector);

}  // namespace llc::trace

#endif  // LLC_TRACE_TRACE_CALLS_H_
