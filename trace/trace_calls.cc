// The LLCTrace_ entry points that make records: points, messages, texts,
// data, the extended form, and LLCTrace_Output. Each checks the gate before
// formatting or copying anything, so a filtered call costs only the test.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "llc/trace.h"
#include "trace/format.h"
#include "trace/record_builder.h"
#include "trace/ring.h"
#include "trace/trace_state.h"

using namespace llc::trace;
using llc::StoreLE16;
using llc::StoreLE32;

namespace {

struct PointArea {
  uint8_t bytes[4 + kPointExtraBytes];
  explicit PointArea(uint32_t a, uint32_t b) {
    StoreLE16(bytes, a);
    StoreLE16(bytes + 2, b);
  }
};

}  // namespace

LLC_API uint32_t LLCTrace_Point(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b) {
  if (TraceGate(handle, level)) return TracePointRecord(handle, id, a, b);
  return PointValue(a, b);
}

LLC_API uint32_t LLCTrace_PointMessage(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b,
                                       const char* format, ...) {
  if (TraceGate(handle, level)) {
    PointArea p(a, b);
    uint32_t category = 0, length = 4;
    if (format != nullptr) {
      char* text = reinterpret_cast<char*>(p.bytes + 4);
      va_list args;
      va_start(args, format);
      const int need = std::vsnprintf(text, kPointExtraBytes, format, args);
      va_end(args);
      if (need > 0 && static_cast<uint32_t>(need) <= kPointTextChars) {
        category = 1;
        length = 4 + static_cast<uint32_t>(need);
      }
    }
    TraceRecordBuild(handle, id, 1, category, 0, p.bytes, length);
  }
  return PointValue(a, b);
}

LLC_API uint32_t LLCTrace_PointText(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b,
                                    const char* text) {
  if (TraceGate(handle, level)) {
    PointArea p(a, b);
    uint32_t copied = 0;
    if (text != nullptr) {
      copied = static_cast<uint32_t>(strnlen(text, kPointTextChars));
      std::memcpy(p.bytes + 4, text, copied);
    }
    TraceRecordBuild(handle, id, 1, copied != 0 ? 1 : 0, 0, p.bytes, 4 + copied);
  }
  return PointValue(a, b);
}

LLC_API uint32_t LLCTrace_PointData(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b,
                                    const void* data, uint32_t length) {
  if (TraceGate(handle, level)) {
    PointArea p(a, b);
    uint32_t n = (length & 0xFFFFu) < kPointExtraBytes ? (length & 0xFFFFu) : kPointExtraBytes;
    if (data == nullptr) n = 0;
    if (n != 0) std::memcpy(p.bytes + 4, data, n);
    TraceRecordBuild(handle, id, 1, n != 0 ? 2 : 0, 0, p.bytes, 4 + n);
  }
  return PointValue(a, b);
}

LLC_API void LLCTrace_Message(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t category,
                              const char* format, ...) {
  if (!TraceGate(handle, level) || format == nullptr) return;
  char text[kTextChars + 1] = {};
  va_list args;
  va_start(args, format);
  const int need = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (need <= 0 || static_cast<uint32_t>(need) > kTextChars) return;
  TraceRecordBuild(handle, id, 3, category, 0, text, static_cast<uint32_t>(need));
}

LLC_API void LLCTrace_Text(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t category, const char* text) {
  if (!TraceGate(handle, level) || text == nullptr) return;
  char copy[kTextChars + 1] = {};
  const size_t n = strnlen(text, kTextChars);
  std::memcpy(copy, text, n);
  if (n != 0) TraceRecordBuild(handle, id, 3, category, 0, copy, static_cast<uint32_t>(n));
}

LLC_API void LLCTrace_Data(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t category, const void* data,
                           uint32_t length) {
  if (!TraceGate(handle, level)) return;
  uint32_t n = length & 0xFFFFu;
  if (n > kMaxDataBytes) n = kMaxDataBytes;
  TraceRecordBuild(handle, id, 4, category, 0, data, n);
}

LLC_API uint32_t LLCTrace_Extend(ThrdStatHandle handle, uint32_t id, uint32_t kind, uint32_t category, uint32_t mark,
                                 uint32_t level, uint32_t a, uint32_t b, const void* data, uint32_t length) {
  if (TraceGate(handle, level)) {
    if (data == nullptr) length = 0;
    if ((kind & 0xFFu) == 1) {
      PointArea p(a, b);
      uint32_t n = (length & 0xFFFFu) < kPointExtraBytes ? (length & 0xFFFFu) : kPointExtraBytes;
      if (n != 0) {
        std::memcpy(p.bytes + 4, data, n);
        category = (category & ~0xFFu) | 2u;
      }
      TraceRecordBuild(handle, id, kind, category, mark, p.bytes, 4 + n);
    } else {
      TraceRecordBuild(handle, id, kind, category, mark, data, length);
    }
  }
  return PointValue(a, b);
}

LLC_API void LLCTrace_Output(ThrdStatHandle handle, uint32_t write, uint32_t selector) {
  if (handle == nullptr) return;
  TraceContext* ctx = handle;
  if (!ContextActive(ctx)) return;
  TraceBuffer& trace = ContextTraceBuffer(ctx);
  TraceBuffer& history = ContextHistoryBuffer(ctx);
  // Lock order: the context's lock, then fileLock and the byte lock (in the
  // ring write).
  llc::LockGuard lock(ContextLock(ctx));
  TraceBuffer& chosen = selector == 0 ? trace : history;
  if ((write & 1u) != 0) RingWrite(chosen, ContextFileTarget(ctx));
  RingEmpty(trace);
  RingEmpty(history);
}
