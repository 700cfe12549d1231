// The trace settings' calls on one context that other subsystems make.
#ifndef LLC_TRACE_SETTINGS_H_
#define LLC_TRACE_SETTINGS_H_

#include <cstdint>

#include "llc/trace.h"

namespace llc {

// LLCTrace_SetTraceInfo for a handle given or found: under the context's
// lock, the path composed from directory and fileName (a failure keeps the
// old one), the output function and traceBuffer's mask and flags. An
// inactive context (whose lock may not exist) is left alone: LLC_E_INVALID.
int32_t TraceSetContextInfo(ThrdStatHandle handle, TraceOutputFunc outputFunc, const char* directory,
                            const char* fileName, uint32_t traceMask, uint32_t traceFlags);

}  // namespace llc

#endif  // LLC_TRACE_SETTINGS_H_
