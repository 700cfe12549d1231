// Stand-in for LLCTrace_Output until the ring writer exists: it only empties
// both buffers of an active context (under its lock), so that a released
// record leaves no trace bytes behind. Replaced by the real trace calls.
#include <cstring>

#include "base/lock.h"
#include "llc/trace.h"
#include "status/control.h"

namespace {
void Empty(TraceBuffer& b) {
  if (b.data != nullptr && b.size != 0) std::memset(b.data, 0, b.size);
  b.writePos = b.olderStart = b.olderEnd = 0;
}
}  // namespace

extern "C" LLC_API void LLCTrace_Output(ThrdStatHandle handle, uint32_t, uint32_t) {
  if (handle == nullptr || !llc::ContextActive(handle)) return;
  llc::LockGuard lock(&handle->lock);
  Empty(handle->traceBuffer);
  Empty(handle->historyBuffer);
}
