// The exports of base/, family by family in the order of their public
// headers: llc/memory.h (heap, critical sections), llc/clock.h (time,
// floating point, byte order, no-ops), llc/system.h (events, file locks,
// threads), llc/structinfo.h and llc/version.h. Each checks its arguments
// and calls the operation of base/ that does the work.
#include "base/byte_order.h"
#include "base/clock.h"
#include "base/critical_section.h"
#include "base/event.h"
#include "base/file_lock.h"
#include "base/heap.h"
#include "base/structinfo.h"
#include "base/thread.h"
#include "llc/clock.h"
#include "llc/memory.h"
#include "llc/structinfo.h"
#include "llc/system.h"
#include "llc/version.h"
#include "port/port.h"

extern "C" {

// ---- llc/memory.h: the heap

LLC_API void* LLCMAlloc(uint32_t size) {
  if (size == 0) return nullptr;
  return llc::HeapAllocate(size);
}

LLC_API void* LLCReAlloc(void* block, uint32_t newSize) { return llc::HeapReAllocRelease(block, newSize); }

LLC_API void LLCSafeFree(void* block) { llc::HeapRelease(block); }

LLC_API void* HVmalloc(uint32_t size) { return llc::HeapAllocate(size); }

LLC_API void* HVrealloc(void* block, uint32_t newSize) { return llc::HeapReAllocKeep(block, newSize); }

LLC_API void HVfree(void* block) { llc::HeapRelease(block); }

// ---- llc/memory.h: critical sections

LLC_API uint32_t LLC_InitializeCriticalSection(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode) {
  return llc::CriticalSectionCall(llc::CriticalSectionOp::kInit, cs, exceptionCode);
}
LLC_API uint32_t LLC_EnterCriticalSection(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode) {
  return llc::CriticalSectionCall(llc::CriticalSectionOp::kEnter, cs, exceptionCode);
}
LLC_API uint32_t LLC_LeaveCriticalSection(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode) {
  return llc::CriticalSectionCall(llc::CriticalSectionOp::kLeave, cs, exceptionCode);
}
LLC_API uint32_t LLC_DeleteCriticalSection(LLC_CRITICAL_SECTION* cs, uint32_t* exceptionCode) {
  return llc::CriticalSectionCall(llc::CriticalSectionOp::kDelete, cs, exceptionCode);
}

// ---- llc/clock.h: time

LLC_API uint32_t LLC_GetMilliSecond(void) { return llc::port::TickMilliseconds(); }

LLC_API void LLC_MilliSleep(uint32_t milliseconds) { llc::port::SleepMilliseconds(milliseconds); }

LLC_API uint32_t LLC_DiffSecond(uint32_t earlier, uint32_t later) { return later - earlier; }

LLC_API void LLC_GetTime(LLCTimeValue* out) {
  if (out == nullptr) return;
  llc::ClockNow(out);
}

LLC_API void LLC_LocalTime(const LLCTimeValue* time, LLCCalendarTime* out) {
  if (out == nullptr) return;
  llc::ClockLocalTime(time, out);
}

// ---- llc/clock.h: floating point

LLC_API uint32_t LLC_SetFP(int32_t controlWord) { return llc::FpSetControl(controlWord); }

LLC_API uint32_t LLC_GetFP(void) { return llc::port::FpControl(0, 0); }

LLC_API uint32_t LLC_GetFPStatus(void) { return llc::port::FpClearStatus(); }

// ---- llc/clock.h: byte order

LLC_API uint32_t LLCIsBigEndianSystem(void) { return llc::MachineIsBigEndian() ? 1u : 0u; }

LLC_API void LLCSetDataFromLittleEndian(void* dst, const void* src, int32_t count) {
  if (count <= 0) return;  // a byte count; a negative one moves nothing
  llc::SetDataFromLittleEndian(dst, src, static_cast<std::size_t>(count), llc::MachineIsBigEndian());
}

// ---- llc/clock.h: calls kept for old clients, which do nothing

LLC_API void LLCError_Init(void) {}
LLC_API void LLCError_Term(void) {}
LLC_API void LLCMEMTRACE(void) {}
LLC_API void LLCMEMTRACE_LOCK(void) {}
LLC_API void LLCMEMTRACE_UNLOCK(void) {}
LLC_API void LLCTRACE(void) {}
LLC_API void LLCTraceLogFileClear(void) {}
LLC_API void LLC_SetCW_64(void) {}

// ---- llc/system.h: events

LLC_API uint32_t LLC_CreateEvent(void* /*securityAttributes*/, int32_t manualReset, int32_t initialState,
                                 const char* name, LLC_HANDLE* event, uint32_t* error) {
  return llc::EventCreateHandle(manualReset != 0, initialState != 0, name, event, error);
}

LLC_API uint32_t LLC_SetEvent(LLC_HANDLE event, uint32_t* error) { return llc::EventSetState(event, true, error); }

LLC_API uint32_t LLC_ResetEvent(LLC_HANDLE event, uint32_t* error) {
  return llc::EventSetState(event, false, error);
}

LLC_API uint32_t LLC_CloseHandle(LLC_HANDLE handle, uint32_t* error) { return llc::EventOrThreadClose(handle, error); }

LLC_API int32_t LLC_CheckEvent(LLC_HANDLE handle, uint32_t timeoutMs, uint32_t* result, uint32_t* error) {
  return llc::EventOrThreadWait(handle, timeoutMs, result, error);
}

// ---- llc/system.h: file locks

LLC_API int32_t LLC_FileLockStart(const char* fileName, LLC_HANDLE* file) {
  if (fileName == nullptr || file == nullptr) return LLC_FILELOCK_NULL_ARGUMENT;
  return llc::FileLockStart(fileName, file);
}

LLC_API void LLC_FileLockEnd(LLC_HANDLE* file) {
  if (file == nullptr || *file == LLC_INVALID_HANDLE_VALUE) return;
  llc::FileLockEnd(file);
}

// ---- llc/system.h: threads

LLC_API uint32_t LLC_Thread_Create(LLC_THREAD_FUNC fn, void* arg, uint32_t /*unused*/, uint32_t suspended,
                                   LLC_HANDLE* thread, uint32_t* error) {
  return llc::ThreadCreateHandle(fn, arg, 0, suspended != 0, thread, error);
}

LLC_API uint32_t LLC_Thread_Create2(LLC_THREAD_FUNC fn, void* arg, uint32_t stackBytes, uint32_t /*unused*/,
                                    uint32_t suspended, LLC_HANDLE* thread, uint32_t* error) {
  return llc::ThreadCreateHandle(fn, arg, stackBytes, suspended != 0, thread, error);
}

LLC_API uint32_t LLC_Thread_Resume(LLC_HANDLE thread) { return llc::ThreadResumeHandle(thread); }

LLC_API uint32_t LLC_Thread_Wait(LLC_HANDLE thread, uint32_t timeoutMs, uint32_t* error) {
  return llc::ThreadWaitHandle(thread, timeoutMs, error);
}

LLC_API uint32_t LLC_Thread_TermForce(LLC_HANDLE thread, uint32_t exitCode, uint32_t* error) {
  return llc::ThreadTerminateHandle(thread, exitCode, error);
}

LLC_API uint32_t LLC_Thread_Term(LLC_HANDLE thread, uint32_t* error) { return llc::ThreadCloseHandle(thread, error); }

LLC_API void LLC_Thread_SetAutoDelete(uint32_t /*a*/, uint32_t /*b*/) {}

// ---- llc/structinfo.h

LLC_API int32_t LLCGetPtrsByStructInfo(void** addresses, void** cursor, const LLCStructInfo* info,
                                       int32_t n) {
  return llc::StructInfoPointers(addresses, cursor, info, n);
}

LLC_API int32_t LLCGetBytesByStructInfo(const void* block, const LLCStructInfo* info, int32_t n,
                                        int32_t* total) {
  return llc::StructInfoBytes(block, info, n, total);
}

// ---- llc/version.h: the version the library was built with

LLC_API const char* LLC_GetVersion(uint32_t* major, uint32_t* minor, uint32_t* patch) {
  if (major != nullptr) *major = LLC_VERSION_MAJOR;
  if (minor != nullptr) *minor = LLC_VERSION_MINOR;
  if (patch != nullptr) *patch = LLC_VERSION_PATCH;
  return LLC_VERSION_STRING;
}

}  // extern "C"
