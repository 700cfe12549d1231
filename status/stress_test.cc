// Many threads getting, changing and releasing their records at once: the
// table and the overflow array end empty, and no thread ever sees another
// thread's record.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "port/port.h"
#include "status/test_control.h"

namespace llc::test {
namespace {

using ThrdStress = ControlTest;

TEST_F(ThrdStress, ThirtyTwoThreadsShareEightTableRecords) {
  LoadSettings(1, 1, 0xFF, 1);
  ASSERT_EQ(LLCThrdStat_CreateCtrl(8), LLC_OK);
  constexpr int kThreads = 32;
  constexpr int kRounds = 1000;
  std::atomic<int> wrong{0};
  std::atomic<int> full{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      const uint32_t self = port::CurrentThreadId();
      for (int i = 0; i < kRounds; ++i) {
        Lookup l = Get(0, 0, LLC_THRDSTAT_CREATE);
        if (l.result != LLC_OK) {
          // All 8 + 10 records taken by others: the only failure allowed.
          if (l.result == LLC_E_MEMORY && DetailIs(l.detail, 44, 0, 10, 0) && l.record == nullptr)
            full.fetch_add(1, std::memory_order_relaxed);
          else
            wrong.fetch_add(1, std::memory_order_relaxed);
          continue;
        }
        if (l.record->threadId != self || !RecordActive(l.record)) wrong.fetch_add(1);
        if (LLCTrace_SetTraceInfo(l.handle, nullptr, "/tmp", "stress.bin", 0, 0,
                                  static_cast<uint32_t>(i), 0, 1) != 0)
          wrong.fetch_add(1);
        if (Get(0, 0, 0).record != l.record) wrong.fetch_add(1);
        LLCThrdStat_FreeThrdStatus(nullptr, 0);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(g_ctrl.tableInUse, 0);
  EXPECT_EQ(g_ctrl.overflowInUse, 0);
  RecordProperty("full", full.load());
}

// The end callback changed by one thread while others release their
// records: every release runs one of the two callbacks (never a torn or
// missing one), and the change and the releases' reads of it do not race
// (the tsan build reports a race otherwise).
std::atomic<int> g_endCalls[2];
void CountEndA(ThrdStatus*) { g_endCalls[0].fetch_add(1, std::memory_order_relaxed); }
void CountEndB(ThrdStatus*) { g_endCalls[1].fetch_add(1, std::memory_order_relaxed); }

TEST_F(ThrdStress, EndCallBackChangedWhileRecordsAreReleased) {
  LoadSettings(1, 0, 0xFF, 1);
  ASSERT_EQ(LLCThrdStat_CreateCtrl(8), LLC_OK);
  g_endCalls[0] = 0;
  g_endCalls[1] = 0;
  LLCThrdStat_SetThrdEndCallBack(CountEndA);
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::atomic<int> releases{0};
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (int i = 0; !done.load(std::memory_order_relaxed); ++i)
      LLCThrdStat_SetThrdEndCallBack(i % 2 != 0 ? CountEndA : CountEndB);
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (Get(0, 0, LLC_THRDSTAT_CREATE).result != LLC_OK) continue;
        LLCThrdStat_FreeThrdStatus(nullptr, 0);
        releases.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  done = true;
  setter.join();
  EXPECT_EQ(releases.load(), kThreads * kRounds);
  EXPECT_EQ(g_endCalls[0].load() + g_endCalls[1].load(), releases.load());
}

}  // namespace
}  // namespace llc::test
