// The process-wide thread status control: one zero-initialised static
// structure that holds the record table, the overflow records, the
// thread-local slot, the end callback and the creation error, and embeds the
// trace's part (trace/trace_ctrl.h: settings, the control's two locks, the
// trace record sequence counter, the large scratch block). The status
// control reaches that part only through g_traceCtrl and the interface
// declared beside it.
//
// Lock order across the library: a record's `lock`, then `ctrlLock`, then
// `fileLock`, then the trace file's byte lock; never the other way round.
#ifndef LLC_STATUS_CONTROL_H_
#define LLC_STATUS_CONTROL_H_

#include <cstddef>
#include <cstdint>

#include "base/lock.h"
#include "llc/memory.h"
#include "llc/thrdstat.h"
#include "llc/trace.h"
#include "port/port.h"
#include "trace/context.h"
#include "trace/trace_ctrl.h"

namespace llc {

// Bits of ThrdStatCtrl::ctrlFlags.
constexpr uint32_t kCtrlComplete = 0x00000004u;  // creation complete, thread-local slot held
constexpr uint32_t kCtrlCreated = 0x10000000u;   // set first in creation, cleared by FreeCtrl

constexpr uint32_t kMaxTableRecords = 512;
constexpr uint32_t kMaxOverflowRecords = 10;
constexpr uint32_t kRecordBytes = LLC_THRDSTAT_RECORD_BYTES;

// The fields that other threads change while the control exists say which
// lock guards them (checked by Clang's thread-safety analysis). The others
// are set by the creation and cleared by LLCThrdStat_FreeCtrl, which by
// contract run while no other thread uses the library, and only read in
// between. ctrlLock is the one in the trace part (g_traceCtrl.ctrlLock).
struct ThrdStatCtrl {
  uint32_t ctrlFlags;      // kCtrl*
  uint16_t tableSize;      // N, 1 to 512
  uint16_t tableInUse LLC_GUARDED_BY(g_traceCtrl.ctrlLock);  // table records 0..N-1 bound to a thread
  uint8_t commonCount;     // common records behind the table; always 1
  uint8_t perThread;       // 0 = single-record mode
  ThrdStatus* table;       // N + 1 records; index N is the common record; their use counts under ctrlLock
  uint16_t overflowSlots LLC_GUARDED_BY(g_traceCtrl.ctrlLock);  // capacity of `overflow`, at most 10
  uint16_t overflowInUse LLC_GUARDED_BY(g_traceCtrl.ctrlLock);  // overflow records allocated
  ThrdStatus** overflow LLC_GUARDED_BY(g_traceCtrl.ctrlLock);   // individually allocated records; null = empty slot
  port::TlsSlot tlsIndex;  // per thread: the address of its record (not the handle)
  // Set with ctrlLock held while the control exists (LLCThrdStat_SetThrdEndCallBack
  // may come before it, when there is no lock and nothing reads it).
  LLCThrdEndCallBack endCallBack LLC_GUARDED_BY(g_traceCtrl.ctrlLock);
  TraceCtrl trace;  // settings, the two locks, sequence counter, scratch block (g_traceCtrl)
  uint32_t createError;         // result of a failed creation; 0 = none
  LLCErrorDetail createDetail;  // its detail words
};

// The one control of the process. All zero at load and after FreeCtrl.
extern constinit ThrdStatCtrl g_ctrl;

// ---- Small accessors ---------------------------------------------------------

inline bool RecordActive(const ThrdStatus* r) { return ContextActive(&r->traceContext); }

}  // namespace llc

#endif  // LLC_STATUS_CONTROL_H_
