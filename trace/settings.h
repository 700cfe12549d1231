// The trace settings calls behind the settings exports (trace/exports.cc,
// and LLCTrace_SetTraceInfo in error/exports.cc). The exports check the
// handle: the calls on a context take an active one (whose lock exists).
#ifndef LLC_TRACE_SETTINGS_H_
#define LLC_TRACE_SETTINGS_H_

#include <cstdint>

#include "llc/trace.h"

namespace llc {

// The arguments of LLCTrace_SetIniInfo.
struct TraceIniArgs {
  TraceOutputFunc outputFunc;
  uint8_t perThreadStatus;
  uint32_t checkThread;
  const char* directory;
  const char* fileName;
  uint8_t generations;
  uint32_t maxFileKiB;
  uint32_t traceMask;
  uint32_t level;
  uint32_t traceFlags;
  uint32_t ringKiB;
};
// Loads the process-wide settings (under ctrlLock while the control exists)
// and marks them loaded; the first call reads the counter frequency.
void TraceSetIniInfo(const TraceIniArgs& args);

// LLCTrace_SetTraceInfo for a handle given or found: under the context's
// lock, the path composed from directory and fileName (a failure keeps the
// old one), the output function and traceBuffer's mask and flags. An
// inactive context (whose lock may not exist) is left alone: LLC_E_INVALID.
int32_t TraceSetContextInfo(ThrdStatHandle handle, TraceOutputFunc outputFunc, const char* directory,
                            const char* fileName, uint32_t traceMask, uint32_t traceFlags);

// The context's path from the settings' directory and a new file name; the
// result of the path composition.
int32_t TraceChangeFile(ThrdStatHandle handle, const char* fileName);

// Where LLCTrace_GetInfo puts the context's and the settings' values; null
// pointers are skipped, texts are cut to their capacities.
struct TraceInfoOut {
  uint32_t* traceMask;
  uint32_t* level;
  uint32_t* maxFileBytes;
  uint32_t pathCapacity;
  char* path;
  uint32_t directoryCapacity;
  char* directory;
  uint32_t nameCapacity;
  char* fileName;
  uint8_t* traceFlags;
};
void TraceGetInfo(ThrdStatHandle handle, const TraceInfoOut& out);

// The error text of an active context, or (any other handle, null
// included) the default text given to contexts activated later.
void TraceSetErrorString(ThrdStatHandle handle, const char* text);
// Starts a new error episode: the next error traces the text again.
void TraceResetErrorString(ThrdStatHandle handle);
// The record's attachHandle word (the library never reads it).
void TraceSetAttachHandle(ThrdStatHandle handle, uint16_t value);

}  // namespace llc

#endif  // LLC_TRACE_SETTINGS_H_
