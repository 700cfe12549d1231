// The thread calls (base/thread.h).
#include "base/thread.h"

#include <type_traits>

#include "base/handle_table.h"
#include "port/port.h"

// The port starts the client's function as it is: the two conventions agree.
static_assert(std::is_same_v<LLC_THREAD_FUNC, llc::port::ThreadFunc>);

namespace llc {
namespace {

port::Thread* AsThread(const HandleUse& use) { return static_cast<port::Thread*>(use.object()); }

uint32_t DeadHandle(uint32_t* error) {
  *error = kInvalidHandleError;
  return LLC_E_SYSTEM_CALL;
}

}  // namespace

uint32_t ThreadCreateHandle(LLC_THREAD_FUNC fn, void* arg, uint32_t stackBytes, bool suspended,
                            LLC_HANDLE* thread, uint32_t* error) {
  if (thread == nullptr || error == nullptr) return LLC_E_INVALID;
  *thread = nullptr;
  // The slot first: a thread once started must get its handle.
  HandleReservation slot(HandleKind::kThread);
  if (!slot) {
    *error = static_cast<uint32_t>(port::kOutOfMemory);
    return LLC_E_CREATE_OBJECT;
  }
  int rc = 0;
  port::Thread* t = port::ThreadCreate(fn, arg, stackBytes, suspended, &rc);
  *error = static_cast<uint32_t>(rc);
  if (t == nullptr) return LLC_E_CREATE_OBJECT;
  *thread = slot.Publish(t);
  return LLC_OK;
}

uint32_t ThreadResumeHandle(LLC_HANDLE thread) {
  HandleUse use(thread, kThreadHandles);
  return use ? port::ThreadResume(AsThread(use)) : 0xFFFFFFFFu;
}

uint32_t ThreadWaitHandle(LLC_HANDLE thread, uint32_t timeoutMs, uint32_t* error) {
  if (error == nullptr) return LLC_E_INVALID;
  *error = 0;
  if (thread == nullptr) return LLC_OK;
  HandleUse use(thread, kThreadHandles);  // held for the whole wait
  if (!use) return DeadHandle(error);
  int rc = 0;
  if (port::WaitThread(AsThread(use), timeoutMs, &rc) == port::kWaitSignalled) return LLC_OK;
  *error = static_cast<uint32_t>(rc);  // ETIMEDOUT for a time-out
  return LLC_E_SYSTEM_CALL;
}

uint32_t ThreadTerminateHandle(LLC_HANDLE thread, uint32_t exitCode, uint32_t* error) {
  if (error == nullptr) return LLC_E_INVALID;
  *error = 0;
  if (thread == nullptr) return LLC_OK;
  HandleUse use(thread, kThreadHandles);
  if (!use) return DeadHandle(error);
  int rc = port::ThreadTerminate(AsThread(use), exitCode);
  *error = static_cast<uint32_t>(rc);
  return rc == 0 ? LLC_OK : LLC_E_SYSTEM_CALL;
}

uint32_t ThreadCloseHandle(LLC_HANDLE thread, uint32_t* error) {
  if (error == nullptr) return LLC_E_INVALID;
  *error = 0;
  if (thread == nullptr) return LLC_OK;
  // A handle that is no open thread handle is refused; the port close's own
  // result is not looked at: the handle is gone either way.
  if (HandleClose(thread, kThreadHandles) == static_cast<int>(kInvalidHandleError)) return DeadHandle(error);
  return LLC_OK;
}

}  // namespace llc
