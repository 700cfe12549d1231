// The thread status control: creation and its failures, both modes across
// real threads, overflow records, lookups, failed activations, use counts,
// the end callback and release.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "llc/error.h"
#include "llc/system.h"
#include "port/port.h"
#include "status/control.h"
#include "status/records.h"
#include "status/test_control.h"
#include "tests/support/temp_dir.h"

namespace llc::test {
namespace {

using Thrd = ControlTest;

constexpr uint32_t kCreate = LLC_THRDSTAT_CREATE;
constexpr uint32_t kFindOnly = LLC_THRDSTAT_FIND_ONLY;
constexpr uint32_t kCommon = LLC_THRDSTAT_COMMON;
constexpr uint32_t kNoOwnerCheck = LLC_THRDSTAT_NO_OWNER_CHECK;

TEST_F(Thrd, CreationNeedsSettingsAndHappensOnce) {
  EXPECT_EQ(LLCThrdStat_CreateCtrl(4), LLC_E_INVALID);
  LoadSettings(1, 0);
  LLCTrace_ResetIniInfo();
  EXPECT_EQ(LLCTrace_GetIniInfoStatus(), 0u);
  EXPECT_EQ(LLCThrdStat_CreateCtrl(4), LLC_E_INVALID);
  EXPECT_EQ(g_ctrl.ctrlFlags, 0u);

  LoadSettings(1, 0);
  EXPECT_EQ(LLCTrace_GetIniInfoStatus(), 1u);
  ASSERT_EQ(LLCThrdStat_CreateCtrl(4), LLC_OK);
  EXPECT_EQ(g_ctrl.ctrlFlags, kCtrlCreated | kCtrlComplete);
  EXPECT_EQ(g_ctrl.trace.lockFlags, kFileLockReady | kCtrlLockReady);
  EXPECT_EQ(LLCThrdStat_CreateCtrl(4), LLC_E_INVALID);
  EXPECT_EQ(LLCThrdStat_FreeCtrl(), LLC_OK);
  EXPECT_EQ(LLCTrace_GetIniInfoStatus(), 0u);
  EXPECT_EQ(g_ctrl.ctrlFlags, 0u);
  EXPECT_EQ(g_ctrl.trace.lockFlags, 0u);
  EXPECT_EQ(LLCThrdStat_CreateCtrl(4), LLC_E_INVALID);  // the settings went with the control
}

TEST_F(Thrd, TableSizeIsOneTo512) {
  const std::pair<uint32_t, uint16_t> cases[] = {{0, 1}, {1, 1}, {512, 512}, {513, 1}, {0xFFFFFFFF, 1}};
  for (auto [asked, expected] : cases) {
    Create(1, 0, asked);
    EXPECT_EQ(g_ctrl.tableSize, expected) << asked;
    EXPECT_EQ(g_ctrl.commonCount, 1);
    LLCThrdStat_FreeCtrl();
  }
}

struct CreationFailure {
  const char* what;
  void (*arrange)();
  uint32_t code;
  LLCErrorDetail detail;
};

TEST_F(Thrd, EachCreationStepFailsWithItsDetailUntilFreed) {
  const CreationFailure cases[] = {
      {"fileLock", [] { llc::testing::FailStatusLockInitAfter(0, LLC_E_CREATE_OBJECT, EAGAIN); },
       LLC_E_CREATE_OBJECT, {{0, EAGAIN, 1, 0}}},
      {"ctrlLock", [] { llc::testing::FailStatusLockInitAfter(1, LLC_E_MEMORY, ENOMEM); }, LLC_E_MEMORY,
       {{0, ENOMEM, 2, 0}}},
      {"scratch", [] { llc::testing::FailAllocationAfter(0); }, LLC_E_MEMORY, {{65536, 0, 3, 0}}},
      {"table", [] { llc::testing::FailAllocationAfter(1); }, LLC_E_MEMORY, {{6 * 696, 0, 4, 0}}},
      {"slot", [] { llc::testing::FailTlsAlloc(EAGAIN); }, LLC_E_CREATE_OBJECT, {{0, EAGAIN, 5, 0}}},
  };
  for (const CreationFailure& c : cases) {
    SCOPED_TRACE(c.what);
    LoadSettings(1, 0);
    c.arrange();
    EXPECT_EQ(LLCThrdStat_CreateCtrl(5), c.code);
    EXPECT_EQ(g_ctrl.ctrlFlags & (kCtrlCreated | kCtrlComplete), kCtrlCreated);

    ThrdStatus* record = reinterpret_cast<ThrdStatus*>(&g_ctrl);  // must stay as it is
    LLCErrorDetail detail{};
    EXPECT_EQ(LLCThrdStat_GetThrdStatus(0, 0, kCreate, &record, nullptr, &detail), c.code);
    EXPECT_EQ(std::memcmp(&detail, &c.detail, sizeof detail), 0)
        << detail.detail[0] << " " << detail.detail[1] << " " << detail.detail[2];
    EXPECT_EQ(record, reinterpret_cast<ThrdStatus*>(&g_ctrl));
    LLCThrdStat_FreeThrdStatus(nullptr, LLC_THRDSTAT_FORCE);  // ignored
    LLCThrdStat_ExecThrdEndCallBack(nullptr);                 // ignored
    EXPECT_EQ(LLCThrdStat_CreateCtrl(5), LLC_E_INVALID);      // refused until freed

    LLCThrdStat_FreeCtrl();
    LoadSettings(1, 0);
    EXPECT_EQ(LLCThrdStat_CreateCtrl(5), LLC_OK);
    LLCThrdStat_FreeCtrl();
  }
}

TEST_F(Thrd, WithoutControlLookupsFindNothingAndReleasesDoNothing) {
  for (int freed = 0; freed < 2; ++freed) {
    if (freed) {
      Create(1, 0, 2);
      LLCThrdStat_FreeCtrl();
    }
    ThrdStatus* record = reinterpret_cast<ThrdStatus*>(&g_ctrl);
    LLCErrorDetail detail{};
    EXPECT_EQ(LLCThrdStat_GetThrdStatus(0, 0, kCreate, &record, nullptr, &detail), LLC_E_INVALID);
    EXPECT_TRUE(DetailIs(detail, 1, 0, 0, 0));
    EXPECT_EQ(record, nullptr);
    LLCThrdStat_FreeThrdStatus(nullptr, LLC_THRDSTAT_FORCE);
    LLCThrdStat_ExecThrdEndCallBack(nullptr);
    EXPECT_EQ(LLCThrdStat_GetThrdStatus(0, 0, kCreate, nullptr, nullptr, nullptr), LLC_E_INVALID);
  }
}

TEST_F(Thrd, NullDetailIsRefused) {
  Create(1, 0, 2);
  ThrdStatus* record = nullptr;
  EXPECT_EQ(LLCThrdStat_GetThrdStatus(0, 0, kCreate, &record, nullptr, nullptr), LLC_E_INVALID);
  EXPECT_EQ(g_ctrl.tableInUse, 0);
}

TEST_F(Thrd, PerThreadRecordIsBoundActiveAndRemembered) {
  Create(1, 0, 4);
  Lookup a = Get(0, 0, kCreate);
  ASSERT_EQ(a.result, LLC_OK);
  ASSERT_EQ(a.record, &g_ctrl.table[0]);
  EXPECT_EQ(reinterpret_cast<char*>(a.handle), reinterpret_cast<char*>(a.record) + 184);
  EXPECT_EQ(a.record->threadId, port::CurrentThreadId());
  EXPECT_EQ(a.record->useCount, 1);
  EXPECT_TRUE(RecordActive(a.record));
  EXPECT_EQ(g_ctrl.tableInUse, 1);

  Lookup again = Get(0, 0, 0);  // from the thread-local slot
  EXPECT_EQ(again.result, LLC_OK);
  EXPECT_EQ(again.record, a.record);
  EXPECT_EQ(Get(0, port::CurrentThreadId(), 0).record, a.record);

  LLCThrdStat_FreeThrdStatus(nullptr, 0);  // one release frees a per-thread record
  EXPECT_EQ(g_ctrl.tableInUse, 0);
  EXPECT_EQ(a.record->threadId, 0u);
  Lookup none = Get(0, 0, 0);
  EXPECT_EQ(none.result, LLC_OK);
  EXPECT_EQ(none.record, nullptr);
  EXPECT_EQ(none.handle, nullptr);
}

TEST_F(Thrd, FindOnlyWithoutRecordReportsInvalid) {
  Create(1, 0, 2);
  Lookup l = Get(0, 0, kFindOnly);
  EXPECT_EQ(l.result, LLC_E_INVALID);
  EXPECT_TRUE(DetailIs(l.detail, 1, 0, 0, 0));
  EXPECT_EQ(l.record, nullptr);
  EXPECT_EQ(l.handle, nullptr);
  EXPECT_EQ(Get(0x10000, 0, kFindOnly).result, LLC_E_INVALID);  // ids above 0xFFFF never match
}

TEST_F(Thrd, SingleRecordModeSharesRecordZeroAcrossThreads) {
  for (uint32_t checkThread : {0u, 1u}) {
    SCOPED_TRACE(checkThread);
    Create(0, checkThread, 4);
    Worker first, second;
    Lookup a, b, byFlag, byId;
    uint32_t firstId = 0, secondId = 0;
    first.Run([&] {
      firstId = port::CurrentThreadId();
      a = Get(0, 0, kCreate);
    });
    second.Run([&] {
      secondId = port::CurrentThreadId();
      b = Get(0, 0, kCreate);
      byFlag = Get(0, 0, kCreate | kNoOwnerCheck);
      byId = Get(0, firstId, kCreate);
    });
    ASSERT_EQ(a.result, LLC_OK);
    EXPECT_EQ(a.record, &g_ctrl.table[0]);
    EXPECT_EQ(a.record->threadId, firstId);
    if (checkThread == 0) {
      EXPECT_EQ(b.result, LLC_OK);
      EXPECT_EQ(b.record, a.record);
    } else {
      EXPECT_EQ(b.result, LLC_W_OTHER_THREAD);
      EXPECT_TRUE(DetailIs(b.detail, 1, 0, secondId, firstId));
      EXPECT_EQ(b.record, nullptr);  // outputs not written
      EXPECT_EQ(b.handle, nullptr);
    }
    EXPECT_EQ(byFlag.result, LLC_OK);
    EXPECT_EQ(byFlag.record, a.record);
    EXPECT_EQ(byId.result, LLC_OK);
    EXPECT_EQ(byId.record, a.record);

    // Without force a release in single-record mode needs checkThread.
    LLCThrdStat_FreeThrdStatus(a.record, 0);
    EXPECT_EQ(a.record->threadId, checkThread != 0 ? 0u : firstId);
    LLCThrdStat_FreeCtrl();
  }
}

TEST_F(Thrd, ThirdThreadOfTwoRecordTableGetsAnOverflowRecord) {
  Create(1, 0, 2);
  Worker t[3];
  Lookup l[3];
  for (int i = 0; i < 3; ++i) t[i].Run([&, i] { l[i] = Get(0, 0, kCreate); });
  for (const Lookup& x : l) ASSERT_EQ(x.result, LLC_OK);
  EXPECT_EQ(l[0].record, &g_ctrl.table[0]);
  EXPECT_EQ(l[1].record, &g_ctrl.table[1]);
  EXPECT_EQ(TableIndex(l[2].record), -1);
  EXPECT_EQ(g_ctrl.tableInUse, 2);
  EXPECT_EQ(g_ctrl.overflowInUse, 1);
  EXPECT_EQ(g_ctrl.overflowSlots, 1);
  EXPECT_TRUE(RecordActive(l[2].record));

  // The overflow record is found again from its own thread, and released.
  t[2].Run([&] {
    EXPECT_EQ(Get(0, 0, 0).record, l[2].record);
    LLCThrdStat_FreeThrdStatus(nullptr, 0);
  });
  EXPECT_EQ(g_ctrl.overflowInUse, 0);
  EXPECT_EQ(g_ctrl.overflow[0], nullptr);
  EXPECT_EQ(g_ctrl.overflowSlots, 1);  // the array keeps its slot for the next one
}

TEST_F(Thrd, TenOverflowRecordsAtMost) {
  Create(1, 0, 1);
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<Lookup> got;
  for (int i = 0; i < 12; ++i) {
    workers.push_back(std::make_unique<Worker>());
    Lookup l;
    workers.back()->Run([&] { l = Get(0, 0, kCreate); });
    got.push_back(l);
  }
  for (int i = 0; i < 11; ++i) EXPECT_EQ(got[i].result, LLC_OK) << i;
  EXPECT_EQ(got[11].result, LLC_E_MEMORY);
  EXPECT_TRUE(DetailIs(got[11].detail, 44, 0, 10, 0));
  EXPECT_EQ(got[11].record, nullptr);
  EXPECT_EQ(g_ctrl.overflowInUse, 10);

  // Without the create flag a full table reports the missing record.
  workers[11]->Run([&] {
    Lookup l = Get(0, 0, 0);
    EXPECT_EQ(l.result, LLC_E_MEMORY);
    EXPECT_TRUE(DetailIs(l.detail, 696, 0, 6, 0));
  });
}

TEST_F(Thrd, OverflowAllocationFailures) {
  Create(1, 0, 1);
  Worker owner, grow, record;
  owner.Run([] { Get(0, 0, kCreate); });
  grow.Run([] {
    llc::testing::FailAllocationAfter(0);  // the array
    Lookup l = Get(0, 0, kCreate);
    EXPECT_EQ(l.result, LLC_E_MEMORY);
    EXPECT_TRUE(DetailIs(l.detail, static_cast<uint32_t>(sizeof(void*)), 0, 9, 0));
    EXPECT_EQ(l.record, nullptr);
  });
  EXPECT_EQ(g_ctrl.overflowSlots, 0);
  record.Run([] {
    llc::testing::FailAllocationAfter(1);  // the record behind the grown array
    Lookup l = Get(0, 0, kCreate);
    EXPECT_EQ(l.result, LLC_E_MEMORY);
    EXPECT_TRUE(DetailIs(l.detail, 696, 0, 6, 0));
  });
  EXPECT_EQ(g_ctrl.overflowSlots, 1);
  EXPECT_EQ(g_ctrl.overflowInUse, 0);
}

TEST_F(Thrd, LookupByStatusIdFindsAnotherThreadsRecordAndBindsItHere) {
  Create(1, 0, 4);
  Worker owner, other;
  Lookup mine;
  owner.Run([&] {
    mine = Get(0, 0, kCreate);
    mine.record->statusId = 77;
  });
  other.Run([&] {
    Lookup found = Get(77, 0, 0);
    EXPECT_EQ(found.result, LLC_OK);
    EXPECT_EQ(found.record, mine.record);
    EXPECT_EQ(Get(0, 0, 0).record, mine.record);  // now in this thread's slot too
    EXPECT_EQ(Get(78, 0, 0).record, nullptr);
  });
  EXPECT_EQ(mine.record->useCount, 1);  // a lookup binds nothing anew
  EXPECT_EQ(g_ctrl.tableInUse, 1);
}

TEST_F(Thrd, SlotLeftPointingAtAReleasedOverflowRecordIsNotRead) {
  Create(1, 0, 1);
  Worker tableOwner, owner, borrower;
  tableOwner.Run([] { Get(0, 0, kCreate); });
  Lookup lent;
  owner.Run([&] {
    lent = Get(0, 0, kCreate);
    lent.record->statusId = 9;
  });
  ASSERT_EQ(TableIndex(lent.record), -1);  // an overflow record
  borrower.Run([] { EXPECT_NE(Get(9, 0, 0).record, nullptr); });  // now in its slot too
  owner.Run([] { LLCThrdStat_FreeThrdStatus(nullptr, 0); });      // freed memory
  EXPECT_EQ(g_ctrl.overflowInUse, 0);
  borrower.Run([] {
    Lookup l = Get(0, 0, 0);  // must not read the released record
    EXPECT_EQ(l.result, LLC_E_MEMORY);  // nothing found, and the table is full
    EXPECT_TRUE(DetailIs(l.detail, 696, 0, 6, 0));
    EXPECT_EQ(l.record, nullptr);
    LLCThrdStat_FreeThrdStatus(nullptr, 0);
    LLCThrdStat_ExecThrdEndCallBack(nullptr);
    EXPECT_EQ(Get(0, 0, kCreate).result, LLC_OK);
  });
}

TEST_F(Thrd, FailedActivationLeavesBoundInactiveRecordThatCreateReplaces) {
  Create(1, 0, 2);
  const uint32_t storage = 512 + 2 * 4096;
  llc::testing::FailAllocationAfter(0);
  Lookup failed = Get(0, 0, kCreate);
  EXPECT_EQ(failed.result, LLC_E_MEMORY);
  EXPECT_TRUE(DetailIs(failed.detail, storage, 0, 7, 0));
  ASSERT_EQ(failed.record, &g_ctrl.table[0]);
  EXPECT_FALSE(RecordActive(failed.record));
  EXPECT_EQ(failed.record->threadId, port::CurrentThreadId());
  EXPECT_EQ(failed.record->errorInfo.code, LLC_E_MEMORY);
  EXPECT_EQ(g_ctrl.tableInUse, 1);

  Lookup stored = Get(0, 0, 0);
  EXPECT_EQ(stored.result, LLC_E_MEMORY);
  EXPECT_TRUE(DetailIs(stored.detail, storage, 0, 7, 0));
  EXPECT_EQ(stored.record, failed.record);

  Lookup fresh = Get(0, 0, kCreate);
  EXPECT_EQ(fresh.result, LLC_OK);
  EXPECT_TRUE(DetailIs(fresh.detail, 0, 0, 0, 0));
  EXPECT_EQ(fresh.record, &g_ctrl.table[0]);  // released, then bound anew
  EXPECT_TRUE(RecordActive(fresh.record));
  EXPECT_EQ(fresh.record->errorInfo.code, 0u);
  EXPECT_EQ(g_ctrl.tableInUse, 1);
}

TEST_F(Thrd, FailedRecordLockKeepsStorageAndReportsStepEight) {
  Create(1, 0, 2);
  llc::testing::FailStatusLockInitAfter(0, LLC_E_CREATE_OBJECT, EAGAIN);
  Lookup failed = Get(0, 0, kCreate);
  EXPECT_EQ(failed.result, LLC_E_CREATE_OBJECT);
  EXPECT_TRUE(DetailIs(failed.detail, 0, EAGAIN, 8, 0));
  ASSERT_NE(failed.record, nullptr);
  EXPECT_EQ(failed.record->traceContext.contextFlags, LLC_TRACE_CONTEXT_STORAGE);
  EXPECT_NE(failed.record->traceContext.errorText, nullptr);
  // Released by FreeCtrl in the fixture: its storage must not leak.
}

TEST_F(Thrd, CommonRecordCountsOneUsePerCall) {
  Create(1, 0, 2);
  Lookup first = Get(0, 0, kCommon | kCreate);
  ASSERT_EQ(first.result, LLC_OK);
  ThrdStatus* common = &g_ctrl.table[2];
  EXPECT_EQ(first.record, common);
  EXPECT_EQ(common->useCount, 2);  // one of its own, one for this call
  EXPECT_EQ(g_ctrl.tableInUse, 0);
  EXPECT_EQ(Get(0, 0, 0).record, nullptr);  // the slot stays empty

  EXPECT_EQ(Get(0, 0, kCommon).record, common);
  EXPECT_EQ(common->useCount, 3);
  EXPECT_EQ(Get(0, 0, kCommon | kFindOnly).record, common);
  EXPECT_EQ(common->useCount, 3);

  LLCThrdStat_FreeThrdStatus(common, 0);
  LLCThrdStat_FreeThrdStatus(common, 0);
  EXPECT_EQ(common->useCount, 1);
  EXPECT_NE(common->threadId, 0u);
  LLCThrdStat_FreeThrdStatus(common, LLC_THRDSTAT_FORCE);
  EXPECT_EQ(common->threadId, 0u);
}

struct CallbackLog {
  std::map<ThrdStatus*, int> calls;
  bool flagSetBeforeCall = true;
};
CallbackLog* g_log = nullptr;

void Record(ThrdStatus* r) {
  ++g_log->calls[r];
  if ((r->recFlags & LLC_THRDSTAT_REC_CALLBACK_RUN) == 0) g_log->flagSetBeforeCall = false;
}
void Throwing(ThrdStatus* r) {
  Record(r);
  throw std::runtime_error("client fault");
}

TEST_F(Thrd, EndCallbackSeesEveryLiveRecordOnceDuringFreeCtrl) {
  Create(1, 0, 2);
  CallbackLog log;
  g_log = &log;
  std::set<ThrdStatus*> live;
  {
    Worker t[4];
    for (Worker& w : t) w.Run([&] { live.insert(Get(0, 0, kCreate).record); });
  }
  live.insert(Get(0, 0, kCreate).record);                   // this thread: an overflow record
  live.insert(Get(0, 0, kCreate | kCommon).record);         // the common record
  EXPECT_EQ(live.size(), 6u);
  EXPECT_EQ(g_ctrl.overflowInUse, 3);
  LLCThrdStat_SetThrdEndCallBack(&Record);
  LLCThrdStat_FreeCtrl();
  EXPECT_EQ(log.calls.size(), live.size());
  for (ThrdStatus* r : live) EXPECT_EQ(log.calls[r], 1);
  EXPECT_TRUE(log.flagSetBeforeCall);
  EXPECT_EQ(g_ctrl.endCallBack, nullptr);
  g_log = nullptr;
}

TEST_F(Thrd, EndCallbackRunsForActiveRecordsAndItsExceptionStaysInside) {
  Create(1, 0, 2);
  CallbackLog log;
  g_log = &log;
  LLCThrdStat_SetThrdEndCallBack(&Throwing);
  LLCThrdStat_ExecThrdEndCallBack(nullptr);  // no record yet
  EXPECT_TRUE(log.calls.empty());

  Lookup l = Get(0, 0, kCreate);
  LLCThrdStat_ExecThrdEndCallBack(nullptr);
  EXPECT_EQ(log.calls[l.record], 1);
  EXPECT_NE(l.record->recFlags & LLC_THRDSTAT_REC_CALLBACK_RUN, 0);
  LLCThrdStat_FreeThrdStatus(nullptr, 0);
  EXPECT_EQ(log.calls[l.record], 2);
  EXPECT_EQ(g_ctrl.tableInUse, 0);

  // An inactive record gets no callback.
  llc::testing::FailAllocationAfter(0);
  Lookup inactive = Get(0, 0, kCreate);
  LLCThrdStat_ExecThrdEndCallBack(inactive.record);
  EXPECT_EQ(log.calls[inactive.record], 2);
  LLCThrdStat_SetThrdEndCallBack(nullptr);
  g_log = nullptr;
}

// The first end callback of a release blocks until the test lets it go.
struct BlockingCallback {
  std::mutex mutex;
  std::condition_variable cv;
  int calls = 0;
  bool go = false;
};
BlockingCallback* g_blocking = nullptr;

void BlockFirstCall(ThrdStatus*) {
  std::unique_lock<std::mutex> lock(g_blocking->mutex);
  if (++g_blocking->calls > 1) return;
  g_blocking->cv.notify_all();
  g_blocking->cv.wait(lock, [] { return g_blocking->go; });
}

TEST_F(Thrd, ReleaseOfARecordWhoseReleaseIsUnderWayDoesNothing) {
  Create(1, 0, 2);
  BlockingCallback blocking;
  g_blocking = &blocking;
  LLCThrdStat_SetThrdEndCallBack(&BlockFirstCall);
  ThrdStatus* record = nullptr;
  std::thread owner([&] {
    record = Get(0, 0, kCreate).record;
    LLCThrdStat_FreeThrdStatus(nullptr, 0);  // its callback blocks
  });
  {
    std::unique_lock<std::mutex> lock(blocking.mutex);
    blocking.cv.wait(lock, [&] { return blocking.calls == 1; });
  }
  // Another thread releases the same record meanwhile, as one that found it
  // by its status id would: no second callback, no clearing under the first.
  LLCThrdStat_FreeThrdStatus(record, 0);
  {
    std::lock_guard<std::mutex> lock(blocking.mutex);
    EXPECT_EQ(blocking.calls, 1);
    EXPECT_NE(record->threadId, 0u);
    EXPECT_TRUE(RecordActive(record));
    blocking.go = true;
    blocking.cv.notify_all();
  }
  owner.join();
  EXPECT_EQ(blocking.calls, 1);
  EXPECT_EQ(record->threadId, 0u);
  EXPECT_EQ(g_ctrl.tableInUse, 0);
  LLCThrdStat_SetThrdEndCallBack(nullptr);
  g_blocking = nullptr;
}

// Callbacks that call back into the control on their own record: what each
// does, and how many times it ran.
enum class Reentry { kFree, kFreeForce, kFreeForceKeepSlot, kExec, kFreeCtrl };
Reentry g_reentry = Reentry::kFree;
int g_reentryCalls = 0;
bool g_allMarked = true;  // every call saw its record marked as being released

void CallBackIn(ThrdStatus* r) {
  if (++g_reentryCalls > 10) return;  // a recursion ends here instead of in a stack overflow
  switch (g_reentry) {
    case Reentry::kFree: LLCThrdStat_FreeThrdStatus(r, 0); break;
    case Reentry::kFreeForce: LLCThrdStat_FreeThrdStatus(r, LLC_THRDSTAT_FORCE); break;
    case Reentry::kFreeForceKeepSlot:
      LLCThrdStat_FreeThrdStatus(nullptr, LLC_THRDSTAT_FORCE | LLC_THRDSTAT_KEEP_SLOT);
      break;
    case Reentry::kExec: LLCThrdStat_ExecThrdEndCallBack(r); break;
    case Reentry::kFreeCtrl: LLCThrdStat_FreeCtrl(); break;
  }
  // The record is still there and bound, whatever the call did.
  EXPECT_NE(r->threadId, 0u);
  if ((r->recFlags & LLC_THRDSTAT_REC_RELEASING) == 0) g_allMarked = false;
}

TEST_F(Thrd, CallbackThatReleasesItsOwnRecordOrTheControlDoesNotRecurse) {
  const std::pair<const char*, Reentry> cases[] = {
      {"free", Reentry::kFree},
      {"free with force", Reentry::kFreeForce},
      {"free own slot with force", Reentry::kFreeForceKeepSlot},
      {"exec callback", Reentry::kExec},
      {"free control", Reentry::kFreeCtrl},
  };
  for (auto [what, reentry] : cases) {
    SCOPED_TRACE(what);
    // Released by LLCThrdStat_FreeThrdStatus, and by LLCThrdStat_FreeCtrl.
    for (bool byFreeCtrl : {false, true}) {
      SCOPED_TRACE(byFreeCtrl ? "by FreeCtrl" : "by FreeThrdStatus");
      Create(1, 0, 2);
      g_reentry = reentry;
      g_reentryCalls = 0;
      g_allMarked = true;
      LLCThrdStat_SetThrdEndCallBack(&CallBackIn);
      Lookup l = Get(0, 0, kCreate);
      ASSERT_EQ(l.result, LLC_OK);
      if (byFreeCtrl) {
        EXPECT_EQ(LLCThrdStat_FreeCtrl(), LLC_OK);
      } else {
        LLCThrdStat_FreeThrdStatus(l.record, 0);
      }
      EXPECT_EQ(g_reentryCalls, 1);
      EXPECT_TRUE(g_allMarked);
      if (reentry == Reentry::kFreeCtrl || byFreeCtrl) {
        // The control asked for from inside the callback is freed once the
        // release that ran it has finished.
        EXPECT_EQ(g_ctrl.ctrlFlags, 0u);
        EXPECT_EQ(g_ctrl.table, nullptr);
      } else {
        EXPECT_EQ(l.record->threadId, 0u);
        EXPECT_EQ(g_ctrl.tableInUse, 0);
        LLCThrdStat_FreeCtrl();
      }
    }
  }
}

TEST_F(Thrd, CallbackRunDirectlyThatFreesTheControlFreesItAfterwards) {
  Create(1, 0, 2);
  g_reentry = Reentry::kFreeCtrl;
  g_reentryCalls = 0;
  LLCThrdStat_SetThrdEndCallBack(&CallBackIn);
  Lookup l = Get(0, 0, kCreate);
  ASSERT_EQ(l.result, LLC_OK);
  LLCThrdStat_ExecThrdEndCallBack(nullptr);
  // Once from the call, once more when the control put off by it released
  // the record; the second callback's request found the control going.
  EXPECT_EQ(g_reentryCalls, 2);
  EXPECT_EQ(g_ctrl.ctrlFlags, 0u);
  Create(1, 0, 2);  // a new control as usual
  EXPECT_EQ(Get(0, 0, kCreate).result, LLC_OK);
}

void Ignore(ThrdStatus*) {}

// The callback flag is written under ctrlLock, where lookups of other threads
// read it for the owner check. The flag below orders nothing for the race
// detector (relaxed), so a flag written outside that lock is reported there.
TEST_F(Thrd, CallbackFlagIsSetUnderTheControlLock) {
  Create(1, 1, 4);
  LLCThrdStat_SetThrdEndCallBack(&Ignore);
  std::atomic<bool> flagged{false};
  std::atomic<bool> looked{false};
  std::thread owner([&] {
    Lookup mine = Get(0, 0, kCreate);
    mine.record->statusId = 9;
    LLCThrdStat_ExecThrdEndCallBack(nullptr);
    flagged.store(true, std::memory_order_relaxed);
    while (!looked.load(std::memory_order_relaxed)) std::this_thread::yield();
    LLCThrdStat_FreeThrdStatus(nullptr, 0);
  });
  while (!flagged.load(std::memory_order_relaxed)) std::this_thread::yield();
  ThrdStatus* found = nullptr;
  LLCErrorDetail detail{};
  EXPECT_EQ(LLCThrdStat_GetThrdStatus(9, 0, LLC_THRDSTAT_FIND_ONLY, &found, nullptr, &detail), LLC_OK);
  looked.store(true, std::memory_order_relaxed);
  owner.join();
  LLCThrdStat_SetThrdEndCallBack(nullptr);
}

#if !defined(_WIN32)
// (POSIX only: the forced end is deferred cancellation there; on Windows it
// is TerminateThread, which unwinds nothing.)
// A thread that traces and tests for cancellation between its calls.
struct Tracer {
  bool withRecord;
  std::atomic<int> rounds{0};
  std::atomic<bool> unwound{false};
};
struct MarkUnwound {
  Tracer* t;
  ~MarkUnwound() { t->unwound = true; }
};
uint32_t TraceUntilCancelled(void* arg) {
  auto* t = static_cast<Tracer*>(arg);
  MarkUnwound mark{t};  // the cancellation unwinds this frame
  ThrdStatHandle h = nullptr;
  if (t->withRecord) {
    LLCErrorDetail detail{};
    LLCThrdStat_GetThrdStatus(0, 0, kCreate, nullptr, &h, &detail);
  }
  for (;;) {
    if (h != nullptr) {
      LLCTrace_Point(h, 1, 0, 2, 3);
    } else {
      LLCError_SetErrorInfo(nullptr, LLC_ERROR_TRACE, 0x03020001u, 7, 0, 0, 0, 0, 0, 0, 0);  // no context
    }
    pthread_testcancel();
    ++t->rounds;
  }
  return 0;
}
// A client's output function that reaches a cancellation point; the record
// builder calls it with the record's lock held.
uint32_t CancellableOutput(uint32_t, uint32_t, uint32_t, const void*, const void*, uint32_t, uint32_t, uint32_t) {
  pthread_testcancel();
  return 0;
}

// LLC_Thread_TermForce on a thread that is writing trace records: the thread
// ends at a cancellation point outside the library's locks and file calls,
// never inside them, which would leave a lock held (the next writer or the
// record's release waits for ever) or cancel a file close or unlock in a
// destructor (the process ends).
TEST_F(Thrd, TermForceOfATracingThreadLeavesNoLockHeld) {
  const testing::ScopedTempDir dir("llc_termforce");
  struct Case {
    const char* name;
    bool withRecord;
    TraceOutputFunc output;
  };
  for (const Case& c : {Case{"file writes through its record", true, nullptr},
                        Case{"file writes without a context or control", false, nullptr},
                        Case{"an output function called under the record lock", true, &CancellableOutput}}) {
    SCOPED_TRACE(c.name);
    LLCTrace_SetIniInfo(c.output, 1, 0, dir.c_str(), "cancel.trc", 1, 16, 0xFF, 5, 0, 4);  // direct writes
    if (c.withRecord) {
      ASSERT_EQ(LLCThrdStat_CreateCtrl(4), LLC_OK);
    }
    for (int round = 0; round < 20; ++round) {
      Tracer tracer{c.withRecord};
      LLC_HANDLE thread = nullptr;
      uint32_t err = 0;
      ASSERT_EQ(LLC_Thread_Create(&TraceUntilCancelled, &tracer, 0, 0, &thread, &err), 0u);
      while (tracer.rounds.load() < 20 + round) std::this_thread::yield();
      EXPECT_EQ(LLC_Thread_TermForce(thread, 1, &err), 0u);
      // The time-out only ends a failing test; a passing one never waits for it.
      ASSERT_EQ(LLC_Thread_Wait(thread, 10000, &err), 0u);
      EXPECT_TRUE(tracer.unwound.load());
      EXPECT_EQ(LLC_Thread_Term(thread, &err), 0u);
    }
    // Nothing is left held: this thread still writes, and every record is
    // released (each release flushes under the record's lock).
    LLCError_SetErrorInfo(nullptr, LLC_ERROR_TRACE, 0x03020001u, 8, 0, 0, 0, 0, 0, 0, 0);
    LLCThrdStat_FreeCtrl();
  }
}

#endif  // !_WIN32

TEST_F(Thrd, OwnerCheckSparesRecordsWhoseCallbackRan) {
  Create(1, 1, 4);
  Worker owner, other;
  Lookup mine;
  owner.Run([&] {
    mine = Get(0, 0, kCreate);
    mine.record->statusId = 5;
  });
  other.Run([&] {
    EXPECT_EQ(Get(5, 0, 0).result, LLC_W_OTHER_THREAD);
    mine.record->recFlags |= LLC_THRDSTAT_REC_CALLBACK_RUN;
    EXPECT_EQ(Get(5, 0, 0).result, LLC_OK);
  });
}

TEST_F(Thrd, ReleaseWipesAndFreesTheStorage) {
  Create(1, 0, 2);
  Lookup l = Get(0, 0, kCreate);
  char* storage = l.record->traceContext.errorText;
  ASSERT_NE(storage, nullptr);
  std::memset(l.handle->historyBuffer.data, 0x5A, 100);
  l.handle->historyBuffer.writePos = 100;
  struct Seen {
    const void* block = nullptr;
    size_t bytes = 0;
  } seen;
  llc::testing::SetReleaseObserver(
      [](const void* block, std::size_t bytes, void* context) {
        auto* s = static_cast<Seen*>(context);
        if (s->block == nullptr) *s = Seen{block, bytes};
      },
      &seen);
  LLCThrdStat_FreeThrdStatus(nullptr, 0);
  llc::testing::SetReleaseObserver(nullptr, nullptr);
  EXPECT_EQ(seen.block, storage);
  EXPECT_GE(seen.bytes, 512u + 2 * 4096u);
  EXPECT_EQ(l.record->threadId, 0u);
  EXPECT_EQ(l.record->traceContext.contextFlags, 0u);
  EXPECT_EQ(l.record->traceContext.errorText, nullptr);
}

}  // namespace
}  // namespace llc::test
