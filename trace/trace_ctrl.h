// The trace's part of the process-wide control, and the interface through
// which the thread status control (status/) uses it.
//
// The control stays one object: ThrdStatCtrl (status/control.h) embeds a
// TraceCtrl, zeroed with the rest of it by LLCThrdStat_FreeCtrl, and
// g_traceCtrl names that part for every user, the trace and the status
// control alike. The part holds the trace settings, the default error text,
// the record sequence counter and the large scratch block, and the control's
// two locks: the trace takes both, so they are declared here, where the
// trace can name them, and the status control's own fields say that
// ctrlLock guards them (g_traceCtrl.ctrlLock).
//
// Lock order across the library: a record's `lock`, then ctrlLock, then
// fileLock, then the trace file's byte lock; never the other way round.
#ifndef LLC_TRACE_TRACE_CTRL_H_
#define LLC_TRACE_TRACE_CTRL_H_

#include <cstdint>

#include "base/thread_annotations.h"
#include "llc/memory.h"
#include "llc/thrdstat.h"
#include "llc/trace.h"

namespace llc {

// The trace settings given by LLCTrace_SetIniInfo, copied into every context
// at its activation. Written under ctrlLock when the control exists (without
// a control there is no lock, and the settings calls take none).
struct TraceIniInfo {
  uint8_t iniInfoSet;       // 1 while settings are loaded (see IniInfoSet())
  uint8_t perThreadStatus;  // copied to ThrdStatCtrl::perThread at creation
  uint8_t extPos;           // index in tracePath for generation numbers
  uint8_t generations;      // generation files kept; 0 = none
  char traceDir[LLC_TRACE_PATH_BYTES];
  char traceName[LLC_TRACE_PATH_BYTES];
  char tracePath[LLC_TRACE_PATH_BYTES];  // traceDir and traceName composed
  uint32_t maxFileBytes;
  uint32_t level;
  uint32_t traceMask;  // 0 = no rings, no history, no records without a context
  uint32_t traceFlags;
  uint32_t traceBufferBytes;
  uint32_t historyMask;   // 0xFFFFFFFF, or 0 when traceMask is 0
  uint32_t historyFlags;  // always LLC_TRACE_BUFFER_RING
  uint32_t historyBufferBytes;  // always traceBufferBytes
  TraceOutputFunc outputFunc;   // for records without a context and new contexts
  uint32_t checkThread;         // owner-thread check of LLCThrdStat_GetThrdStatus
};

// Bits of TraceCtrl::lockFlags.
constexpr uint8_t kFileLockReady = 0x01u;  // fileLock initialised
constexpr uint8_t kCtrlLockReady = 0x02u;  // ctrlLock initialised

constexpr uint32_t kBigScratchBytes = 65536;

// Set up by the control's creation (locks, scratch block) and cleared by
// LLCThrdStat_FreeCtrl, which by contract run while no other thread uses the
// library; in between the fields that change say which lock guards them.
struct TraceCtrl {
  TraceIniInfo iniInfo LLC_GUARDED_BY(ctrlLock);
  LLC_CRITICAL_SECTION fileLock;  // trace-file access within the process
  LLC_CRITICAL_SECTION ctrlLock;  // the status control's table and records, activation, settings
  uint16_t traceSeq;  // trace record sequence counter, taken by atomic adds
  uint8_t* bigScratch LLC_PT_GUARDED_BY(ctrlLock);  // kBigScratchBytes, for records above 512 data bytes
  char defaultErrorText[LLC_TRACE_ERROR_TEXT_BYTES] LLC_GUARDED_BY(ctrlLock);  // given to contexts at activation
  uint8_t lockFlags;  // k*LockReady: which of the two locks exist
};

// The trace part of the one control of the process (defined with the
// control, status/control.cc). All zero at load and after FreeCtrl.
extern constinit TraceCtrl& g_traceCtrl;

// The high-resolution counter's frequency; read by the first
// LLCTrace_SetIniInfo and kept across FreeCtrl (it lies outside the control).
extern constinit uint64_t g_perfFreq;

// The control's locks, or null while they are not initialised.
inline LLC_CRITICAL_SECTION* CtrlLockIfAny() LLC_RETURN_CAPABILITY(g_traceCtrl.ctrlLock) {
  return (g_traceCtrl.lockFlags & kCtrlLockReady) != 0 ? &g_traceCtrl.ctrlLock : nullptr;
}
inline LLC_CRITICAL_SECTION* FileLockIfAny() LLC_RETURN_CAPABILITY(g_traceCtrl.fileLock) {
  return (g_traceCtrl.lockFlags & kFileLockReady) != 0 ? &g_traceCtrl.fileLock : nullptr;
}

// ---- What the status control asks of the trace ----------------------------

// iniInfoSet is written and read without a lock by some calls; these keep
// those accesses free of data races.
uint8_t IniInfoSet();
void SetIniInfoSet(uint8_t value);

// The settings the status control reads: the mode copied at creation, and
// the owner-thread check of its lookups.
inline uint8_t PerThreadSetting() LLC_NO_THREAD_SAFETY_ANALYSIS {  // creation runs alone
  return g_traceCtrl.iniInfo.perThreadStatus;
}
inline uint32_t CheckThreadSetting() LLC_REQUIRES(g_traceCtrl.ctrlLock) {
  return g_traceCtrl.iniInfo.checkThread;
}

// Activates a bound or free record for the calling thread (under ctrlLock):
// storage, copied settings, record lock. On failure the record stays
// inactive and its errorInfo holds the code and detail, which are returned.
uint32_t TraceContextActivate(ThrdStatus* record, LLCErrorDetail* detail) LLC_REQUIRES(g_traceCtrl.ctrlLock);

}  // namespace llc

#endif  // LLC_TRACE_TRACE_CTRL_H_
