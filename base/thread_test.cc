#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include "llc/clock.h"
#include "llc/system.h"

namespace {

LLC_HANDLE MakeEvent() {
  LLC_HANDLE h = nullptr;
  uint32_t err;
  EXPECT_EQ(LLC_CreateEvent(nullptr, 1, 0, nullptr, &h, &err), 0u);
  return h;
}
void Set(LLC_HANDLE h) {
  uint32_t err;
  LLC_SetEvent(h, &err);
}
void CloseEvent(LLC_HANDLE h) {
  uint32_t err;
  EXPECT_EQ(LLC_CloseHandle(h, &err), 0u);
}

// What a test thread sees and does: it waits for `go` when given one, then
// counts its run; `after` tells whether it got past the wait.
struct Job {
  LLC_HANDLE go = nullptr;    // waited for before finishing (may be null)
  LLC_HANDLE done = nullptr;  // set when finished normally (may be null)
  std::atomic<int> runs{0};
  std::atomic<bool> after{false};
  std::atomic<bool> unwound{false};
  std::atomic<size_t> stackBytes{0};
};

// Marks that the thread's frames were unwound, however it ended.
struct UnwindMark {
  Job* job;
  ~UnwindMark() { job->unwound = true; }
};

uint32_t Body(void* arg) {
  auto* job = static_cast<Job*>(arg);
  UnwindMark mark{job};
  job->runs++;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    job->stackBytes = size;
    pthread_attr_destroy(&attr);
  }
  if (job->go != nullptr) {
    uint32_t result, err;
    LLC_CheckEvent(job->go, LLC_INFINITE, &result, &err);  // a cancellation point
  }
  job->after = true;
  if (job->done != nullptr) Set(job->done);
  return 7;
}

LLC_HANDLE Start(Job* job, bool suspended, uint32_t stackBytes = 0) {
  LLC_HANDLE h = nullptr;
  uint32_t err = 1;
  uint32_t rc = stackBytes == 0 ? LLC_Thread_Create(Body, job, 0xABCD, suspended, &h, &err)
                                : LLC_Thread_Create2(Body, job, stackBytes, 0xABCD, suspended, &h, &err);
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(err, 0u);
  EXPECT_NE(h, nullptr);
  return h;
}

void WaitEnd(LLC_HANDLE h) {
  uint32_t err = 1;
  EXPECT_EQ(LLC_Thread_Wait(h, LLC_INFINITE, &err), 0u);
  EXPECT_EQ(err, 0u);
}

void CloseThread(LLC_HANDLE h) {
  uint32_t err = 1;
  EXPECT_EQ(LLC_Thread_Term(h, &err), 0u);
  EXPECT_EQ(err, 0u);
}

TEST(Thread, NullArgumentsAndNullHandles) {
  uint32_t err = 0xDEADBEEF;
  Job job;
  EXPECT_EQ(LLC_Thread_Create(Body, &job, 0, 0, nullptr, &err), LLC_E_INVALID);
  LLC_HANDLE h = &err;
  EXPECT_EQ(LLC_Thread_Create(Body, &job, 0, 0, &h, nullptr), LLC_E_INVALID);
  EXPECT_EQ(LLC_Thread_Create2(Body, &job, 0, 0, 0, nullptr, &err), LLC_E_INVALID);
  EXPECT_EQ(h, static_cast<LLC_HANDLE>(&err));
  EXPECT_EQ(err, 0xDEADBEEFu);
  EXPECT_EQ(LLC_Thread_Wait(nullptr, 0, nullptr), LLC_E_INVALID);
  EXPECT_EQ(LLC_Thread_TermForce(nullptr, 0, nullptr), LLC_E_INVALID);
  EXPECT_EQ(LLC_Thread_Term(nullptr, nullptr), LLC_E_INVALID);
  EXPECT_EQ(LLC_Thread_Wait(nullptr, 0, &err), 0u);
  EXPECT_EQ(err, 0u);
  err = 5;
  EXPECT_EQ(LLC_Thread_TermForce(nullptr, 0, &err), 0u);
  EXPECT_EQ(err, 0u);
  err = 5;
  EXPECT_EQ(LLC_Thread_Term(nullptr, &err), 0u);
  EXPECT_EQ(err, 0u);
  EXPECT_EQ(LLC_Thread_Resume(nullptr), 0xFFFFFFFFu);
  LLC_Thread_SetAutoDelete(1, 2);  // does nothing
  EXPECT_EQ(job.runs.load(), 0);
}

TEST(Thread, NullFunctionFailsToStart) {
  LLC_HANDLE h = &h;
  uint32_t err = 0;
  EXPECT_EQ(LLC_Thread_Create(nullptr, nullptr, 0, 0, &h, &err), LLC_E_CREATE_OBJECT);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(err, static_cast<uint32_t>(EINVAL));
}

TEST(Thread, RunsItsFunctionAndCanBeWaitedForAndClosed) {
  Job job;
  LLC_HANDLE h = Start(&job, false);
  WaitEnd(h);
  EXPECT_EQ(job.runs.load(), 1);
  EXPECT_TRUE(job.after);
  EXPECT_EQ(LLC_Thread_Resume(h), 0u);  // a running (ended) thread has count 0
  uint32_t result = 1, err = 1;
  EXPECT_EQ(LLC_CheckEvent(h, 0, &result, &err), 0);  // a thread handle is signalled once ended
  EXPECT_EQ(result, LLC_WAIT_OBJECT_0);
  EXPECT_EQ(LLC_CloseHandle(h, &err), 0u);
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  Job job;
  LLC_HANDLE h = Start(&job, true);
  uint32_t err = 0;
  EXPECT_EQ(LLC_Thread_Wait(h, 30, &err), LLC_E_SYSTEM_CALL);  // has not ended: it cannot have run
  EXPECT_EQ(job.runs.load(), 0);
  EXPECT_EQ(LLC_Thread_Resume(h), 1u);  // previous suspend count
  WaitEnd(h);
  EXPECT_EQ(job.runs.load(), 1);
  EXPECT_EQ(LLC_Thread_Resume(h), 0u);
  CloseThread(h);
}

