// What the record builder and the trace calls need of the trace's part of
// the control and of a context: small accessors over TraceCtrl, ThrdStatus
// and TraceContext, so that the builder reads like its algorithm.
#ifndef LLC_TRACE_TRACE_STATE_H_
#define LLC_TRACE_TRACE_STATE_H_

#include <cstdint>
#include <cstring>

#include "base/lock.h"
#include "llc/thrdstat.h"
#include "llc/trace.h"
#include "trace/context.h"
#include "trace/file_writer.h"
#include "trace/trace_ctrl.h"

namespace llc::trace {

using ::llc::ContextActive;
inline uint32_t ContextLevel(const TraceContext* ctx) { return ctx->level; }
inline LLC_CRITICAL_SECTION* ContextLock(TraceContext* ctx) { return &ctx->lock; }
inline TraceOutputFunc ContextOutputFunc(const TraceContext* ctx) { return ctx->outputFunc; }
inline TraceBuffer& ContextTraceBuffer(TraceContext* ctx) { return ctx->traceBuffer; }
inline TraceBuffer& ContextHistoryBuffer(TraceContext* ctx) { return ctx->historyBuffer; }

// The status id and owner thread of the ThrdStatus record holding ctx.
inline void RecordIds(TraceContext* ctx, uint16_t* statusId, uint32_t* owner) {
  const ThrdStatus* record = ::llc::RecordOfHandle(ctx);
  *statusId = record->statusId;
  *owner = record->threadId;
}

inline uint16_t& CtrlTraceSeq() { return g_traceCtrl.traceSeq; }
inline uint8_t* CtrlBigScratch() { return g_traceCtrl.bigScratch; }
inline uint64_t PerfFrequency() { return ::llc::g_perfFreq; }

inline FileTarget ContextFileTarget(const TraceContext* ctx) {
  return FileTarget{ctx->filePath, ctx->extPos, ctx->generations, ctx->maxFileBytes, ::llc::FileLockIfAny()};
}

// Records without a context follow the process-wide settings. They are
// copied under ctrlLock (while the control exists), since another thread may
// load new settings at any time, and a path read while it is rewritten would
// name a file nobody asked for.
struct SettingsCopy {
  uint32_t traceMask;
  TraceOutputFunc outputFunc;
  char tracePath[LLC_TRACE_PATH_BYTES];
  uint8_t extPos, generations;
  uint32_t maxFileBytes;

  FileTarget Target() const {
    return FileTarget{tracePath, extPos, generations, maxFileBytes, ::llc::FileLockIfAny()};
  }
};
inline void CopySettings(SettingsCopy* out) {
  LockGuard lock(::llc::CtrlLockIfAny(), kIfAny);
  out->traceMask = g_traceCtrl.iniInfo.traceMask;
  out->outputFunc = g_traceCtrl.iniInfo.outputFunc;
  std::memcpy(out->tracePath, g_traceCtrl.iniInfo.tracePath, sizeof out->tracePath);
  out->tracePath[sizeof out->tracePath - 1] = '\0';
  out->extPos = g_traceCtrl.iniInfo.extPos;
  out->generations = g_traceCtrl.iniInfo.generations;
  out->maxFileBytes = g_traceCtrl.iniInfo.maxFileBytes;
}

inline void CallOutput(TraceOutputFunc fn, uint32_t id, uint32_t kind, uint32_t category, const uint8_t* data,
                       const uint8_t* header, uint32_t n) {
  fn(id, kind, category, data, header, n, 40, 0);
}

}  // namespace llc::trace

#endif  // LLC_TRACE_TRACE_STATE_H_
