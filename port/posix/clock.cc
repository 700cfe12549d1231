// Wall clock, local calendar, monotonic ticks, the high-resolution counter
// and sleeping.
//
// time_t is 64 bits wide here on every target, 32-bit ones included: a time
// value's unsigned 32-bit seconds run to 2106, and a signed 32-bit time_t
// ends in January 2038 (the build sets _TIME_BITS=64 with the 64-bit file
// offsets for every file; 64-bit targets have a 64-bit time_t anyway).
#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define LLC_PORT_HAVE_TSC 1
#endif

#include "port/port.h"

namespace llc::port {

static_assert(sizeof(time_t) == 8, "time values past 2038 need a 64-bit time_t");

WallTime WallClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint32_t ns = static_cast<uint32_t>(ts.tv_nsec);
  return WallTime{static_cast<uint32_t>(ts.tv_sec), static_cast<uint16_t>(ns / 1000000u), ns % 1000000u};
}

bool ToLocalCalendar(int64_t seconds, LocalCalendar* out) {
  time_t t = static_cast<time_t>(seconds);
  if (static_cast<int64_t>(t) != seconds) return false;  // does not fit this time_t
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

namespace {

// Out of line: the counter read of the time-stamp counter stays a leaf.
[[gnu::noinline]] uint64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// The counter is the processor's time-stamp counter where it runs at one
// rate whatever the power state (an invariant TSC) and the kernel keeps its
// own time with it (so it trusts the processors' counters to agree);
// CLOCK_MONOTONIC in nanoseconds elsewhere. A read of the TSC costs a few
// nanoseconds against some tens for clock_gettime under a hypervisor.
//
// Other processors take CLOCK_MONOTONIC. On 64-bit ARM the kernel's vDSO
// reads the generic timer's virtual count (CNTVCT_EL0) for it, with the
// work-arounds for the timer errata of some cores that a direct read would
// lack, and gives nanoseconds where the raw count often ticks at only 19.2
// to 54 MHz (CNTFRQ_EL0).
#if LLC_PORT_HAVE_TSC
enum CounterSource : uint32_t { kUnchosen = 0, kMonotonic = 1, kTsc = 2 };
constinit std::atomic<uint32_t> g_source{kUnchosen};
constinit std::atomic<uint64_t> g_tscFrequency{0};

uint64_t ReadTsc() { return __builtin_ia32_rdtsc(); }

bool KernelKeepsTimeWithTsc() {
  // Unreadable (no sysfs in a container, say): the processor's word stands.
  const int fd = open("/sys/devices/system/clocksource/clocksource0/current_clocksource", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char name[16] = {};
  const ssize_t got = read(fd, name, sizeof name - 1);
  close(fd);
  if (got <= 0) return true;
  return std::strncmp(name, "tsc\n", 4) == 0 || std::strcmp(name, "tsc") == 0;
}

bool HaveInvariantTsc() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(0x80000000u, &a, &b, &c, &d) == 0 || a < 0x80000007u) return false;
  if (__get_cpuid(0x80000007u, &a, &b, &c, &d) == 0) return false;
  return (d & (1u << 8)) != 0 && KernelKeepsTimeWithTsc();
}

// Out of line, so that a counter read after the choice is a leaf without
// the choice's stack frame.
[[gnu::noinline]] uint32_t ChooseSource() {
  const uint32_t s = HaveInvariantTsc() ? kTsc : kMonotonic;
  g_source.store(s, std::memory_order_relaxed);  // every thread comes to the same answer
  return s;
}

uint32_t Source() {
  const uint32_t s = g_source.load(std::memory_order_relaxed);
  return s != kUnchosen ? s : ChooseSource();
}

// One reading of CLOCK_MONOTONIC with the TSC read just before and just
// after it; the narrowest of a few tries, so that a preemption between the
// reads does not count.
struct Pair {
  uint64_t ns;
  uint64_t tsc;    // midway between the two reads
  uint64_t width;  // TSC ticks between them
};

Pair ReadPair() {
  Pair best{0, 0, ~uint64_t{0}};
  for (int i = 0; i < 8; ++i) {
    const uint64_t before = ReadTsc();
    const uint64_t ns = MonotonicNanoseconds();
    const uint64_t after = ReadTsc();
    if (after - before < best.width) best = Pair{ns, before + (after - before) / 2, after - before};
  }
  return best;
}

// Ticks per second, measured over about 10 ms of CLOCK_MONOTONIC; each end
// is known to some tens of nanoseconds, so the rate to a few parts per
// million.
uint64_t CalibrateTsc() {
  const Pair start = ReadPair();
  SleepMilliseconds(10);
  const Pair end = ReadPair();
  const uint64_t ns = end.ns - start.ns;
  const uint64_t ticks = end.tsc - start.tsc;
  if (ns == 0 || ticks == 0) return 0;
  // In floating point: ticks x 10^9 would overflow 64 bits.
  return static_cast<uint64_t>(static_cast<double>(ticks) * 1e9 / static_cast<double>(ns) + 0.5);
}
#endif

}  // namespace

uint64_t PerfCounter() {
#if LLC_PORT_HAVE_TSC
  if (Source() == kTsc) return ReadTsc();
#endif
  return MonotonicNanoseconds();
}

uint64_t PerfFrequency() {
#if LLC_PORT_HAVE_TSC
  if (Source() == kTsc) {
    uint64_t f = g_tscFrequency.load(std::memory_order_acquire);
    if (f != 0) return f;
    f = CalibrateTsc();
    if (f == 0) f = 1;  // never 0: callers divide by it
    // The first calibration to finish is the one every caller sees.
    uint64_t expected = 0;
    if (!g_tscFrequency.compare_exchange_strong(expected, f, std::memory_order_acq_rel)) f = expected;
    return f;
  }
#endif
  return 1000000000u;
}

void SleepMilliseconds(uint32_t ms) {
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

}  // namespace llc::port
