// Wall clock, local calendar, the millisecond counter, the performance
// counter and sleeping, over the Windows calls the original used.
#include <windows.h>
#include <mmsystem.h>
#include <time.h>

#include "port/port.h"

namespace llc::port {

namespace {
// FILETIME counts 100 ns intervals since 1601-01-01; this many lie before 1970.
constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ull;
}  // namespace

WallTime WallClock() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  uint64_t ms = (t - kUnixEpochIn100ns) / 10000u;
  return WallTime{static_cast<uint32_t>(ms / 1000u), static_cast<uint16_t>(ms % 1000u)};
}

// The runtime's localtime (its TZ variable applies, else the system's zone).
bool ToLocalCalendar(int64_t seconds, LocalCalendar* out) {
  __time64_t t = static_cast<__time64_t>(seconds);
  tm parts{};
  if (_localtime64_s(&parts, &t) != 0) return false;
  *out = LocalCalendar{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                       parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  return true;
}

uint32_t TickMilliseconds() { return timeGetTime(); }

uint64_t PerfCounter() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return static_cast<uint64_t>(v.QuadPart);
}

uint64_t PerfFrequency() {
  LARGE_INTEGER v;
  QueryPerformanceFrequency(&v);
  return static_cast<uint64_t>(v.QuadPart);
}

void SleepMilliseconds(uint32_t ms) { Sleep(ms); }

}  // namespace llc::port
