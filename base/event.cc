// Event exports: thin over the port's events. A failing call returns the
// library's result code and leaves the system's error number in the
// caller's error word.
#include "llc/system.h"
#include "port/port.h"

namespace {

llc::port::Event* AsEvent(LLC_HANDLE h) { return static_cast<llc::port::Event*>(h); }

uint32_t Report(int rc, uint32_t* error, uint32_t failure) {
  *error = static_cast<uint32_t>(rc);
  return rc == 0 ? LLC_OK : failure;
}

}  // namespace

extern "C" {

LLC_API uint32_t LLC_CreateEvent(void* /*securityAttributes*/, int32_t manualReset, int32_t initialState,
                                 const char* name, LLC_HANDLE* event, uint32_t* error) {
  if (event == nullptr || error == nullptr) return LLC_E_INVALID;
  int rc = 0;
  *event = llc::port::EventCreate(manualReset != 0, initialState != 0, name, &rc);
  return Report(rc, error, LLC_E_CREATE_OBJECT);
}

LLC_API uint32_t LLC_SetEvent(LLC_HANDLE event, uint32_t* error) {
  if (event == nullptr || error == nullptr) return LLC_E_INVALID;
  return Report(llc::port::EventSet(AsEvent(event)), error, LLC_E_SYSTEM_CALL);
}

LLC_API uint32_t LLC_ResetEvent(LLC_HANDLE event, uint32_t* error) {
  if (event == nullptr || error == nullptr) return LLC_E_INVALID;
  return Report(llc::port::EventReset(AsEvent(event)), error, LLC_E_SYSTEM_CALL);
}

LLC_API uint32_t LLC_CloseHandle(LLC_HANDLE handle, uint32_t* error) {
  if (handle == nullptr || error == nullptr) return LLC_E_INVALID;
  return Report(llc::port::HandleClose(handle), error, LLC_E_SYSTEM_CALL);
}

LLC_API int32_t LLC_CheckEvent(LLC_HANDLE handle, uint32_t timeoutMs, uint32_t* result, uint32_t* error) {
  if (handle == nullptr || result == nullptr || error == nullptr) return static_cast<int32_t>(LLC_E_INVALID);
  int rc = 0;
  uint32_t wait = llc::port::WaitEvent(AsEvent(handle), timeoutMs, &rc);
  if (wait == llc::port::kWaitSignalled || wait == llc::port::kWaitTimeout) {
    *result = wait;
    *error = 0;  // a time-out is an answer here, not a failure
    return static_cast<int32_t>(LLC_OK);
  }
  *result = LLC_WAIT_TIMEOUT;
  *error = static_cast<uint32_t>(rc);
  return static_cast<int32_t>(LLC_E_SYSTEM_CALL);
}

}  // extern "C"
