#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "llc/memory.h"

namespace {

using CsCall = uint32_t (*)(LLC_CRITICAL_SECTION*, uint32_t*);
const CsCall kCalls[] = {&LLC_InitializeCriticalSection, &LLC_EnterCriticalSection,
                         &LLC_LeaveCriticalSection, &LLC_DeleteCriticalSection};

TEST(CriticalSection, NullArgumentsAreRefusedWithoutWriting) {
  LLC_CRITICAL_SECTION cs;
  for (CsCall call : kCalls) {
    uint32_t word = 0xDEADBEEF;
    EXPECT_EQ(call(nullptr, &word), LLC_E_INVALID);
    EXPECT_EQ(word, 0xDEADBEEFu);
    EXPECT_EQ(call(&cs, nullptr), LLC_E_INVALID);
  }
}

// Each wrapper that succeeds writes 0 over whatever the word held.
TEST(CriticalSection, SuccessWritesZeroToTheWord) {
  LLC_CRITICAL_SECTION cs;
  for (CsCall call : kCalls) {
    uint32_t word = 0xDEADBEEF;
    EXPECT_EQ(call(&cs, &word), 0u);
    EXPECT_EQ(word, 0u);
  }
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  LLC_CRITICAL_SECTION cs;
  uint32_t word = 1;
  ASSERT_EQ(LLC_InitializeCriticalSection(&cs, &word), 0u);
  EXPECT_EQ(word, 0u);
  ASSERT_EQ(LLC_EnterCriticalSection(&cs, &word), 0u);
  ASSERT_EQ(LLC_EnterCriticalSection(&cs, &word), 0u);  // same thread again

  std::atomic<bool> entered{false};
  std::thread other([&] {
    uint32_t w;
    LLC_EnterCriticalSection(&cs, &w);
    entered = true;
    LLC_LeaveCriticalSection(&cs, &w);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  EXPECT_EQ(LLC_LeaveCriticalSection(&cs, &word), 0u);
  EXPECT_FALSE(entered.load());  // still held once
  EXPECT_EQ(LLC_LeaveCriticalSection(&cs, &word), 0u);
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(LLC_DeleteCriticalSection(&cs, &word), 0u);
  EXPECT_EQ(word, 0u);
}

// Threads that keep meeting in one section, each entering it twice: the
// counter it guards (a plain int) loses no increment, and a thread that
// found the section held sleeps until it is left.
TEST(CriticalSection, ExcludesManyThreadsThatEnterItTwice) {
  LLC_CRITICAL_SECTION cs;
  uint32_t word;
  ASSERT_EQ(LLC_InitializeCriticalSection(&cs, &word), 0u);
  constexpr int kThreads = 4, kRounds = 20000;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      uint32_t w;
      for (int i = 0; i < kRounds; ++i) {
        LLC_EnterCriticalSection(&cs, &w);
        LLC_EnterCriticalSection(&cs, &w);
        const int seen = counter;
        if (i % 64 == 0) std::this_thread::yield();  // let the others find it held
        counter = seen + 1;
        LLC_LeaveCriticalSection(&cs, &w);
        LLC_LeaveCriticalSection(&cs, &w);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, kThreads * kRounds);
  EXPECT_EQ(LLC_DeleteCriticalSection(&cs, &word), 0u);
}

// Threads that all find the section held go to sleep on it; one leave
// lets them in one after the other, and none is left asleep (a lost wake-up
// would hang the join).
TEST(CriticalSection, EveryThreadAsleepOnItGetsIn) {
  LLC_CRITICAL_SECTION cs;
  uint32_t word;
  ASSERT_EQ(LLC_InitializeCriticalSection(&cs, &word), 0u);
  ASSERT_EQ(LLC_EnterCriticalSection(&cs, &word), 0u);
  constexpr int kThreads = 6;
  std::atomic<int> started{0}, entered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      uint32_t w;
      ++started;
      LLC_EnterCriticalSection(&cs, &w);
      ++entered;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the others stay asleep meanwhile
      LLC_LeaveCriticalSection(&cs, &w);
    });
  }
  while (started.load() < kThreads) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(entered.load(), 0);
  EXPECT_EQ(LLC_LeaveCriticalSection(&cs, &word), 0u);
  for (auto& th : threads) th.join();
  EXPECT_EQ(entered.load(), kThreads);
  EXPECT_EQ(LLC_DeleteCriticalSection(&cs, &word), 0u);
}

#if defined(_WIN32)
// On Windows the primitives fail by raising a structured exception, for
// instance an access violation on storage that is not there.
TEST(CriticalSection, FaultInThePrimitiveGivesCodeAndExceptionCode) {
  auto* nowhere = reinterpret_cast<LLC_CRITICAL_SECTION*>(16);
  uint32_t word = 0;
  EXPECT_EQ(LLC_InitializeCriticalSection(nowhere, &word), LLC_E_CREATE_OBJECT);
  EXPECT_EQ(word, 0xC0000005u);
  word = 0;
  EXPECT_EQ(LLC_EnterCriticalSection(nowhere, &word), LLC_E_SYSTEM_CALL);
  EXPECT_EQ(word, 0xC0000005u);
  word = 0;
  EXPECT_EQ(LLC_DeleteCriticalSection(nowhere, &word), LLC_E_SYSTEM_CALL);
  EXPECT_EQ(word, 0xC0000005u);
}
#else
TEST(CriticalSection, FailingPrimitiveGivesCodeAndSystemError) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer reports the deliberate unlock of a mutex this thread does not hold";
#endif
  LLC_CRITICAL_SECTION cs;
  uint32_t word;
  ASSERT_EQ(LLC_InitializeCriticalSection(&cs, &word), 0u);
  // Leaving a lock this thread does not own fails in the primitive.
  EXPECT_EQ(LLC_LeaveCriticalSection(&cs, &word), LLC_E_SYSTEM_CALL);
  EXPECT_EQ(word, static_cast<uint32_t>(EPERM));
  // Deleting a section that is held fails as well, and leaves it usable.
  ASSERT_EQ(LLC_EnterCriticalSection(&cs, &word), 0u);
  EXPECT_EQ(LLC_DeleteCriticalSection(&cs, &word), LLC_E_SYSTEM_CALL);
  EXPECT_EQ(word, static_cast<uint32_t>(EBUSY));
  EXPECT_EQ(LLC_LeaveCriticalSection(&cs, &word), 0u);
  EXPECT_EQ(LLC_DeleteCriticalSection(&cs, &word), 0u);
}
#endif

}  // namespace
