// The six LLCThrdStat_ exports: thin entries into the control's operations.
#include "llc/thrdstat.h"
#include "status/records.h"

extern "C" {

LLC_API uint32_t LLCThrdStat_CreateCtrl(uint32_t tableRecords) {
  return llc::ThrdStatCreateCtrl(tableRecords);
}

LLC_API uint32_t LLCThrdStat_FreeCtrl(void) {
  llc::ThrdStatFreeCtrl();
  return LLC_OK;
}

LLC_API uint32_t LLCThrdStat_GetThrdStatus(uint32_t statusId, uint32_t threadId, uint32_t flags,
                                           ThrdStatus** record, ThrdStatHandle* handle,
                                           LLCErrorDetail* detail) {
  return llc::ThrdStatGet(statusId, threadId, flags, record, handle, detail);
}

LLC_API void LLCThrdStat_FreeThrdStatus(ThrdStatus* record, uint32_t flags) {
  llc::ThrdStatRelease(record, flags);
  llc::RunPutOffFreeCtrl();  // asked for by an end callback of this release
}

LLC_API void LLCThrdStat_SetThrdEndCallBack(LLCThrdEndCallBack callback) {
  llc::ThrdStatSetEndCallBack(callback);
}

LLC_API void LLCThrdStat_ExecThrdEndCallBack(ThrdStatus* record) {
  llc::ThrdStatExecEndCallBack(record);
  llc::RunPutOffFreeCtrl();
}

}  // extern "C"