TEST(Thread, WaitThatTimesOutIsAFailureUnlikeCheckEvent) {
  Job job;
  job.go = MakeEvent();
  LLC_HANDLE h = Start(&job, false);
  uint32_t err = 0;
  EXPECT_EQ(LLC_Thread_Wait(h, 0, &err), LLC_E_SYSTEM_CALL);
  EXPECT_EQ(err, static_cast<uint32_t>(ETIMEDOUT));
  EXPECT_EQ(LLC_Thread_Wait(h, 20, &err), LLC_E_SYSTEM_CALL);
  uint32_t result = 0;
  EXPECT_EQ(LLC_CheckEvent(h, 0, &result, &err), 0);  // the same wait through CheckEvent is an answer
  EXPECT_EQ(result, LLC_WAIT_TIMEOUT);
  EXPECT_EQ(err, 0u);
  Set(job.go);
  WaitEnd(h);
  CloseThread(h);
  CloseEvent(job.go);
}

TEST(Thread, TermClosesTheHandleAndTheThreadRunsOn) {
  Job job;
  job.go = MakeEvent();
  job.done = MakeEvent();
  LLC_HANDLE h = Start(&job, false);
  CloseThread(h);  // while it waits for `go`
  EXPECT_FALSE(job.after);
  Set(job.go);
  uint32_t result = 1, err;
  EXPECT_EQ(LLC_CheckEvent(job.done, LLC_INFINITE, &result, &err), 0);
  EXPECT_EQ(result, LLC_WAIT_OBJECT_0);
  EXPECT_TRUE(job.after);
  // The thread's state is freed by the thread itself on its way out; the
  // sanitizer builds check that nothing leaks or races. The events are
  // closed once the thread is past its last use of the job.
  while (!job.unwound) LLC_MilliSleep(1);
  CloseEvent(job.go);
  CloseEvent(job.done);
}

TEST(Thread, SecondCloseOfARunningThreadIsRefused) {
  Job job;
  job.go = MakeEvent();
  LLC_HANDLE h = Start(&job, false);
  uint32_t err = 1;
  EXPECT_EQ(LLC_CloseHandle(h, &err), 0u);
  EXPECT_EQ(err, 0u);
  // The thread still holds its state, so the closed handle is recognised.
  EXPECT_EQ(LLC_CloseHandle(h, &err), LLC_E_SYSTEM_CALL);
  EXPECT_EQ(err, static_cast<uint32_t>(EBADF));
  EXPECT_EQ(LLC_Thread_TermForce(h, 0, &err), LLC_E_SYSTEM_CALL);
  EXPECT_EQ(LLC_Thread_Term(h, &err), 0u);  // the close's result is not looked at
  EXPECT_EQ(err, 0u);
  Set(job.go);
  while (!job.unwound) LLC_MilliSleep(1);
  CloseEvent(job.go);
}

TEST(Thread, TermAfterTheThreadEndedFreesEverything) {
  Job job;
  LLC_HANDLE h = Start(&job, false);
  WaitEnd(h);
  CloseThread(h);
}

TEST(Thread, TermForceEndsABlockedThreadAtItsWaitAndUnwindsIt) {
  Job job;
  job.go = MakeEvent();
  LLC_HANDLE h = Start(&job, false);
  while (job.runs == 0) LLC_MilliSleep(1);
  uint32_t err = 1;
  EXPECT_EQ(LLC_Thread_TermForce(h, 99, &err), 0u);
  EXPECT_EQ(err, 0u);
  WaitEnd(h);  // the handle stays open and is signalled
  EXPECT_FALSE(job.after);   // ended inside the wait
  EXPECT_TRUE(job.unwound);  // its frames were unwound
  // The event's own lock was released by the unwinding: it still works.
  Set(job.go);
  uint32_t result = 1;
  EXPECT_EQ(LLC_CheckEvent(job.go, 0, &result, &err), 0);
  EXPECT_EQ(result, LLC_WAIT_OBJECT_0);
  EXPECT_EQ(LLC_Thread_TermForce(h, 1, &err), 0u);  // an ended thread: nothing to do
  CloseThread(h);
  CloseEvent(job.go);
}

TEST(Thread, TermForceOnASuspendedThreadEndsItBeforeItRuns) {
  Job job;
  LLC_HANDLE h = Start(&job, true);
  uint32_t err = 1;
  EXPECT_EQ(LLC_Thread_TermForce(h, 3, &err), 0u);
  WaitEnd(h);
  EXPECT_EQ(job.runs.load(), 0);
  CloseThread(h);
}

TEST(Thread, Create2GivesAtLeastTheRequestedStack) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t byDefault = 0;
  pthread_attr_getstacksize(&attr, &byDefault);
  pthread_attr_destroy(&attr);
  const uint32_t big = static_cast<uint32_t>(byDefault) + (4u << 20);
  struct Case {
    uint32_t requested;
    size_t atLeast;
  } cases[] = {{0, byDefault}, {4096, byDefault}, {big, big}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    Job job;
    LLC_HANDLE h = Start(&job, false, c.requested);
    WaitEnd(h);
    EXPECT_GE(job.stackBytes.load(), c.atLeast);
    CloseThread(h);
  }
}

}  // namespace
