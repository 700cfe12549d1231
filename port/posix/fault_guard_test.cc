// The POSIX fault guard and page memory: the signals, the host's handlers
// around a guard, and the large-block mappings. What both backends promise
// (results, faults as codes, nesting, threads, zeroed pages) is in
// port/port_test.cc.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "port/port.h"

namespace llc::port {
namespace {

int ReturnArg(void* arg) { return *static_cast<int*>(arg); }
int ReadPage(void* arg) { return *static_cast<volatile uint8_t*>(arg); }
int RaiseSignal(void* arg) {
  raise(*static_cast<int*>(arg));
  return 0;
}
int Nested(void* arg) {
  int inner = 0;
  uint32_t code = RunGuarded(ReadPage, arg, &inner);
  return static_cast<int>(code == kFaultAccess);
}

TEST(FaultGuard, TurnsFaultsIntoCodes) {
  size_t page = PageSize();
  void* p = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  int result = 7;
  EXPECT_EQ(RunGuarded(ReadPage, p, &result), kFaultAccess);
  EXPECT_EQ(result, 7);
  const std::pair<int, uint32_t> signals[] = {
      {SIGBUS, kFaultBus}, {SIGFPE, kFaultArithmetic}, {SIGILL, kFaultIllegal}, {SIGSEGV, kFaultAccess}};
  for (auto& s : signals) {
    int sig = s.first;
    EXPECT_EQ(RunGuarded(RaiseSignal, &sig, &result), s.second) << sig;
  }
  // A guard inside a guard catches its own fault; the outer one goes on.
  EXPECT_EQ(RunGuarded(Nested, p, &result), 0u);
  EXPECT_EQ(result, 1);
  munmap(p, page);
}

TEST(FaultGuard, FaultOutsideAGuardStillEndsTheProcess) {
  int value = 1, result = 0;
  RunGuarded(ReturnArg, &value, &result);
  EXPECT_DEATH(raise(SIGSEGV), "");
}

// A guard that stays open on its own thread until released.
std::atomic<int> gHold{0};
int HoldOpen(void*) {
  gHold.store(1);
  while (gHold.load() == 1) std::this_thread::yield();
  return 0;
}
struct OpenGuard {
  std::thread thread{[] {
    int result = 0;
    RunGuarded(HoldOpen, nullptr, &result);
  }};
  OpenGuard() {
    while (gHold.load() != 1) std::this_thread::yield();
  }
  ~OpenGuard() {
    gHold.store(2);
    thread.join();
  }
};

void HostAction(int, siginfo_t*, void*) {}

TEST(FaultGuard, HandlerSetByTheHostDuringAGuardIsKept) {
  struct sigaction before = {}, host = {}, after = {};
  ASSERT_EQ(sigaction(SIGSEGV, nullptr, &before), 0);
  {
    OpenGuard guard;
    host.sa_sigaction = HostAction;
    host.sa_flags = SA_SIGINFO;
    sigemptyset(&host.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &host, nullptr), 0);
  }
  ASSERT_EQ(sigaction(SIGSEGV, &before, &after), 0);
  EXPECT_EQ(after.sa_sigaction, &HostAction);
}

// A one-shot host handler that returns: the retried access must meet the
// default action, as it would with no guard anywhere, not the handler again.
std::atomic<int> gOneShotCalls{0};
void OneShot(int) {
  if (gOneShotCalls.fetch_add(1) > 0) _exit(3);
}

TEST(FaultGuard, OneShotHostHandlerRunsOnceWhileAnotherThreadGuards) {
  EXPECT_EXIT(
      {
        struct sigaction host = {};
        host.sa_handler = OneShot;
        host.sa_flags = SA_RESETHAND;
        sigemptyset(&host.sa_mask);
        sigaction(SIGSEGV, &host, nullptr);
        void* p = mmap(nullptr, PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        OpenGuard guard;
        ReadPage(p);
        _exit(4);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(FaultGuard, SentSignalThatTheHostIgnoresStaysIgnoredWhileAnotherThreadGuards) {
  EXPECT_EXIT(
      {
        signal(SIGBUS, SIG_IGN);
        OpenGuard guard;
        raise(SIGBUS);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// The host's handler for a stack overflow runs on its alternate stack; a
// guard open elsewhere must not take that away.
void OnOverflow(int, siginfo_t*, void*) { _exit(42); }
volatile int gDepthLimit = 1 << 30;
int Recurse(volatile char* previous, int depth) {
  volatile char frame[512];
  frame[0] = previous != nullptr ? previous[0] : 1;
  if (depth >= gDepthLimit) return frame[0];
  return Recurse(frame, depth + 1) + frame[1];
}

TEST(FaultGuard, StackOverflowOutsideAGuardReachesTheHostOnItsAltStack) {
  EXPECT_EXIT(
      {
        static char altStack[64 * 1024];
        stack_t ss = {};
        ss.ss_sp = altStack;
        ss.ss_size = sizeof altStack;
        sigaltstack(&ss, nullptr);
        struct sigaction host = {};
        host.sa_sigaction = OnOverflow;
        host.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&host.sa_mask);
        sigaction(SIGSEGV, &host, nullptr);
        OpenGuard guard;
        Recurse(nullptr, 0);
      },
      ::testing::ExitedWithCode(42), "");
}

// Large blocks are aligned to 2 MiB and hold exactly their own pages: the
// pages around them are not mapped, before or after the release.
TEST(Pages, LargeBlocksAlignedWithoutSpareMappings) {
  const size_t page = PageSize();
  auto mapped = [page](const uint8_t* at) {
    return msync(const_cast<uint8_t*>(at), page, MS_ASYNC) == 0;  // ENOMEM where nothing is mapped
  };
  for (size_t bytes : {size_t{4} << 20, (size_t{5} << 20) + 3 * page + 7}) {
    SCOPED_TRACE(bytes);
    uint8_t* p = static_cast<uint8_t*>(PagesAlloc(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (size_t{2} << 20), 0u);
    const size_t length = (bytes + page - 1) / page * page;
    for (size_t i = 0; i < bytes; i += 4093) EXPECT_EQ(p[i], 0);
    std::memset(p, 1, bytes);
    EXPECT_TRUE(mapped(p + length - page));
    EXPECT_FALSE(mapped(p - page));
    EXPECT_FALSE(mapped(p + length));
    PagesFree(p, bytes);
    EXPECT_FALSE(mapped(p));
    EXPECT_FALSE(mapped(p + length - page));
  }
}

}  // namespace
}  // namespace llc::port
