// The Windows backend's own cases, run under Windows (or Wine): what only
// Windows can show (its environment, VirtualFree by clients, raised
// exceptions, faults inside system calls, closed handles, the precise
// clock). The shared contract is port/port_test.cc.
#include <gtest/gtest.h>
#include <windows.h>


#include "port/port.h"

namespace {

namespace port = llc::port;

TEST(PortEnv, WindirIsSet) {
  const char* windir = port::GetEnv("windir");
  ASSERT_NE(windir, nullptr);
  EXPECT_NE(windir[0], '\0');
}

// A block may also go back the way clients release the JPEG bitmap.
TEST(PortMemory, ClientsMayReleasePagesThemselves) {
  void* q = port::PagesAlloc(4096);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(VirtualFree(q, 0, MEM_RELEASE));
}

int Raise(void*) {
  RaiseException(0xE0001234u, 0, 0, nullptr);
  return 0;
}
TEST(PortFaultGuard, RaisedExceptionGivesItsCode) {
  int result = -1;
  EXPECT_EQ(port::RunGuarded(&Raise, nullptr, &result), 0xE0001234u);
  EXPECT_EQ(result, -1);
}

TEST(PortMutex, FaultInsideTheSystemCallIsItsCode) {
  void* bad = reinterpret_cast<void*>(16);
  EXPECT_EQ(static_cast<uint32_t>(port::MutexLock(bad)), port::kFaultAccess);
  EXPECT_EQ(static_cast<uint32_t>(port::MutexInit(bad)), port::kFaultAccess);
}

// A port handle is the system's HANDLE: a second close is refused by the
// system (on POSIX it is a freed pointer; the handle table of base/ keeps
// both from reaching the port twice).
TEST(PortHandle, ClosingAClosedHandleFails) {
  int err = -1;
  port::Event* e = port::EventCreate(true, false, nullptr, &err);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(port::HandleClose(e), 0);
  EXPECT_NE(port::HandleClose(e), 0) << "a closed handle";
}

// Where the system has the precise clock, the wall clock is that clock, to
// the 100 ns (compared with the call itself before and after) and tells
// the nanoseconds into the millisecond; elsewhere they are unknown.
TEST(PortClock, WallClockIsThePreciseSystemTimeWhereThereIsOne) {
  using PreciseFn = void(WINAPI*)(LPFILETIME);
  FARPROC found = GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimePreciseAsFileTime");
  if (found == nullptr) {
    EXPECT_EQ(port::WallClock().nanoseconds, port::WallTime::kUnknownNanoseconds);
    GTEST_SKIP() << "no precise system time on this system";
  }
  auto precise = reinterpret_cast<PreciseFn>(reinterpret_cast<void (*)()>(found));
  auto ticks = [&] {  // 100 ns units since 1970
    FILETIME ft;
    precise(&ft);
    return ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) - 116444736000000000ull;
  };
  bool sawNonZero = false;
  for (int i = 0; i < 10000; ++i) {
    const uint64_t before = ticks();
    const port::WallTime w = port::WallClock();
    const uint64_t after = ticks();
    ASSERT_LT(w.milliseconds, 1000u);
    ASSERT_LT(w.nanoseconds, 1000000u);
    ASSERT_EQ(w.nanoseconds % 100u, 0u);
    const uint64_t t = uint64_t{w.seconds} * 10000000u + w.milliseconds * 10000u + w.nanoseconds / 100u;
    ASSERT_LE(before, t) << i;
    ASSERT_LE(t, after) << i;
    sawNonZero = sawNonZero || w.nanoseconds != 0;
  }
  EXPECT_TRUE(sawNonZero);
}

}  // namespace
