/** @file llc/thrdstat.h
 * @brief Per-thread status records and the process-wide control that
 * creates, finds, binds and releases them. Client libraries hold a record's
 * address and read and write some of its words directly, so ThrdStatus is a
 * fixed 696-byte layout (docs/abi.md). */
#ifndef LLC_THRDSTAT_H
#define LLC_THRDSTAT_H

#include "llc/trace.h"
#include "llc/types.h"

#define LLC_THRDSTAT_RECORD_BYTES 696   /**< bytes of a ThrdStatus on every target */
#define LLC_THRDSTAT_CONTEXT_OFFSET 184 /**< offset of its TraceContext: the handle is record + 184 */

/** The status record of one thread (or the one shared record in single-record
 * mode). The first 184 bytes are the same on every target; the handle is the
 * address of `traceContext`. */
typedef struct ThrdStatus {
  uint16_t statusId;            /**<   0: chosen by the client; lookups can match it */
  uint16_t attachHandle;        /**<   2: set by LLCTrace_SetAttachHandle */
  uint32_t threadId;            /**<   4: the bound thread; 0 = free */
  uint16_t useCount;            /**<   8: outstanding uses */
  uint8_t recFlags;             /**<  10: LLC_THRDSTAT_REC_* */
  uint8_t clientArea[37];       /**<  11: the client's; the u32 at record offset 16 is clientArea + 5 */
  LLCErrorInfo errorInfo;       /**<  48: the normal error slot */
  LLCErrorInfo errorInfoCancel; /**< 116: the cancel error slot */
  TraceContext traceContext;    /**< 184: the handle points here */
  uint8_t reserved[LLC_THRDSTAT_RECORD_BYTES - LLC_THRDSTAT_CONTEXT_OFFSET - sizeof(TraceContext)]; /**< to 696 bytes */
} ThrdStatus;

#define LLC_THRDSTAT_REC_CALLBACK_RUN 0x01u /**< the thread-end callback has run */
/** Set from the start of a record's release to its clearing: a release or an
 * LLCThrdStat_ExecThrdEndCallBack() of the record meanwhile (its own callback
 * may make one) does nothing. */
#define LLC_THRDSTAT_REC_RELEASING 0x02u

/** The client's thread-end callback: called with a record's address when the
 * record is released (and by LLCThrdStat_ExecThrdEndCallBack). */
typedef void (*LLCThrdEndCallBack)(ThrdStatus* record);

/** @name Flags of LLCThrdStat_GetThrdStatus()
 * @{ */
#define LLC_THRDSTAT_CREATE     0x001u /**< bind and activate a record when none is found */
#define LLC_THRDSTAT_FIND_ONLY  0x002u /**< report 0x03040001 (detail 0 = 1) when none results */
#define LLC_THRDSTAT_COMMON     0x010u /**< the common record; the thread-local slot stays */
#define LLC_THRDSTAT_NO_OWNER_CHECK 0x100u /**< no owner-thread check (#LLC_W_OTHER_THREAD) */
/** @} */

/** @name Flags of LLCThrdStat_FreeThrdStatus()
 * @{ */
#define LLC_THRDSTAT_FORCE      0x01u /**< release regardless of mode and use count */
#define LLC_THRDSTAT_KEEP_SLOT  0x10u /**< leave the calling thread's slot as it is */
/** @} */

LLC_EXTERN_C_BEGIN

/** Creates the process-wide control: its locks, its table of records and
 * the thread-local slot. The trace settings must be loaded first
 * (LLCTrace_SetIniInfo()); their per-thread flag chooses between one record
 * per thread and one record for all.
 * @param tableRecords records of the table, 1 to 512 (0 or above 512 gives
 *        1); more threads get records of their own beyond the table.
 * @return #LLC_OK; #LLC_E_INVALID when no settings are loaded or the control
 *         exists already; #LLC_E_MEMORY, #LLC_E_CREATE_OBJECT or the result
 *         of a lock's initialisation when a step failed: that code (with its
 *         detail) is then also the answer of every LLCThrdStat_GetThrdStatus()
 *         until LLCThrdStat_FreeCtrl(), which must come before another try.
 * @par Threads
 *      While no other thread uses the library (it takes no lock). */
LLC_API uint32_t LLCThrdStat_CreateCtrl(uint32_t tableRecords);

