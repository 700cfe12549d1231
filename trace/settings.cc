// The nine trace-settings exports: the process-wide settings (written under
// ctrlLock when the control exists), the per-context path, mask, output
// function and error text (under the context's lock), and the attach handle.
#include "trace/settings.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/lock.h"
#include "llc/thrdstat.h"
#include "trace/context.h"
#include "trace/path.h"
#include "trace/trace_ctrl.h"

namespace llc {

constinit uint64_t g_perfFreq = 0;

// Relaxed atomic accesses of their own, outside the lock.
uint8_t IniInfoSet() LLC_NO_THREAD_SAFETY_ANALYSIS {
  return std::atomic_ref<uint8_t>(g_traceCtrl.iniInfo.iniInfoSet).load(std::memory_order_relaxed);
}
void SetIniInfoSet(uint8_t value) LLC_NO_THREAD_SAFETY_ANALYSIS {
  std::atomic_ref<uint8_t>(g_traceCtrl.iniInfo.iniInfoSet).store(value, std::memory_order_relaxed);
}

int32_t TraceSetContextInfo(ThrdStatHandle handle, TraceOutputFunc outputFunc, const char* directory,
                            const char* fileName, uint32_t traceMask, uint32_t traceFlags) {
  // An inactive context's lock may not exist; it is left alone.
  if (!ContextActive(handle)) return static_cast<int32_t>(LLC_E_INVALID);
  LockGuard lock(&handle->lock);
  trace::ComposePath(directory, fileName, handle->filePath, &handle->extPos);
  handle->outputFunc = outputFunc;
  handle->traceBuffer.mask = traceMask;
  handle->traceBuffer.flags = traceFlags;
  return static_cast<int32_t>(LLC_OK);
}

}  // namespace llc

namespace {

using llc::g_traceCtrl;

constexpr size_t kMaxFieldText = LLC_TRACE_PATH_BYTES - 1;         // 259
constexpr size_t kMaxErrorText = LLC_TRACE_ERROR_TEXT_BYTES - 1;  // 511

bool Active(ThrdStatHandle h) { return h != nullptr && llc::ContextActive(h); }

// Directory and name fields keep their old value for a null or empty text.
void StoreField(char (&field)[LLC_TRACE_PATH_BYTES], const char* text) {
  if (text == nullptr || *text == '\0') return;
  size_t n = strnlen(text, kMaxFieldText);
  std::memcpy(field, text, n);
  std::memset(field + n, 0, sizeof field - n);
}

// At most min(capacity, 260) bytes: zero-padded, unterminated when full.
void CopyOut(char* out, uint32_t capacity, const char (&text)[LLC_TRACE_PATH_BYTES]) {
  if (out == nullptr) return;
  size_t n = std::min<size_t>(capacity, LLC_TRACE_PATH_BYTES);
  size_t len = strnlen(text, n);
  std::memcpy(out, text, len);
  std::memset(out + len, 0, n - len);
}

// Stores the first 511 characters of `text` (null = empty), terminated.
size_t StoreErrorText(char* dest, const char* text) {
  size_t n = text != nullptr ? strnlen(text, kMaxErrorText) : 0;
  std::memcpy(dest, text != nullptr ? text : "", n);
  dest[n] = '\0';
  return n;
}

}  // namespace

