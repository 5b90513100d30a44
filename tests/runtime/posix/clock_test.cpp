// The host's clocks: the wall clock in local time under TZ, and the
// monotonic clock.
#include "runtime/posix/clock.h"

#include <time.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace runtime::posix {
namespace {

// Sets TZ for the test and puts the old value back afterwards.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  std::optional<std::string> old_;
};

// Minutes from 1 January 1970 of a local date and time, by the proleptic
// Gregorian calendar (days from civil, H. Hinnant).
long long minutes_of(const runtime::LocalDateTime& t) {
  const int y = t.year - (t.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int day_of_year = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  const long long days = static_cast<long long>(era) * 146097 + day_of_era - 719468;
  return days * 1440 + t.hour * 60 + t.minute;
}

void expect_in_range(const runtime::LocalDateTime& t) {
  EXPECT_GE(t.year, 2000);
  EXPECT_TRUE(t.month >= 1 && t.month <= 12) << t.month;
  EXPECT_TRUE(t.day >= 1 && t.day <= 31) << t.day;
  EXPECT_TRUE(t.hour >= 0 && t.hour <= 23) << t.hour;
  EXPECT_TRUE(t.minute >= 0 && t.minute <= 59) << t.minute;
  EXPECT_TRUE(t.second >= 0 && t.second <= 60) << t.second;
}

TEST(SystemClock, LocalTimeFollowsTz) {
  SystemClock clock;
  // Read in two zones five and a half hours apart (POSIX TZ signs are
  // reversed: "<+0530>-5:30" is east of Greenwich). The readings may fall
  // on either side of a minute boundary.
  for (int attempt = 0; attempt < 3; ++attempt) {
    runtime::LocalDateTime utc;
    runtime::LocalDateTime india;
    {
      ZoneGuard zone("UTC0");
      utc = clock.local_now();
    }
    {
      ZoneGuard zone("<+0530>-5:30");
      india = clock.local_now();
    }
    expect_in_range(utc);
    expect_in_range(india);
    const long long difference = minutes_of(india) - minutes_of(utc);
    if (difference == 330) return;
    EXPECT_EQ(difference, 331) << "attempt " << attempt;
  }
}

// The wall clock's seconds now. Read with clock_gettime, as the clock reads
// it: time() comes from a coarser clock that may still show the second
// before at a second's boundary.
long long wall_seconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec);
}

TEST(SystemClock, LocalTimeAgreesWithTheWallClock) {
  ZoneGuard zone("UTC0");
  SystemClock clock;
  const long long before = wall_seconds();
  const runtime::LocalDateTime now = clock.local_now();
  const long long after = wall_seconds();
  const long long seconds = minutes_of(now) * 60 + now.second;
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

TEST(LocalDateTime, TurnsAMomentIntoLocalDateAndTimeOrAnUnrepresentableYear) {
  ZoneGuard zone("UTC0");
  // Seconds from 1970 of the first moment of a year (proleptic Gregorian).
  const auto start_of = [](long long year) {
    return minutes_of({.year = static_cast<int>(year), .month = 1, .day = 1}) * 60;
  };
  struct Case {
    const char* name;
    long long seconds;
    runtime::LocalDateTime expected;
  };
  const Case cases[] = {
      {"the epoch", 0, {1970, 1, 1, 0, 0, 0}},
      {"new year 1996 at noon", 820'497'600, {1996, 1, 1, 12, 0, 0}},
      {"year 1", start_of(1), {1, 1, 1, 0, 0, 0}},
      {"the last second of 9999", start_of(10000) - 1, {9999, 12, 31, 23, 59, 59}},
      {"before 1900", -2'208'988'801, {1899, 12, 31, 23, 59, 59}},
      // tm_year still fits an int, the year it stands for does not.
      {"a year past INT_MAX", (static_cast<long long>(INT_MAX) + 1000 - 1970) * 31'556'952, {0, 0, 0, 0, 0, 0}},
      // localtime_r fails: no year of it fits tm_year.
      {"the last second of 64 bits", std::numeric_limits<long long>::max(), {0, 0, 0, 0, 0, 0}},
      {"the first second of 64 bits", std::numeric_limits<long long>::min(), {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const runtime::LocalDateTime got = local_date_time(static_cast<time_t>(c.seconds));
    const runtime::LocalDateTime& want = c.expected;
    if (want.year == 0) {
      EXPECT_EQ(got.year, unrepresentable_year) << c.name;
      continue;
    }
    EXPECT_EQ(got.year, want.year) << c.name;
    EXPECT_EQ(got.month, want.month) << c.name;
    EXPECT_EQ(got.day, want.day) << c.name;
    EXPECT_EQ(got.hour, want.hour) << c.name;
    EXPECT_EQ(got.minute, want.minute) << c.name;
    EXPECT_EQ(got.second, want.second) << c.name;
  }
}

TEST(NsBetween, IsTheDifferenceHeldToTheSpanLimitWithoutOverflow) {
  constexpr long long max = std::numeric_limits<long long>::max();
  constexpr long long min = std::numeric_limits<long long>::min();
  struct Case {
    timespec from;
    timespec to;
    std::int64_t expected;
  };
  const Case cases[] = {
      {{0, 0}, {0, 0}, 0},
      {{5, 999'999'999}, {6, 1}, 2},
      {{6, 1}, {5, 999'999'999}, -2},
      {{100, 0}, {110, 500}, 10'000'000'500},
      // Far out, where seconds times 10^9 would overflow 64 bits.
      {{max - 20, 0}, {max - 10, 0}, 10'000'000'000},
      {{max, 0}, {max, 999'999'999}, 999'999'999},
      {{0, 0}, {max, 0}, span_limit_ns},
      {{min, 0}, {max, 999'999'999}, span_limit_ns},
      {{max, 999'999'999}, {min, 0}, -span_limit_ns},
      // About 146 years apart: at the limit.
      {{0, 0}, {4'611'686'018, 427'387'904}, span_limit_ns},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ns_between(c.from, c.to), c.expected)
        << c.from.tv_sec << "." << c.from.tv_nsec << " to " << c.to.tv_sec << "." << c.to.tv_nsec;
  }
}

TEST(SystemClock, MonotonicTimeMovesForwardWithSleeps) {
  SystemClock clock;
  const std::int64_t start = clock.monotonic_ns();
  // It counts from the clock's making, far from the limits of 64 bits.
  EXPECT_GE(start, 0);
  EXPECT_LT(start, 2'000'000'000);
  const timespec nap{.tv_sec = 0, .tv_nsec = 20'000'000};
  nanosleep(&nap, nullptr);
  const std::int64_t end = clock.monotonic_ns();
  EXPECT_GE(end - start, 20'000'000);
  EXPECT_LT(end - start, 2'000'000'000);
}

}  // namespace
}  // namespace runtime::posix
