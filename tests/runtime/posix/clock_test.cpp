// The host's clocks: the wall clock in local time under TZ, and the
// monotonic clock.
#include "runtime/posix/clock.h"

#include <time.h>

#include <cstdlib>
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

TEST(SystemClock, LocalTimeAgreesWithTheWallClock) {
  ZoneGuard zone("UTC0");
  SystemClock clock;
  const time_t before = time(nullptr);
  const runtime::LocalDateTime now = clock.local_now();
  const time_t after = time(nullptr);
  const long long seconds = minutes_of(now) * 60 + now.second;
  EXPECT_GE(seconds, static_cast<long long>(before));
  EXPECT_LE(seconds, static_cast<long long>(after));
}

TEST(SystemClock, MonotonicTimeMovesForwardWithSleeps) {
  SystemClock clock;
  const std::int64_t start = clock.monotonic_ns();
  const timespec nap{.tv_sec = 0, .tv_nsec = 20'000'000};
  nanosleep(&nap, nullptr);
  const std::int64_t end = clock.monotonic_ns();
  EXPECT_GE(end - start, 20'000'000);
  EXPECT_LT(end - start, 2'000'000'000);
}

}  // namespace
}  // namespace runtime::posix
