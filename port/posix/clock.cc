// Wall clock, local calendar, monotonic ticks and sleeping.
#include <errno.h>
#include <time.h>

#include "port/port.h"

namespace llc::port {

WallTime WallClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return WallTime{static_cast<uint32_t>(ts.tv_sec), static_cast<uint16_t>(ts.tv_nsec / 1000000)};
}

bool ToLocalCalendar(int64_t seconds, LocalCalendar* out) {
  time_t t = static_cast<time_t>(seconds);
  if (static_cast<int64_t>(t) != seconds) return false;  // does not fit a 32-bit time_t
  tm parts{};
  if (localtime_r(&t, &parts) == nullptr) return false;
  *out = LocalCalendar{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                       parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  return true;
}

uint32_t TickMilliseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

uint64_t PerfCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t PerfFrequency() { return 1000000000u; }

void SleepMilliseconds(uint32_t ms) {
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

}  // namespace llc::port
