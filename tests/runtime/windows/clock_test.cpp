// The Windows clocks: the local time from one GetLocalTime, the performance
// counter in nanoseconds, and a timed wait on time to a millisecond.
#include "runtime/windows/clock.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "runtime/windows/keyboard.h"

namespace {

using runtime::windows::WinApi;
using runtime::windows::WindowsClock;

SYSTEMTIME given_time{};
std::int64_t given_counter = 0;
std::int64_t given_frequency = 0;
int local_time_calls = 0;

void WINAPI fake_get_local_time(LPSYSTEMTIME time) {
  ++local_time_calls;
  *time = given_time;
}
BOOL WINAPI fake_counter(LARGE_INTEGER* counter) {
  counter->QuadPart = given_counter;
  return TRUE;
}
BOOL WINAPI fake_frequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = given_frequency;
  return TRUE;
}

TEST(WindowsClock, ReadsTheLocalTimeOnceAndDropsTheMilliseconds) {
  WinApi api;
  api.get_local_time = &fake_get_local_time;
  given_time = SYSTEMTIME{.wYear = 1996,
                          .wMonth = 12,
                          .wDayOfWeek = 2,
                          .wDay = 31,
                          .wHour = 23,
                          .wMinute = 59,
                          .wSecond = 59,
                          .wMilliseconds = 999};
  local_time_calls = 0;
  WindowsClock clock(api);
  const runtime::LocalDateTime now = clock.local_now();
  EXPECT_EQ(local_time_calls, 1);
  EXPECT_EQ(now.year, 1996);
  EXPECT_EQ(now.month, 12);
  EXPECT_EQ(now.day, 31);
  EXPECT_EQ(now.hour, 23);
  EXPECT_EQ(now.minute, 59);
  EXPECT_EQ(now.second, 59);
}

TEST(WindowsClock, TheRealLocalTimeIsTheSystemsOwn) {
  WindowsClock clock;
  SYSTEMTIME before{};
  SYSTEMTIME after{};
  GetLocalTime(&before);
  const runtime::LocalDateTime now = clock.local_now();
  GetLocalTime(&after);
  // Read between two readings of the system: the same day and minute as one
  // of them (a minute may turn over between the three readings).
  const bool like_before = now.year == before.wYear && now.month == before.wMonth && now.day == before.wDay &&
                           now.hour == before.wHour && now.minute == before.wMinute;
  const bool like_after = now.year == after.wYear && now.month == after.wMonth && now.day == after.wDay &&
                          now.hour == after.wHour && now.minute == after.wMinute;
  EXPECT_TRUE(like_before || like_after);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 59);
}

TEST(WindowsClock, TurnsThePerformanceCounterIntoNanosecondsWithoutOverflow) {
  WinApi api;
  api.query_performance_counter = &fake_counter;
  api.query_performance_frequency = &fake_frequency;
  struct Case {
    std::int64_t frequency;
    std::int64_t counter;
    std::int64_t ns;
  };
  const Case cases[] = {
      {10'000'000, 0, 0},
      {10'000'000, 1, 100},
      {10'000'000, 15'000'000, 1'500'000'000},
      // A year of a 10 MHz counter: the product would overflow 64 bits.
      {10'000'000, 315'360'000'000'000, 31'536'000'000'000'000},
      {3'579'545, 3'579'545 * 2 + 1, 2'000'000'279},
      {1'000'000'000, 123'456'789'012, 123'456'789'012},
  };
  for (const Case& c : cases) {
    given_frequency = c.frequency;
    given_counter = c.counter;
    WindowsClock clock(api);
    EXPECT_EQ(clock.monotonic_ns(), c.ns) << c.frequency << " Hz, " << c.counter;
  }
}

TEST(WindowsClock, TheRealCounterMovesForwardWithTime) {
  WindowsClock clock;
  const std::int64_t start = clock.monotonic_ns();
  Sleep(20);
  const std::int64_t end = clock.monotonic_ns();
  EXPECT_GE(end - start, 19'000'000);
}

// A timed wait with no key to end it: with the timer at one millisecond it
// lasts its time, and ends within a generous bound after it.
TEST(WindowsClock, ATimedWaitEndsOnItsTime) {
  WindowsClock clock;
  runtime::windows::ConsoleKeyboard keyboard;
  keyboard.start();
  for (const std::int64_t wait_ns : {std::int64_t{30'000'000}, std::int64_t{7'500'000}}) {
    const std::int64_t start = clock.monotonic_ns();
    const std::int64_t deadline = start + wait_ns;
    std::int64_t now = start;
    int sleeps = 0;
    while (now < deadline) {
      keyboard.sleep_until_key(0, deadline - now);
      ++sleeps;
      now = clock.monotonic_ns();
    }
    EXPECT_GE(now - start, wait_ns);
    EXPECT_LT(now - start, wait_ns + 50'000'000);
    // Sleeping, not spinning: a handful of wake-ups at most.
    EXPECT_LE(sleeps, 5);
  }
  keyboard.restore();
}

}  // namespace