/** Releases the control: every record still bound (running the thread-end
 * callback of active ones and writing their trace history), the table, the
 * locks, the slot, and the trace settings. Does nothing harmful when no
 * control exists.
 * @return #LLC_OK, always.
 * @par Threads
 *      While no other thread uses the library (it takes no lock). Record
 *      addresses and handles are invalid afterwards. */
LLC_API uint32_t LLCThrdStat_FreeCtrl(void);

/** Finds the record of a status id or of a thread and, with
 * #LLC_THRDSTAT_CREATE, binds and activates one when none is found.
 * Activation copies the trace settings into the record's TraceContext.
 * @param statusId the client's status id to match (only values up to
 *        0xFFFF match); 0 matches by thread instead.
 * @param threadId the thread to match; 0 is the calling thread (and makes
 *        the owner-thread check apply).
 * @param flags LLC_THRDSTAT_* flags.
 * @param record receives the record's address, or NULL; may be NULL.
 * @param handle receives the record's handle, or NULL; may be NULL.
 * @param detail receives four words that qualify the result; required.
 * @return #LLC_OK (the record, or none without #LLC_THRDSTAT_CREATE and
 *         #LLC_THRDSTAT_FIND_ONLY); #LLC_E_INVALID when @p detail is NULL
 *         (nothing written), when no control exists (detail word 0 is 1),
 *         or with #LLC_THRDSTAT_FIND_ONLY when no record results (detail
 *         word 0 is 1); #LLC_E_MEMORY when a new record could not be had
 *         (or, without #LLC_THRDSTAT_CREATE, when the table is full);
 *         the failure of the control's creation; an inactive record's stored
 *         error code; #LLC_W_OTHER_THREAD when the owner-thread check is on
 *         and the record belongs to another thread (detail: 1, 0, caller,
 *         owner; the record is still given).
 * @par Threads
 *      Any thread, once the control exists; it serialises on the control's
 *      lock. */
LLC_API uint32_t LLCThrdStat_GetThrdStatus(uint32_t statusId, uint32_t threadId, uint32_t flags,
                                           ThrdStatus** record, ThrdStatHandle* handle,
                                           LLCErrorDetail* detail);

/** Gives up one use of a record; at the last use (or with
 * #LLC_THRDSTAT_FORCE) releases it: runs the thread-end callback, clears the
 * calling thread's slot (unless #LLC_THRDSTAT_KEEP_SLOT), writes the
 * record's trace history to the trace file and clears the record. In the
 * one-record mode nothing is released without #LLC_THRDSTAT_FORCE (unless
 * the owner-thread check is on).
 * @param record the record; NULL is the calling thread's. A record that is
 *        not bound, or not one of the control's, is ignored.
 * @param flags LLC_THRDSTAT_FORCE, LLC_THRDSTAT_KEEP_SLOT.
 * @par Threads
 *      Any thread; a record released by another thread meanwhile is left
 *      alone, and the callback runs once. A release that the callback
 *      itself makes, while #LLC_THRDSTAT_REC_RELEASING is set, does
 *      nothing. */
LLC_API void LLCThrdStat_FreeThrdStatus(ThrdStatus* record, uint32_t flags);

/** Sets the thread-end callback that releases of active records run.
 * @param callback the callback; NULL clears it.
 * @par Threads
 *      While the control exists, any thread: it takes the control's lock, so
 *      a release on another thread runs either the old callback or the new
 *      one. Before the control is created, while no other thread uses the
 *      library. */
LLC_API void LLCThrdStat_SetThrdEndCallBack(LLCThrdEndCallBack callback);

/** Runs the thread-end callback for a record now, and marks the record
 * (#LLC_THRDSTAT_REC_CALLBACK_RUN, which turns the owner-thread check off
 * for it). Each call runs the callback, and the record's release runs it
 * again. No lock is held during the call; whatever the callback throws is
 * caught.
 * @param record the record; NULL is the calling thread's (record 0 in the
 *        one-record mode). Nothing happens for a record that is not active
 *        or is being released (#LLC_THRDSTAT_REC_RELEASING), without a
 *        callback, or without a control.
 * @par Threads
 *      Any thread; the callback runs on the calling thread. */
LLC_API void LLCThrdStat_ExecThrdEndCallBack(ThrdStatus* record);

LLC_EXTERN_C_END

#endif /* LLC_THRDSTAT_H */
