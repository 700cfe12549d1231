// Thread exports over the port's threads. The error word receives the
// system's error number of a failed call; LLC_Thread_TermForce is deferred
// cancellation (see port/posix/thread.cc and docs/abi.md).
#include "llc/system.h"
#include "port/port.h"

namespace {

llc::port::Thread* AsThread(LLC_HANDLE h) { return static_cast<llc::port::Thread*>(h); }

uint32_t Create(LLC_THREAD_FUNC fn, void* arg, uint32_t stackBytes, uint32_t suspended, LLC_HANDLE* thread,
                uint32_t* error) {
  if (thread == nullptr || error == nullptr) return LLC_E_INVALID;
  int rc = 0;
  llc::port::Thread* t = llc::port::ThreadCreate(fn, arg, stackBytes, suspended != 0, &rc);
  *thread = t;
  *error = static_cast<uint32_t>(rc);
  return t == nullptr ? LLC_E_CREATE_OBJECT : LLC_OK;
}

}  // namespace

extern "C" {

LLC_API uint32_t LLC_Thread_Create(LLC_THREAD_FUNC fn, void* arg, uint32_t /*unused*/, uint32_t suspended,
                                   LLC_HANDLE* thread, uint32_t* error) {
  return Create(fn, arg, 0, suspended, thread, error);
}

LLC_API uint32_t LLC_Thread_Create2(LLC_THREAD_FUNC fn, void* arg, uint32_t stackBytes, uint32_t /*unused*/,
                                    uint32_t suspended, LLC_HANDLE* thread, uint32_t* error) {
  return Create(fn, arg, stackBytes, suspended, thread, error);
}

LLC_API uint32_t LLC_Thread_Resume(LLC_HANDLE thread) { return llc::port::ThreadResume(AsThread(thread)); }

LLC_API uint32_t LLC_Thread_Wait(LLC_HANDLE thread, uint32_t timeoutMs, uint32_t* error) {
  if (error == nullptr) return LLC_E_INVALID;
  *error = 0;
  if (thread == nullptr) return LLC_OK;
  int rc = 0;
  if (llc::port::WaitThread(AsThread(thread), timeoutMs, &rc) == llc::port::kWaitSignalled) return LLC_OK;
  *error = static_cast<uint32_t>(rc);  // ETIMEDOUT for a time-out
  return LLC_E_SYSTEM_CALL;
}

LLC_API uint32_t LLC_Thread_TermForce(LLC_HANDLE thread, uint32_t exitCode, uint32_t* error) {
  if (error == nullptr) return LLC_E_INVALID;
  *error = 0;
  if (thread == nullptr) return LLC_OK;
  int rc = llc::port::ThreadTerminate(AsThread(thread), exitCode);
  *error = static_cast<uint32_t>(rc);
  return rc == 0 ? LLC_OK : LLC_E_SYSTEM_CALL;
}

LLC_API uint32_t LLC_Thread_Term(LLC_HANDLE thread, uint32_t* error) {
  if (error == nullptr) return LLC_E_INVALID;
  *error = 0;
  // The close's own result is not looked at: the handle is gone either way.
  if (thread != nullptr) llc::port::HandleClose(thread);
  return LLC_OK;
}

LLC_API void LLC_Thread_SetAutoDelete(uint32_t /*a*/, uint32_t /*b*/) {}

}  // extern "C"
