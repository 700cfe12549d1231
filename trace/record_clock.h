// The time of a trace record: the system clock's seconds and milliseconds
// and the high-resolution counter's microsecond count, for one cheap counter
// read per record.
#ifndef LLC_TRACE_RECORD_CLOCK_H_
#define LLC_TRACE_RECORD_CLOCK_H_

#include <cstdint>

#include "port/port.h"
#include "trace/trace_state.h"

namespace llc::trace {

struct RecordTime {
  uint32_t seconds;       // system clock, since 1970-01-01 UTC
  uint16_t milliseconds;  // system clock, 0 to 999 within that second
  uint32_t micros;        // the counter's position within its current second, 0 to 999,999
};

// The counter's position within its current second, in microseconds, for a
// counter of `freq` ticks per second (0 when the frequency is unknown).
uint32_t CounterMicros(uint64_t counter, uint64_t freq);

// A thread's last reading of the system clock and the window of counter
// ticks after it during which the clock is sure to still show the same
// millisecond (record_clock.cc explains the window and its bounds).
struct KeptReading {
  uint64_t counter;  // read right after the system clock
  uint64_t window;   // ticks after `counter` still inside the same millisecond; 0: none
  uint64_t freq;     // the counter frequency the window was made for
  // Where the counter's current second began, and microseconds per tick
  // as a fixed-point number with 44 fraction bits (floor(2^44 x 10^6 /
  // freq)), so that the microsecond count of a record needs no division.
  uint64_t secondStart;
  uint64_t microsPerTick;
  uint32_t seconds;
  uint16_t milliseconds;
};
constexpr unsigned kKeptRateBits = 44;
// In the static TLS block, so that a record reads it without a call.
extern constinit thread_local KeptReading t_keptReading LLC_STATIC_TLS;

// Reads the system clock for a record whose counter read `before` lies
// outside the kept window, and keeps that reading with a new window.
RecordTime ReadSystemClock(uint64_t before, uint64_t freq);

// CounterMicros(counter, k.freq) for a counter at or after k.secondStart:
// the quotient estimated with the fixed-point rate, then made exact. With
// ticks < freq <= 2^42 the product stays below 2^44 x 10^6 < 2^64, and the
// estimate is the exact quotient or one less (the rate is short by less
// than one unit of 2^-44, times fewer than 2^42 ticks).
inline uint32_t KeptMicros(const KeptReading& k, uint64_t counter) {
  const uint64_t ticks = counter - k.secondStart;
  if (ticks >= k.freq) return CounterMicros(counter, k.freq);
  uint64_t micros = (ticks * k.microsPerTick) >> kKeptRateBits;
  if ((micros + 1) * k.freq <= ticks * 1000000u) ++micros;
  return static_cast<uint32_t>(micros);
}

// Reads the time for a record made now. The system clock is read when the
// calling thread has no reading of it that is known to still show the
// current millisecond; otherwise the seconds and milliseconds are those of
// that reading.
inline RecordTime ReadRecordTime() {
  const uint64_t freq = PerfFrequency();
  const uint64_t c = port::PerfCounter();
  const KeptReading& k = t_keptReading;
  if (c - k.counter < k.window && freq == k.freq) return RecordTime{k.seconds, k.milliseconds, KeptMicros(k, c)};
  return ReadSystemClock(c, freq);
}

}  // namespace llc::trace

#endif  // LLC_TRACE_RECORD_CLOCK_H_
