// The record time: the seconds and milliseconds agree with the system clock,
// the microseconds with the counter, and the counter's frequency is
// plausible.
#include "trace/record_clock.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "port/port.h"
#include "trace/trace_ctrl.h"

namespace llc::trace {
namespace {

uint64_t Milliseconds(uint32_t seconds, uint16_t milliseconds) { return uint64_t{seconds} * 1000u + milliseconds; }

// Every stamp lies between the system clock read just before and just after
// it, to the millisecond (unless the clock is set meanwhile, which nothing
// here does).
void ExpectStampsFollowTheSystemClock(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    const port::WallTime before = port::WallClock();
    const RecordTime t = ReadRecordTime();
    const port::WallTime after = port::WallClock();
    ASSERT_LE(Milliseconds(before.seconds, before.milliseconds), Milliseconds(t.seconds, t.milliseconds)) << i;
    ASSERT_LE(Milliseconds(t.seconds, t.milliseconds), Milliseconds(after.seconds, after.milliseconds)) << i;
    ASSERT_LT(t.milliseconds, 1000u);
    ASSERT_LT(t.micros, 1000000u);
    if (i % 20000 == 0) port::SleepMilliseconds(1);
  }
}

TEST(RecordClock, StampsFollowTheSystemClock) {
  g_perfFreq = port::PerfFrequency();
  ExpectStampsFollowTheSystemClock(200000);
}

TEST(RecordClock, StampsFollowTheSystemClockOnEveryThread) {
  g_perfFreq = port::PerfFrequency();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) threads.emplace_back([] { ExpectStampsFollowTheSystemClock(50000); });
  for (std::thread& t : threads) t.join();
}

TEST(RecordClock, WithoutAFrequencyTheMicrosecondsAreZero) {
  const uint64_t saved = g_perfFreq;
  g_perfFreq = 0;
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(ReadRecordTime().micros, 0u);
  g_perfFreq = saved;
}

TEST(RecordClock, CounterMicrosIsThePositionWithinTheSecond) {
  EXPECT_EQ(CounterMicros(0, 1000000000u), 0u);
  EXPECT_EQ(CounterMicros(5'123'456'789u, 1000000000u), 123456u);
  EXPECT_EQ(CounterMicros(12345, 0), 0u);
  // An odd frequency: (counter mod freq) x 1,000,000 / freq.
  const uint64_t freq = 2'445'413'217u;
  const uint64_t c = 987'654'321'987'654u;
  EXPECT_EQ(CounterMicros(c, freq), (c % freq) * 1000000u / freq);
  EXPECT_EQ(CounterMicros(freq - 1, freq), 999999u);
  EXPECT_EQ(CounterMicros(freq, freq), 0u);
}

// Inside a kept window the microseconds come from a fixed-point rate
// instead of a division; they are exactly the division's, for every
// frequency a window is made for (up to 2^42), at the edges of each
// microsecond and of the second, and at random positions.
TEST(RecordClock, KeptMicrosAreTheDivisionsQuotient) {
  std::mt19937_64 rng(7);
  for (uint64_t freq : {uint64_t{1}, uint64_t{999'999}, uint64_t{1'000'000}, uint64_t{1'000'001},
                        uint64_t{1'000'000'000}, uint64_t{2'445'413'217}, uint64_t{3'999'999'937},
                        (uint64_t{1} << 42) - 1, uint64_t{1} << 42}) {
    KeptReading k{};
    k.freq = freq;
    k.secondStart = (uint64_t{123456789} * freq) % (uint64_t{1} << 60) / freq * freq;
    k.microsPerTick = (uint64_t{1} << kKeptRateBits) * 1000000u / freq;
    std::vector<uint64_t> ticks = {0, freq - 1};
    for (uint64_t u : {uint64_t{1}, uint64_t{499'999}, uint64_t{999'999}}) {
      const uint64_t edge = (u * freq + 999'999) / 1'000'000;  // first tick of microsecond u
      if (edge > 0 && edge < freq) ticks.insert(ticks.end(), {edge - 1, edge});
    }
    for (int i = 0; i < 2000; ++i) ticks.push_back(rng() % freq);
    for (uint64_t t : ticks) {
      const uint64_t c = k.secondStart + t;
      ASSERT_EQ(KeptMicros(k, c), CounterMicros(c, freq)) << "freq " << freq << " tick " << t;
    }
  }
}

// The microseconds of a record made inside a kept window are those of the
// counter, exactly: compare with a counter read on either side.
TEST(RecordClock, MicrosecondsComeFromTheCounter) {
  g_perfFreq = port::PerfFrequency();
  for (int i = 0; i < 100000; ++i) {
    const uint64_t before = port::PerfCounter();
    const uint32_t micros = ReadRecordTime().micros;
    const uint64_t after = port::PerfCounter();
    const uint32_t lo = CounterMicros(before, g_perfFreq);
    const uint32_t hi = CounterMicros(after, g_perfFreq);
    if (lo <= hi) {
      ASSERT_GE(micros, lo) << i;
      ASSERT_LE(micros, hi) << i;
    } else {
      ASSERT_TRUE(micros >= lo || micros <= hi) << i;  // the counter's second turned over
    }
  }
}

TEST(RecordClock, CounterFrequencyIsPlausibleAndFixed) {
  const uint64_t freq = port::PerfFrequency();
  EXPECT_EQ(port::PerfFrequency(), freq);
  EXPECT_GE(freq, 1000000u);
  EXPECT_LE(freq, uint64_t{100} * 1000000000u);
  // Over 100 ms the counter advances by about a tenth of its frequency (a
  // wide bound: this is a check of the unit, not a measurement).
  const uint32_t t0 = port::TickMilliseconds();
  const uint64_t c0 = port::PerfCounter();
  port::SleepMilliseconds(100);
  const uint64_t c1 = port::PerfCounter();
  const uint32_t t1 = port::TickMilliseconds();
  const double seconds = (t1 - t0) / 1000.0;
  ASSERT_GT(seconds, 0.0);
  const double rate = static_cast<double>(c1 - c0) / seconds;
  EXPECT_GT(rate, static_cast<double>(freq) * 0.5);
  EXPECT_LT(rate, static_cast<double>(freq) * 2.0);
}

}  // namespace
}  // namespace llc::trace
