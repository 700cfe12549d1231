// The clock, floating-point and byte-order calls (base/clock.h,
// base/byte_order.h).
#include "base/clock.h"

#include <cstring>

#include "base/byte_order.h"
#include "port/port.h"

namespace llc {

void ClockNow(LLCTimeValue* out) {
  port::WallTime now = port::WallClock();
  out->seconds = now.seconds;
  out->reserved = 0;
  out->milliseconds = now.milliseconds;
}

void ClockLocalTime(const LLCTimeValue* time, LLCCalendarTime* out) {
  int64_t seconds;
  uint32_t millis;
  if (time == nullptr) {
    port::WallTime now = port::WallClock();
    seconds = now.seconds;
    millis = now.milliseconds;
  } else {
    seconds = time->seconds;
    millis = time->milliseconds;
  }
  port::LocalCalendar cal{};
  if (!port::ToLocalCalendar(seconds, &cal)) return;  // out stays untouched
  out->year = static_cast<uint32_t>(cal.year);
  out->month = static_cast<uint32_t>(cal.month);
  out->day = static_cast<uint32_t>(cal.day);
  out->hour = static_cast<uint32_t>(cal.hour);
  out->minute = static_cast<uint32_t>(cal.minute);
  out->second = static_cast<uint32_t>(cal.second);
  out->milliseconds = millis;
}

uint32_t FpSetControl(int32_t controlWord) {
  uint32_t word = controlWord == -1 ? LLC_FP_DEFAULT : static_cast<uint32_t>(controlWord);
  return port::FpControl(word, 0x000FFFFFu & ~LLC_FP_DENORMAL);
}

bool MachineIsBigEndian() {
  const unsigned char bytes[2] = {0x61, 0x62};
  uint16_t v;
  std::memcpy(&v, bytes, 2);
  return v == 0x6162;
}

void SetDataFromLittleEndian(void* dst, const void* src, std::size_t n, bool bigEndianMachine) {
  if (n == 0) return;
  if (dst != src) std::memmove(dst, src, n);
  if (!bigEndianMachine) return;
  auto* d = static_cast<unsigned char*>(dst);
  for (std::size_t i = 0; i < n / 2; ++i) {  // first with last, inwards
    unsigned char t = d[i];
    d[i] = d[n - 1 - i];
    d[n - 1 - i] = t;
  }
}

}  // namespace llc
