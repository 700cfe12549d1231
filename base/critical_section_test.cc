#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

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
  EXPECT_EQ(LLC_DeleteCriticalSection(&cs, &word), 0u);
}
#endif

}  // namespace
