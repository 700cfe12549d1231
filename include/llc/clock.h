/* libllc: clocks, sleeping, the floating-point control word, byte order, and
 * eight entry points that do nothing. */
#ifndef LLC_CLOCK_H
#define LLC_CLOCK_H

#include "llc/types.h"

/* Portable floating-point control and status bits. */
#define LLC_FP_INEXACT     0x00000001u
#define LLC_FP_UNDERFLOW   0x00000002u
#define LLC_FP_OVERFLOW    0x00000004u
#define LLC_FP_ZERODIVIDE  0x00000008u
#define LLC_FP_INVALID     0x00000010u
#define LLC_FP_DENORMAL    0x00080000u
#define LLC_FP_ROUND_MASK  0x00000300u /* 0 nearest, 0x100 down, 0x200 up, 0x300 toward zero */
#define LLC_FP_PREC_MASK   0x00030000u /* 0 64-bit, 0x10000 53-bit, 0x20000 24-bit */
#define LLC_FP_INFINITY    0x00040000u /* set = affine, clear = projective */
#define LLC_FP_DEFAULT     0x0009001Fu

LLC_EXTERN_C_BEGIN

LLC_API uint32_t LLC_GetMilliSecond(void); /* milliseconds since start-up, wraps at 2^32 */
LLC_API void LLC_MilliSleep(uint32_t milliseconds);
LLC_API uint32_t LLC_DiffSecond(uint32_t earlier, uint32_t later); /* later - earlier mod 2^32 */
LLC_API void LLC_GetTime(LLCTimeValue* out);
LLC_API void LLC_LocalTime(const LLCTimeValue* time, LLCCalendarTime* out);

/* Sets every control bit under 0x000FFFFF but the denormal mask, which stays
 * as it is (-1 = LLC_FP_DEFAULT); returns the control word now in force. */
LLC_API uint32_t LLC_SetFP(int32_t controlWord);
LLC_API uint32_t LLC_GetFP(void);       /* the control word in force */
LLC_API uint32_t LLC_GetFPStatus(void); /* returns the flags, then clears them */

LLC_API uint32_t LLCIsBigEndianSystem(void); /* 1 on a big-endian machine, else 0 */
/* Copies one little-endian value of `count` bytes from src to dst (they may
 * overlap or be the same) in the machine's order: reversed on a big-endian
 * machine. A count of 0 or less does nothing. */
LLC_API void LLCSetDataFromLittleEndian(void* dst, const void* src, int32_t count);

/* Entry points kept for the kit's older clients; they do nothing. */
LLC_API void LLCError_Init(void);
LLC_API void LLCError_Term(void);
LLC_API void LLCMEMTRACE(void);
LLC_API void LLCMEMTRACE_LOCK(void);
LLC_API void LLCMEMTRACE_UNLOCK(void);
LLC_API void LLCTRACE(void);
LLC_API void LLCTraceLogFileClear(void);
LLC_API void LLC_SetCW_64(void);

LLC_EXTERN_C_END

#endif /* LLC_CLOCK_H */
