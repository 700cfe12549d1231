// The time of a trace record: the system clock's seconds and milliseconds
// and the high-resolution counter's microsecond count, for one cheap counter
// read per record.
#ifndef LLC_TRACE_RECORD_CLOCK_H_
#define LLC_TRACE_RECORD_CLOCK_H_

#include <cstdint>

namespace llc::trace {

struct RecordTime {
  uint32_t seconds;       // system clock, since 1970-01-01 UTC
  uint16_t milliseconds;  // system clock, 0 to 999 within that second
  uint32_t micros;        // the counter's position within its current second, 0 to 999,999
};

// Reads the time for a record made now. The system clock is read when the
// calling thread has no reading of it that is known to still show the
// current millisecond; otherwise the seconds and milliseconds are those of
// that reading (see the definition for the bounds).
RecordTime ReadRecordTime();

// The counter's position within its current second, in microseconds, for a
// counter of `freq` ticks per second (0 when the frequency is unknown).
uint32_t CounterMicros(uint64_t counter, uint64_t freq);

}  // namespace llc::trace

#endif  // LLC_TRACE_RECORD_CLOCK_H_
