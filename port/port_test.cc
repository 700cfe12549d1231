// The platform layer's contract, written against port/port.h alone and run
// on both backends: the POSIX one in the Linux builds (native, sanitizers,
// i386, aarch64 and s390x under qemu) and the Windows one under Wine. Where
// the two give different error numbers for the same outcome, the numbers
// come from port/port_test_backend.h; cases that only one system can show
// (links, FIFOs, modes, signals, structured exceptions) are in posix/ and
// win32/.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "port/port.h"
#include "port/port_test_backend.h"
#include "tests/support/temp_dir.h"

namespace llc::port {
namespace {

using testing::kBackendErrors;

TEST(PortIds, AreTheSystemsIdsAndNeverZero) {
  const uint32_t main = CurrentThreadId();
  EXPECT_NE(main, 0u);
  EXPECT_EQ(main, testing::SystemThreadId());
  EXPECT_EQ(CurrentThreadId(), main) << "stable within a thread";
  uint32_t other = 0, otherSystem = 0;
  std::thread([&] {
    other = CurrentThreadId();
    otherSystem = testing::SystemThreadId();
  }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, main);
  EXPECT_EQ(other, otherSystem);
  EXPECT_NE(CurrentProcessId(), 0u);
  EXPECT_EQ(CurrentProcessId(), testing::SystemProcessId());
}

TEST(PortTls, SlotIsPerThread) {
  TlsSlot slot{};
  ASSERT_EQ(TlsAlloc(&slot), 0);
  int a = 1, b = 2;
  EXPECT_EQ(TlsSet(slot, &a), 0);
  std::thread([&] {
    EXPECT_EQ(TlsGet(slot), nullptr);
    EXPECT_EQ(TlsSet(slot, &b), 0);
    EXPECT_EQ(TlsGet(slot), &b);
  }).join();
  EXPECT_EQ(TlsGet(slot), &a);
  TlsFree(slot);
}

// A slot allocated again (its index reused) starts empty in a thread that
// set the earlier one, and two live slots keep apart.
TEST(PortTls, SlotAllocatedAgainStartsEmpty) {
  TlsSlot first{}, second{};
  ASSERT_EQ(TlsAlloc(&first), 0);
  int a = 1, b = 2;
  ASSERT_EQ(TlsSet(first, &a), 0);
  TlsFree(first);
  ASSERT_EQ(TlsAlloc(&first), 0);
  EXPECT_EQ(TlsGet(first), nullptr);
  ASSERT_EQ(TlsAlloc(&second), 0);
  EXPECT_EQ(TlsGet(second), nullptr);
  ASSERT_EQ(TlsSet(first, &a), 0);
  ASSERT_EQ(TlsSet(second, &b), 0);
  EXPECT_EQ(TlsGet(first), &a);
  EXPECT_EQ(TlsGet(second), &b);
  TlsFree(second);
  TlsFree(first);
}

TEST(PortEnv, ReadsTheEnvironment) {
  ASSERT_EQ(setenv("LLC_PORT_TEST_VARIABLE", "value", 1), 0);
  const char* value = GetEnv("LLC_PORT_TEST_VARIABLE");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "value");
  unsetenv("LLC_PORT_TEST_VARIABLE");
  EXPECT_EQ(GetEnv("LLC_SURELY_NOT_SET_ANYWHERE"), nullptr);
#if defined(_WIN32)
  EXPECT_EQ(kPathSeparator, '\\');
#else
  EXPECT_EQ(kPathSeparator, '/');
#endif
}

TEST(PortMemory, PagesAreZeroedAlignedAndReleased) {
  const std::size_t page = PageSize();
  EXPECT_GE(page, 4096u);
  EXPECT_EQ(PagesAlloc(0), nullptr);
  for (std::size_t bytes : {std::size_t{1}, 3 * page + 1, std::size_t{100000}}) {
    SCOPED_TRACE(bytes);
    auto* p = static_cast<unsigned char*>(PagesAlloc(bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
    for (std::size_t i = 0; i < bytes; i += 511) EXPECT_EQ(p[i], 0);
    EXPECT_EQ(p[bytes - 1], 0);
    std::memset(p, 1, bytes);
    PagesFree(p, bytes);
  }
  PagesFree(nullptr, 10);
}

TEST(PortMemory, UsableSizeCoversTheRequestAndWipeClears) {
  void* p = std::malloc(13);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0xA5, 13);
  EXPECT_GE(UsableSize(p), 13u);
  Wipe(p, 13);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(static_cast<unsigned char*>(p)[i], 0) << i;
  std::free(p);
  EXPECT_EQ(UsableSize(nullptr), 0u);
}

// ---- Fault guard ------------------------------------------------------------

void* const kUnmapped = reinterpret_cast<void*>(16);  // below the lowest address any system maps

int ReturnArg(void* arg) { return *static_cast<int*>(arg); }
int ReadAddress(void* address) { return *static_cast<volatile int*>(address); }
int Nested(void* address) {
  int inner = 0;
  return static_cast<int>(RunGuarded(ReadAddress, address, &inner));
}
#if defined(__i386__) || defined(__x86_64__)
// The division is the processor's, so that no compiler (or UBSan) sees one by zero.
int DivideByZero(void*) {
  uint32_t low = 100, high = 0, divisor = 0;
  __asm__ __volatile__("divl %2" : "+a"(low), "+d"(high) : "r"(divisor));
  return static_cast<int>(low);
}
int IllegalInstruction(void*) {
  __asm__ __volatile__("ud2");
  return 0;
}
#elif defined(__aarch64__)
int IllegalInstruction(void*) {
  __asm__ __volatile__(".inst 0x00000000");  // permanently undefined
  return 0;
}
#endif

TEST(PortFaultGuard, PassesTheResultWhenNothingHappens) {
  int value = 42, result = 0;
  EXPECT_EQ(RunGuarded(ReturnArg, &value, &result), 0u);
  EXPECT_EQ(result, 42);
}

// Each processor fault gives its code and leaves the result alone. Integer
// division by zero traps on x86 only (ARM gives 0).
TEST(PortFaultGuard, TurnsProcessorFaultsIntoCodes) {
  const struct {
    const char* what;
    int (*fn)(void*);
    void* arg;
    uint32_t code;
  } cases[] = {
      {"invalid access", ReadAddress, kUnmapped, kFaultAccess},
#if defined(__i386__) || defined(__x86_64__)
      {"division by zero", DivideByZero, nullptr, kFaultArithmetic},
#endif
#if defined(__i386__) || defined(__x86_64__) || defined(__aarch64__)
      {"illegal instruction", IllegalInstruction, nullptr, kFaultIllegal},
#endif
  };
  for (const auto& c : cases) {
    int result = -1;
    EXPECT_EQ(RunGuarded(c.fn, c.arg, &result), c.code) << c.what;
    EXPECT_EQ(result, -1) << c.what << ": an abandoned call leaves the result alone";
  }
  // Still usable after faults, also nested: the inner guard catches its own
  // fault and the outer one goes on.
  int result = -1;
  EXPECT_EQ(RunGuarded(Nested, kUnmapped, &result), 0u);
  EXPECT_EQ(static_cast<uint32_t>(result), kFaultAccess);
}

TEST(PortFaultGuard, WorksOnOtherThreadsAtOnce) {
  std::atomic<int> caught{0};
  std::thread threads[4];
  for (auto& t : threads) {
    t = std::thread([&] {
      for (int i = 0; i < 50; ++i) {
        int r = 0;
        if (RunGuarded(ReadAddress, kUnmapped, &r) == kFaultAccess) ++caught;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(caught.load(), 200);
}

// ---- Clocks ---------------------------------------------------------------

TEST(PortClock, CountersAndSleep) {
  EXPECT_GT(PerfFrequency(), 0u);
  EXPECT_EQ(PerfFrequency(), PerfFrequency());
  const uint64_t c0 = PerfCounter();
  const uint32_t t0 = TickMilliseconds();
  SleepMilliseconds(30);
  EXPECT_GE(TickMilliseconds() - t0, 25u);
  EXPECT_GT(PerfCounter(), c0);
  const WallTime w = WallClock();
  EXPECT_LT(w.milliseconds, 1000);
  EXPECT_GT(w.seconds, 1600000000u);
  EXPECT_TRUE(w.nanoseconds < 1000000u || w.nanoseconds == WallTime::kUnknownNanoseconds);
}

// ---- Threads and events -----------------------------------------------------

uint32_t LLC_PORT_THREADCALL SetFlag(void* arg) {
  static_cast<std::atomic<int>*>(arg)->store(1);
  return 7;
}

struct Blocked {
  Event* started;
  Event* never;
};

uint32_t LLC_PORT_THREADCALL WaitForever(void* arg) {
  auto* b = static_cast<Blocked*>(arg);
  EventSet(b->started);
  WaitEvent(b->never, kInfinite, nullptr);
  return 0;
}

TEST(PortThread, SuspendedThreadRunsAfterResume) {
  std::atomic<int> flag{0};
  int err = -1;
  Thread* t = ThreadCreate(&SetFlag, &flag, 0, true, &err);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(WaitThread(t, 20, &err), kWaitTimeout);
  EXPECT_EQ(err, kBackendErrors.waitTimedOut);
  EXPECT_EQ(flag.load(), 0);
  EXPECT_EQ(ThreadResume(t), 1u);  // the previous suspend count
  EXPECT_EQ(WaitThread(t, kInfinite, &err), kWaitSignalled);
  EXPECT_EQ(flag.load(), 1);
  uint32_t code = 0;
  if (testing::ThreadExitCode(t, &code)) {
    EXPECT_EQ(code, 7u);
  }
  EXPECT_EQ(ThreadResume(t), 0u);
  EXPECT_EQ(HandleClose(t), 0);
}

// A forced end reaches a thread blocked in a wait (on POSIX a cancellation
// point); its handle stays valid for the wait that sees the end.
TEST(PortThread, TerminateEndsAThreadAndKeepsTheHandle) {
  int err = -1;
  Event* never = EventCreate(true, false, nullptr, &err);
  Event* started = EventCreate(true, false, nullptr, &err);
  ASSERT_NE(never, nullptr);
  ASSERT_NE(started, nullptr);
  Blocked blocked{started, never};
  Thread* t = ThreadCreate(&WaitForever, &blocked, 65536, false, &err);
  ASSERT_NE(t, nullptr);
  // Ended only once it waits: a thread that is still starting may hold the
  // loader's or the runtime's locks, which a forced end would never give back.
  EXPECT_EQ(WaitEvent(started, kInfinite, &err), kWaitSignalled);
  EXPECT_EQ(ThreadTerminate(t, 99), 0);
  EXPECT_EQ(WaitThread(t, kInfinite, &err), kWaitSignalled);
  uint32_t code = 0;
  if (testing::ThreadExitCode(t, &code)) {
    EXPECT_EQ(code, 99u);
  }
  EXPECT_EQ(HandleClose(t), 0);
  EXPECT_EQ(HandleClose(started), 0);
  EXPECT_EQ(HandleClose(never), 0);
}

TEST(PortEvent, ManualAutoAndNamed) {
  int err = -1;
  Event* manual = EventCreate(true, true, nullptr, &err);
  ASSERT_NE(manual, nullptr);
  EXPECT_EQ(WaitEvent(manual, 0, &err), kWaitSignalled);
  EXPECT_EQ(WaitEvent(manual, 0, &err), kWaitSignalled) << "manual reset stays set";
  EXPECT_EQ(EventReset(manual), 0);
  EXPECT_EQ(WaitEvent(manual, 0, &err), kWaitTimeout);
  EXPECT_EQ(err, kBackendErrors.waitTimedOut);

  Event* autoReset = EventCreate(false, false, nullptr, &err);
  ASSERT_NE(autoReset, nullptr);
  EXPECT_EQ(EventSet(autoReset), 0);
  EXPECT_EQ(WaitEvent(autoReset, 0, &err), kWaitSignalled);
  EXPECT_EQ(WaitEvent(autoReset, 0, &err), kWaitTimeout) << "auto reset clears";

  const std::string name = "llc_port_event_" + std::to_string(CurrentProcessId());
  Event* a = EventCreate(true, false, name.c_str(), &err);
  Event* b = EventCreate(true, false, name.c_str(), &err);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(err, 0) << "an existing name is no failure";
  EXPECT_EQ(EventSet(a), 0);
  EXPECT_EQ(WaitEvent(b, 0, &err), kWaitSignalled) << "one event under one name";
  for (Event* e : {manual, autoReset, a, b}) EXPECT_EQ(HandleClose(e), 0);
}

// ---- Files ------------------------------------------------------------------

TEST(PortFile, PositionedIoLengthRenameAndDelete) {
  llc::testing::ScopedTempDir dir("llc_port");
  const std::string path = dir.File("io");
  int err = -1;
  FileHandle f = FileOpen(path.c_str(), &err);
  ASSERT_NE(f, kInvalidFile);
  EXPECT_EQ(err, 0);
  std::size_t done = 0;
  EXPECT_EQ(FileWrite(f, "abcdef", 6, 10, &done), 0);
  EXPECT_EQ(done, 6u);
  uint64_t size = 0;
  EXPECT_EQ(FileSize(f, &size), 0);
  EXPECT_EQ(size, 16u);
  char buf[8] = {};
  EXPECT_EQ(FileRead(f, buf, 8, 12, &done), 0);
  EXPECT_EQ(done, 4u);  // short at the end of the file
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(FileRead(f, buf, 8, 100, &done), 0);
  EXPECT_EQ(done, 0u) << "past the end";
  EXPECT_EQ(FileSetLength(f, 0), 0);
  EXPECT_EQ(FileSize(f, &size), 0);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(FileClose(f), 0);
  EXPECT_TRUE(FileExists(path.c_str()));
  EXPECT_TRUE(FileIsRegular(path.c_str()));

  FileHandle r = FileOpenRead(path.c_str(), &err);
  ASSERT_NE(r, kInvalidFile);
  EXPECT_NE(FileWrite(r, "x", 1, 0, &done), 0) << "opened for reading only";
  FileClose(r);

  const std::string copy = path + ".copy", moved = path + ".moved";
  FileClose(FileOpen(moved.c_str(), &err));
  EXPECT_EQ(FileRename(path.c_str(), copy.c_str()), 0);
  EXPECT_EQ(FileRename(copy.c_str(), moved.c_str()), 0) << "rename replaces";
  EXPECT_FALSE(FileExists(path.c_str()));
  EXPECT_FALSE(FileExists(copy.c_str()));
  EXPECT_TRUE(FileExists(moved.c_str()));
  EXPECT_EQ(FileDelete(moved.c_str()), 0);
  EXPECT_EQ(FileDelete(path.c_str()), kBackendErrors.noSuchFile);
  EXPECT_EQ(FileOpenRead(path.c_str(), &err), kInvalidFile);
  EXPECT_EQ(err, kBackendErrors.noSuchFile);
  EXPECT_EQ(FileOpen(dir.File("missing/x").c_str(), &err), kInvalidFile);
  EXPECT_EQ(err, kBackendErrors.noSuchDirectory);
}

TEST(PortFile, ExclusiveCreateAndSync) {
  llc::testing::ScopedTempDir dir("llc_port");
  const std::string path = dir.File("exclusive");
  int err = -1;
  FileHandle f = FileCreateExclusive(path.c_str(), 0600, &err);
  ASSERT_NE(f, kInvalidFile);
  EXPECT_EQ(err, 0);
  std::size_t done = 0;
  EXPECT_EQ(FileWrite(f, "abc", 3, 0, &done), 0);
  EXPECT_EQ(FileSync(f), 0);
  EXPECT_EQ(FileCreateExclusive(path.c_str(), 0600, &err), kInvalidFile) << "the name is taken";
  EXPECT_EQ(err, kFileExists);
  FileClose(f);
  FileHandle r = FileOpenRead(path.c_str(), &err);
  ASSERT_NE(r, kInvalidFile);
  char buf[4] = {};
  EXPECT_EQ(FileRead(r, buf, sizeof buf, 0, &done), 0);
  EXPECT_EQ(std::string(buf, done), "abc");
  FileClose(r);
}

// A directory is no file: every open refuses it, and it is not regular.
TEST(PortFile, OpensRefuseADirectory) {
  llc::testing::ScopedTempDir dir("llc_port");
  int err = 0;
  EXPECT_EQ(FileOpen(dir.c_str(), &err), kInvalidFile);
  EXPECT_NE(err, 0);
  EXPECT_EQ(FileOpenRead(dir.c_str(), &err), kInvalidFile);
  EXPECT_NE(err, 0);
  EXPECT_EQ(FileCreateExclusive(dir.c_str(), 0600, &err), kInvalidFile);
  EXPECT_NE(err, 0);
  EXPECT_TRUE(FileExists(dir.c_str()));
  EXPECT_FALSE(FileIsRegular(dir.c_str()));
  EXPECT_FALSE(FileIsRegular(dir.File("missing").c_str()));
}

// A new file made for a key passes the key-file check on both systems (POSIX
// also asks its mode and owner: posix/port_test.cc). The directory sync takes
// the directory of a path, or the current one.
TEST(PortFile, NewPrivateFilePassesTheKeyCheckAndDirectoriesSync) {
  llc::testing::ScopedTempDir dir("llc_port");
  int err = 0;
  FileHandle f = FileCreateExclusive(dir.File("key").c_str(), 0600, &err);
  ASSERT_NE(f, kInvalidFile);
  EXPECT_EQ(FileCheckPrivate(f), 0);
  EXPECT_LE(FilePermissions(f), 0666u);
  FileClose(f);
  EXPECT_EQ(DirectorySyncFor(dir.File("any").c_str()), 0);
  EXPECT_EQ(DirectorySyncFor("bare-name"), 0);
  EXPECT_EQ(DirectorySyncFor(dir.File("missing/any").c_str()), kBackendErrors.syncMissingDirectory);
}

TEST(PortFile, ByteLockExcludesAnotherHandleOfThisProcess) {
  llc::testing::ScopedTempDir dir("llc_port");
  const std::string path = dir.File("lock");
  FileHandle a = FileOpen(path.c_str(), nullptr);
  FileHandle b = FileOpen(path.c_str(), nullptr);
  ASSERT_NE(a, kInvalidFile);
  ASSERT_NE(b, kInvalidFile);
  ASSERT_EQ(FileLockRange(a, kLockByteOffset, 1), 0);
  std::atomic<bool> got{false};
  std::thread t([&] {
    EXPECT_EQ(FileLockRange(b, kLockByteOffset, 1), 0);
    got = true;
    FileUnlockRange(b, kLockByteOffset, 1);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(got.load());
  // The data stays readable and writable through yet another handle (not b:
  // on Windows calls on one synchronous handle wait for each other).
  FileHandle c = FileOpen(path.c_str(), nullptr);
  std::size_t done = 0;
  EXPECT_EQ(FileWrite(c, "data", 4, 0, &done), 0);
  EXPECT_EQ(done, 4u);
  FileClose(c);
  EXPECT_EQ(FileUnlockRange(a, kLockByteOffset, 1), 0);
  t.join();
  EXPECT_TRUE(got.load());
  uint64_t size = 0;
  FileSize(a, &size);
  EXPECT_EQ(size, 4u) << "locking does not extend the file";
  EXPECT_EQ(FileUnlockRange(a, kLockByteOffset, 1) != 0, kBackendErrors.unlockNotLockedFails) << "not locked any more";
  FileClose(a);
  FileClose(b);
}

}  // namespace

namespace testing {

int TakeAndDropByteLock(const char* path) {
  FileHandle f = FileOpen(path, nullptr);
  if (f == kInvalidFile) return 2;
  int rc = FileLockRange(f, kLockByteOffset, 1);
  if (rc == 0) rc = FileUnlockRange(f, kLockByteOffset, 1);
  FileClose(f);
  return rc == 0 ? 0 : 3;
}

}  // namespace testing

namespace {

TEST(PortFile, ByteLockExcludesAnotherProcess) {
  llc::testing::ScopedTempDir dir("llc_port");
  const std::string path = dir.File("xlock");
  FileHandle a = FileOpen(path.c_str(), nullptr);
  ASSERT_NE(a, kInvalidFile);
  ASSERT_EQ(FileLockRange(a, kLockByteOffset, 1), 0);
  const intptr_t child = testing::StartLockTaker(path);
  ASSERT_NE(child, 0);
  int code = -1;
  EXPECT_FALSE(testing::ChildEnded(child, 300, &code)) << "the child waits for the lock";
  EXPECT_EQ(FileUnlockRange(a, kLockByteOffset, 1), 0);
  EXPECT_TRUE(testing::ChildEnded(child, 60000, &code));
  EXPECT_EQ(code, 0);
  FileClose(a);
}

}  // namespace
}  // namespace llc::port
