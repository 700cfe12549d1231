// The trace settings: the process-wide settings (written under ctrlLock when
// the control exists), the per-context path, mask, output function and
// error text (under the context's lock), and the attach handle.
#include "trace/settings.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/lock.h"
#include "llc/thrdstat.h"
#include "port/port.h"
#include "trace/context.h"
#include "trace/path.h"
#include "trace/trace_ctrl.h"

namespace llc {
namespace {

constexpr size_t kMaxFieldText = LLC_TRACE_PATH_BYTES - 1;         // 259
constexpr size_t kMaxErrorText = LLC_TRACE_ERROR_TEXT_BYTES - 1;  // 511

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

constinit uint64_t g_perfFreq = 0;

// Relaxed atomic accesses of their own, outside the lock.
uint8_t IniInfoSet() LLC_NO_THREAD_SAFETY_ANALYSIS {
  return std::atomic_ref<uint8_t>(g_traceCtrl.iniInfo.iniInfoSet).load(std::memory_order_relaxed);
}
void SetIniInfoSet(uint8_t value) LLC_NO_THREAD_SAFETY_ANALYSIS {
  std::atomic_ref<uint8_t>(g_traceCtrl.iniInfo.iniInfoSet).store(value, std::memory_order_relaxed);
}

void TraceSetIniInfo(const TraceIniArgs& a) {
  LockGuard lock(CtrlLockIfAny(), kIfAny);
  TraceIniInfo& s = g_traceCtrl.iniInfo;
  trace::ComposePath(a.directory, a.fileName, s.tracePath, &s.extPos);  // failure keeps the old path
  s.outputFunc = a.outputFunc;
  s.perThreadStatus = a.perThreadStatus;
  s.checkThread = a.checkThread;
  StoreField(s.traceDir, a.directory);
  StoreField(s.traceName, a.fileName);
  s.generations = a.generations;
  s.maxFileBytes = a.maxFileKiB * 1024u;
  s.level = a.level;
  s.traceMask = a.traceMask;
  s.traceFlags = a.traceFlags;
  uint32_t ringBytes = (a.ringKiB != 0 ? a.ringKiB : a.maxFileKiB) * 1024u;
  s.traceBufferBytes = s.historyBufferBytes = ringBytes;
  s.historyMask = 0xFFFFFFFFu;
  s.historyFlags = LLC_TRACE_BUFFER_RING;
  if (a.traceMask == 0) {
    s.historyMask = 0;
    s.traceBufferBytes = s.historyBufferBytes = 0;
  }
  if (g_perfFreq == 0) g_perfFreq = port::PerfFrequency();
  SetIniInfoSet(1);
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

int32_t TraceChangeFile(ThrdStatHandle handle, const char* fileName) {
  // Lock order: the context's lock, then ctrlLock (around the settings).
  LockGuard lock(&handle->lock);
  char directory[LLC_TRACE_PATH_BYTES];
  {
    LockGuard settings(CtrlLockIfAny(), kIfAny);
    std::memcpy(directory, g_traceCtrl.iniInfo.traceDir, sizeof directory);
  }
  directory[kMaxFieldText] = '\0';
  return trace::ComposePath(directory, fileName, handle->filePath, &handle->extPos);
}

void TraceGetInfo(ThrdStatHandle handle, const TraceInfoOut& out) {
  // Lock order: the context's lock, then ctrlLock (around the settings).
  LockGuard lock(&handle->lock);
  if (out.traceMask != nullptr) *out.traceMask = handle->traceBuffer.mask;
  if (out.level != nullptr) *out.level = handle->level;
  if (out.maxFileBytes != nullptr) *out.maxFileBytes = handle->maxFileBytes;
  CopyOut(out.path, out.pathCapacity, handle->filePath);
  {
    LockGuard settings(CtrlLockIfAny(), kIfAny);
    CopyOut(out.directory, out.directoryCapacity, g_traceCtrl.iniInfo.traceDir);
    CopyOut(out.fileName, out.nameCapacity, g_traceCtrl.iniInfo.traceName);
  }
  if (out.traceFlags != nullptr) *out.traceFlags = static_cast<uint8_t>(handle->traceBuffer.flags);
}

void TraceSetErrorString(ThrdStatHandle handle, const char* text) {
  if (handle != nullptr && ContextActive(handle)) {
    LockGuard lock(&handle->lock);
    if (handle->errorText != nullptr)
      handle->errorTextLen = static_cast<uint16_t>(StoreErrorText(handle->errorText, text));
    return;
  }
  // The text for contexts activated later; ctrlLock keeps activation from
  // copying a half-written text.
  LockGuard lock(CtrlLockIfAny(), kIfAny);
  StoreErrorText(g_traceCtrl.defaultErrorText, text);
}

void TraceResetErrorString(ThrdStatHandle handle) {
  LockGuard lock(&handle->lock);
  handle->errorTextShown = 0;
}

void TraceSetAttachHandle(ThrdStatHandle handle, uint16_t value) { RecordOfHandle(handle)->attachHandle = value; }

}  // namespace llc
