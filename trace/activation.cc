// Context activation: the trace side of making a status record active for a
// thread. Runs under ctrlLock (the settings are read under it); initialises
// the record lock without entering it.
#include <cstring>
#include <initializer_list>

#include "llc/memory.h"
#include "base/test_hooks.h"
#include "trace/trace_ctrl.h"

namespace llc {
namespace {

// A failed activation leaves its code and detail in the record's normal
// error slot, where later lookups find them.
uint32_t ActivationFailed(ThrdStatus* r, uint32_t code, const LLCErrorDetail& d,
                          LLCErrorDetail* detail) {
  r->errorInfo.code = code;
  r->errorInfo.detail = d;
  *detail = d;
  return code;
}

}  // namespace

uint32_t TraceContextActivate(ThrdStatus* record, LLCErrorDetail* detail) {
  TraceContext& c = record->traceContext;

  if (c.errorText == nullptr) {
    // One block: the error text, then the ring of traceBuffer, then that of
    // historyBuffer. Sizes whose sum does not fit 32 bits cannot be had.
    uint64_t size = uint64_t{LLC_TRACE_ERROR_TEXT_BYTES} + g_traceCtrl.iniInfo.traceBufferBytes + g_traceCtrl.iniInfo.historyBufferBytes;
    void* block = size <= UINT32_MAX ? LLCMAlloc(static_cast<uint32_t>(size)) : nullptr;
    if (block == nullptr) {
      uint32_t asked = size <= UINT32_MAX ? static_cast<uint32_t>(size) : UINT32_MAX;
      return ActivationFailed(record, LLC_E_MEMORY, LLCErrorDetail{{asked, 0, 7, 0}}, detail);
    }
    std::memset(block, 0, static_cast<size_t>(size));
    c.errorText = static_cast<char*>(block);
    size_t len = strnlen(g_traceCtrl.defaultErrorText, LLC_TRACE_ERROR_TEXT_BYTES - 1);
    std::memcpy(c.errorText, g_traceCtrl.defaultErrorText, len);
    c.errorTextLen = static_cast<uint16_t>(len);
    auto* rings = static_cast<uint8_t*>(block) + LLC_TRACE_ERROR_TEXT_BYTES;
    bool haveRings = g_traceCtrl.iniInfo.traceBufferBytes != 0;
    c.traceBuffer.data = haveRings ? rings : nullptr;
    c.historyBuffer.data = haveRings ? rings + g_traceCtrl.iniInfo.traceBufferBytes : nullptr;
    // Each buffer keeps the ring size its storage was made for, also when a
    // later activation reuses the block under changed settings.
    c.traceBuffer.size = haveRings ? g_traceCtrl.iniInfo.traceBufferBytes : 0;
    c.historyBuffer.size = haveRings ? g_traceCtrl.iniInfo.historyBufferBytes : 0;
    c.contextFlags |= LLC_TRACE_CONTEXT_STORAGE;
  }

  c.outputFunc = g_traceCtrl.iniInfo.outputFunc;
  std::memcpy(c.filePath, g_traceCtrl.iniInfo.tracePath, sizeof c.filePath);
  c.extPos = g_traceCtrl.iniInfo.extPos;
  c.generations = g_traceCtrl.iniInfo.generations;
  c.maxFileBytes = g_traceCtrl.iniInfo.maxFileBytes;
  c.level = g_traceCtrl.iniInfo.level;
  c.traceBuffer.mask = g_traceCtrl.iniInfo.traceMask;
  c.traceBuffer.flags = g_traceCtrl.iniInfo.traceFlags;
  c.historyBuffer.mask = g_traceCtrl.iniInfo.historyMask;
  c.historyBuffer.flags = g_traceCtrl.iniInfo.historyFlags;
  for (TraceBuffer* b : {&c.traceBuffer, &c.historyBuffer}) b->writePos = b->olderStart = b->olderEnd = 0;

  if ((c.contextFlags & LLC_TRACE_CONTEXT_LOCK) == 0) {
    uint32_t exceptionCode = 0;
    if (uint32_t rc = InitLock(&c.lock, &exceptionCode); rc != 0)
      return ActivationFailed(record, rc, LLCErrorDetail{{0, exceptionCode, 8, 0}}, detail);
    c.contextFlags |= LLC_TRACE_CONTEXT_LOCK;
  }
  c.contextFlags |= LLC_TRACE_CONTEXT_ACTIVE;
  return LLC_OK;
}

}  // namespace llc
