// Record time with one counter read per record.
//
// Every record carries the system clock's seconds and milliseconds, read
// when the record is made, and the high-resolution counter's microseconds.
// Reading both clocks costs two clock reads per record; the system clock is
// the dear one (clock_gettime, some tens of nanoseconds under a hypervisor),
// the counter is cheap (the processor's time-stamp counter where it can be
// trusted, see port/posix/clock.cc).
//
// So each thread keeps its last reading of the system clock together with
// the counter read right after it, and a window: the number of counter
// ticks after that read during which the system clock is sure to still show
// the same millisecond. A record whose counter lies inside the window takes
// the kept seconds and milliseconds, which are then exactly what the system
// clock would have shown; any other record reads the system clock again
// (and starts a new window). The window ends before the system clock's next
// millisecond, less
//   - the ticks between the counter reads just before and just after the
//     system clock read (when the clock was read within them is not known),
//   - a margin of kMarginNs for the difference in rate between the counter
//     as measured and the system clock over at most a millisecond
//     (calibration error, clock slewing: parts per million, under a
//     microsecond), for the counters of two processors disagreeing by a
//     little when the thread moves, and for a counter read that the
//     processor carries out a little early (the time-stamp counter read is
//     not ordered with the instructions around it: some hundred cycles at
//     most).
// A counter that went backwards (another processor's) ends the window too.
// What the kept reading cannot see is a step of the system clock (set by
// hand, a resume from suspend) made inside a window: records then carry the
// time before the step until the window ends, less than a millisecond of
// counter time later.
#include "trace/record_clock.h"

#include "port/port.h"
#include "trace/trace_state.h"

namespace llc::trace {
namespace {

constexpr uint64_t kMarginNs = 5000;
// A clock read that took longer than this (preempted between the counter
// reads) starts no window.
constexpr uint64_t kMaxSpreadNs = 100000;
// Frequencies above this would overflow the window arithmetic; no window.
constexpr uint64_t kMaxWindowFrequency = uint64_t{1} << 42;

}  // namespace

constinit thread_local KeptReading t_keptReading LLC_STATIC_TLS = {0, 0, 0, 0, 0, 0, 0};

RecordTime ReadSystemClock(uint64_t before, uint64_t freq) {
  const port::WallTime now = port::WallClock();
  const uint64_t after = port::PerfCounter();  // read right after the system clock
  KeptReading& k = t_keptReading;
  k = KeptReading{after, 0, freq, 0, 0, now.seconds, now.milliseconds};
  const uint64_t spread = after - before;
  if (freq != 0 && freq <= kMaxWindowFrequency && now.nanoseconds < 1000000u &&
      spread < kMaxSpreadNs * freq / 1000000000u) {
    const uint64_t left = 1000000u - now.nanoseconds;  // to the system clock's next millisecond
    if (left > kMarginNs) {
      const uint64_t ticks = (left - kMarginNs) * freq / 1000000000u;
      if (ticks > spread) k.window = ticks - spread;
    }
    k.secondStart = after - after % freq;
    k.microsPerTick = (uint64_t{1} << kKeptRateBits) * 1000000u / freq;  // no overflow: 2^44 x 10^6 < 2^64
  }
  return RecordTime{now.seconds, now.milliseconds, CounterMicros(after, freq)};
}

uint32_t CounterMicros(uint64_t counter, uint64_t freq) {
  // Taking the remainder first keeps counter x 1,000,000 from overflowing
  // 64 bits; the result is the same. A nanosecond counter takes the constant
  // divisions.
  if (freq == 1000000000u) return static_cast<uint32_t>(counter % 1000000000u / 1000u);
  if (freq == 0) return 0;
  return static_cast<uint32_t>((counter % freq) * 1000000u / freq);
}

}  // namespace llc::trace
