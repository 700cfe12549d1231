// The LLCTrace_ exports, in the order of llc/trace.h: the settings
// (trace/settings.h; LLCTrace_SetTraceInfo, which looks the caller's record
// up, is in error/exports.cc), then the calls that make records
// (trace/trace_calls.h, trace/record_builder.h). Each checks its arguments
// and the gate, then calls in. The trace points are the library's hottest
// path: TraceGate and PointValue are inlined here, and LLCTrace_Point ends
// in one call, into the record builder.
#include <cstdarg>

#include "llc/trace.h"
#include "trace/context.h"
#include "trace/record_builder.h"
#include "trace/settings.h"
#include "trace/trace_calls.h"
#include "trace/trace_ctrl.h"

using namespace llc::trace;

namespace {

bool Active(ThrdStatHandle h) { return h != nullptr && llc::ContextActive(h); }

}  // namespace

extern "C" {

LLC_API void LLCTrace_SetIniInfo(TraceOutputFunc outputFunc, uint8_t perThreadStatus,
                                 uint32_t checkThread, const char* directory, const char* fileName,
                                 uint8_t generations, uint32_t maxFileKiB, uint32_t traceMask,
                                 uint32_t level, uint32_t traceFlags, uint32_t ringKiB) {
  llc::TraceSetIniInfo(llc::TraceIniArgs{outputFunc, perThreadStatus, checkThread, directory, fileName,
                                         generations, maxFileKiB, traceMask, level, traceFlags, ringKiB});
}

LLC_API void LLCTrace_ResetIniInfo(void) { llc::SetIniInfoSet(0); }

LLC_API uint32_t LLCTrace_GetIniInfoStatus(void) { return llc::IniInfoSet(); }

LLC_API int32_t LLCTrace_ChangeFile(ThrdStatHandle handle, const char* fileName) {
  if (!Active(handle)) return -1;
  return llc::TraceChangeFile(handle, fileName);
}

LLC_API void LLCTrace_GetInfo(ThrdStatHandle handle, uint32_t* traceMask, uint32_t* level,
                              uint32_t* maxFileBytes, uint32_t pathCapacity, char* path,
                              uint32_t directoryCapacity, char* directory, uint32_t nameCapacity,
                              char* fileName, uint8_t* traceFlags) {
  if (!Active(handle)) return;
  llc::TraceGetInfo(handle, llc::TraceInfoOut{traceMask, level, maxFileBytes, pathCapacity, path,
                                              directoryCapacity, directory, nameCapacity, fileName, traceFlags});
}

LLC_API void LLCTrace_SetErrorString(ThrdStatHandle handle, const char* text) {
  llc::TraceSetErrorString(handle, text);
}

LLC_API void LLCTrace_ResetErrorString(ThrdStatHandle handle) {
  if (Active(handle)) llc::TraceResetErrorString(handle);
}

LLC_API void LLCTrace_SetAttachHandle(ThrdStatHandle handle, uint16_t value) {
  if (handle != nullptr) llc::TraceSetAttachHandle(handle, value);
}

LLC_API uint32_t LLCTrace_Point(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b) {
  if (TraceGate(handle, level)) return TracePointRecord(handle, id, a, b);
  return PointValue(a, b);
}

LLC_API uint32_t LLCTrace_PointMessage(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b,
                                       const char* format, ...) {
  if (TraceGate(handle, level)) {
    va_list args;
    va_start(args, format);
    TracePointMessageV(handle, id, a, b, format, args);
    va_end(args);
  }
  return PointValue(a, b);
}

LLC_API uint32_t LLCTrace_PointText(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b,
                                    const char* text) {
  if (TraceGate(handle, level)) TracePointText(handle, id, a, b, text);
  return PointValue(a, b);
}

LLC_API uint32_t LLCTrace_PointData(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t a, uint32_t b,
                                    const void* data, uint32_t length) {
  if (TraceGate(handle, level)) TracePointData(handle, id, a, b, data, length);
  return PointValue(a, b);
}

LLC_API void LLCTrace_Message(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t category,
                              const char* format, ...) {
  if (!TraceGate(handle, level) || format == nullptr) return;
  va_list args;
  va_start(args, format);
  TraceMessageV(handle, id, category, format, args);
  va_end(args);
}

LLC_API void LLCTrace_Text(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t category, const char* text) {
  if (TraceGate(handle, level) && text != nullptr) TraceText(handle, id, category, text);
}

LLC_API void LLCTrace_Data(ThrdStatHandle handle, uint32_t id, uint32_t level, uint32_t category, const void* data,
                           uint32_t length) {
  if (TraceGate(handle, level)) TraceData(handle, id, category, data, length);
}

LLC_API uint32_t LLCTrace_Extend(ThrdStatHandle handle, uint32_t id, uint32_t kind, uint32_t category, uint32_t mark,
                                 uint32_t level, uint32_t a, uint32_t b, const void* data, uint32_t length) {
  if (TraceGate(handle, level)) TraceExtend(handle, id, kind, category, mark, a, b, data, length);
  return PointValue(a, b);
}

LLC_API void LLCTrace_Output(ThrdStatHandle handle, uint32_t write, uint32_t selector) {
  if (Active(handle)) TraceOutput(handle, write, selector);
}

}  // extern "C"