extern "C" {

LLC_API void LLCTrace_SetIniInfo(TraceOutputFunc outputFunc, uint8_t perThreadStatus,
                                 uint32_t checkThread, const char* directory, const char* fileName,
                                 uint8_t generations, uint32_t maxFileKiB, uint32_t traceMask,
                                 uint32_t level, uint32_t traceFlags, uint32_t ringKiB) {
  llc::LockGuard lock(llc::CtrlLockIfAny(), llc::kIfAny);
  llc::TraceIniInfo& s = g_traceCtrl.iniInfo;
  llc::trace::ComposePath(directory, fileName, s.tracePath, &s.extPos);  // failure keeps the old path
  s.outputFunc = outputFunc;
  s.perThreadStatus = perThreadStatus;
  s.checkThread = checkThread;
  StoreField(s.traceDir, directory);
  StoreField(s.traceName, fileName);
  s.generations = generations;
  s.maxFileBytes = maxFileKiB * 1024u;
  s.level = level;
  s.traceMask = traceMask;
  s.traceFlags = traceFlags;
  uint32_t ringBytes = (ringKiB != 0 ? ringKiB : maxFileKiB) * 1024u;
  s.traceBufferBytes = s.historyBufferBytes = ringBytes;
  s.historyMask = 0xFFFFFFFFu;
  s.historyFlags = LLC_TRACE_BUFFER_RING;
  if (traceMask == 0) {
    s.historyMask = 0;
    s.traceBufferBytes = s.historyBufferBytes = 0;
  }
  if (llc::g_perfFreq == 0) llc::g_perfFreq = llc::port::PerfFrequency();
  llc::SetIniInfoSet(1);
}

LLC_API void LLCTrace_ResetIniInfo(void) { llc::SetIniInfoSet(0); }

LLC_API uint32_t LLCTrace_GetIniInfoStatus(void) { return llc::IniInfoSet(); }

LLC_API int32_t LLCTrace_ChangeFile(ThrdStatHandle handle, const char* fileName) {
  if (!Active(handle)) return -1;
  // Lock order: the context's lock, then ctrlLock (around the settings).
  llc::LockGuard lock(&handle->lock);
  char directory[LLC_TRACE_PATH_BYTES];
  {
    llc::LockGuard settings(llc::CtrlLockIfAny(), llc::kIfAny);
    std::memcpy(directory, g_traceCtrl.iniInfo.traceDir, sizeof directory);
  }
  directory[kMaxFieldText] = '\0';
  return llc::trace::ComposePath(directory, fileName, handle->filePath, &handle->extPos);
}

LLC_API void LLCTrace_GetInfo(ThrdStatHandle handle, uint32_t* traceMask, uint32_t* level,
                              uint32_t* maxFileBytes, uint32_t pathCapacity, char* path,
                              uint32_t directoryCapacity, char* directory, uint32_t nameCapacity,
                              char* fileName, uint8_t* traceFlags) {
  if (!Active(handle)) return;
  // Lock order: the context's lock, then ctrlLock (around the settings).
  llc::LockGuard lock(&handle->lock);
  if (traceMask != nullptr) *traceMask = handle->traceBuffer.mask;
  if (level != nullptr) *level = handle->level;
  if (maxFileBytes != nullptr) *maxFileBytes = handle->maxFileBytes;
  CopyOut(path, pathCapacity, handle->filePath);
  {
    llc::LockGuard settings(llc::CtrlLockIfAny(), llc::kIfAny);
    CopyOut(directory, directoryCapacity, g_traceCtrl.iniInfo.traceDir);
    CopyOut(fileName, nameCapacity, g_traceCtrl.iniInfo.traceName);
  }
  if (traceFlags != nullptr) *traceFlags = static_cast<uint8_t>(handle->traceBuffer.flags);
}

LLC_API void LLCTrace_SetErrorString(ThrdStatHandle handle, const char* text) {
  if (Active(handle)) {
    llc::LockGuard lock(&handle->lock);
    if (handle->errorText != nullptr)
      handle->errorTextLen = static_cast<uint16_t>(StoreErrorText(handle->errorText, text));
    return;
  }
  // The text for contexts activated later; ctrlLock keeps activation from
  // copying a half-written text.
  llc::LockGuard lock(llc::CtrlLockIfAny(), llc::kIfAny);
  StoreErrorText(g_traceCtrl.defaultErrorText, text);
}

LLC_API void LLCTrace_ResetErrorString(ThrdStatHandle handle) {
  if (!Active(handle)) return;
  llc::LockGuard lock(&handle->lock);
  handle->errorTextShown = 0;
}

LLC_API void LLCTrace_SetAttachHandle(ThrdStatHandle handle, uint16_t value) {
  if (handle != nullptr) llc::RecordOfHandle(handle)->attachHandle = value;
}

}  // extern "C"
