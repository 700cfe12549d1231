// The trace calls that make records: points with text or data, messages,
// texts, data, the extended form, and the ring output.
#include "trace/trace_calls.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/byte_order.h"
#include "base/lock.h"
#include "trace/format.h"
#include "trace/record_builder.h"
#include "trace/ring.h"
#include "trace/trace_state.h"

namespace llc::trace {
namespace {

struct PointArea {
  uint8_t bytes[4 + kPointExtraBytes];
  explicit PointArea(uint32_t a, uint32_t b) {
    StoreLE16(bytes, a);
    StoreLE16(bytes + 2, b);
  }
};

}  // namespace

void TracePointMessageV(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b, const char* format,
                        va_list args) {
  PointArea p(a, b);
  uint32_t category = 0, length = 4;
  if (format != nullptr) {
    char* text = reinterpret_cast<char*>(p.bytes + 4);
    const int need = std::vsnprintf(text, kPointExtraBytes, format, args);
    if (need > 0 && static_cast<uint32_t>(need) <= kPointTextChars) {
      category = 1;
      length = 4 + static_cast<uint32_t>(need);
    }
  }
  TraceRecordBuild(handle, id, 1, category, 0, p.bytes, length);
}

void TracePointText(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b, const char* text) {
  PointArea p(a, b);
  uint32_t copied = 0;
  if (text != nullptr) {
    copied = static_cast<uint32_t>(strnlen(text, kPointTextChars));
    std::memcpy(p.bytes + 4, text, copied);
  }
  TraceRecordBuild(handle, id, 1, copied != 0 ? 1 : 0, 0, p.bytes, 4 + copied);
}

void TracePointData(ThrdStatHandle handle, uint32_t id, uint32_t a, uint32_t b, const void* data,
                    uint32_t length) {
  PointArea p(a, b);
  uint32_t n = (length & 0xFFFFu) < kPointExtraBytes ? (length & 0xFFFFu) : kPointExtraBytes;
  if (data == nullptr) n = 0;
  if (n != 0) std::memcpy(p.bytes + 4, data, n);
  TraceRecordBuild(handle, id, 1, n != 0 ? 2 : 0, 0, p.bytes, 4 + n);
}

void TraceMessageV(ThrdStatHandle handle, uint32_t id, uint32_t category, const char* format, va_list args) {
  char text[kTextChars + 1] = {};
  const int need = std::vsnprintf(text, sizeof text, format, args);
  if (need <= 0 || static_cast<uint32_t>(need) > kTextChars) return;
  TraceRecordBuild(handle, id, 3, category, 0, text, static_cast<uint32_t>(need));
}

void TraceText(ThrdStatHandle handle, uint32_t id, uint32_t category, const char* text) {
  char copy[kTextChars + 1] = {};
  const size_t n = strnlen(text, kTextChars);
  std::memcpy(copy, text, n);
  if (n != 0) TraceRecordBuild(handle, id, 3, category, 0, copy, static_cast<uint32_t>(n));
}

void TraceData(ThrdStatHandle handle, uint32_t id, uint32_t category, const void* data, uint32_t length) {
  uint32_t n = length & 0xFFFFu;
  if (n > kMaxDataBytes) n = kMaxDataBytes;
  TraceRecordBuild(handle, id, 4, category, 0, data, n);
}

void TraceExtend(ThrdStatHandle handle, uint32_t id, uint32_t kind, uint32_t category, uint32_t mark, uint32_t a,
                 uint32_t b, const void* data, uint32_t length) {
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

void TraceOutput(ThrdStatHandle handle, uint32_t write, uint32_t selector) {
  TraceContext* ctx = handle;
  TraceBuffer& trace = ContextTraceBuffer(ctx);
  TraceBuffer& history = ContextHistoryBuffer(ctx);
  // Lock order: the context's lock, then fileLock and the byte lock (in the
  // ring write).
  LockGuard lock(ContextLock(ctx));
  TraceBuffer& chosen = selector == 0 ? trace : history;
  if ((write & 1u) != 0) RingWrite(chosen, ContextFileTarget(ctx));
  RingEmpty(trace);
  RingEmpty(history);
}

}  // namespace llc::trace
