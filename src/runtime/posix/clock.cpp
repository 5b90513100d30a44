// The host's clocks. The wall clock is read exactly once per call, so the
// date and the time of day always belong to the same moment.
#include "runtime/posix/clock.h"

#include <time.h>

namespace runtime::posix {

runtime::LocalDateTime SystemClock::local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r need not look at TZ again after the first call; tzset makes
  // a TZ changed since then count.
  tzset();
  const time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  return {.year = local.tm_year + 1900,
          .month = local.tm_mon + 1,
          .day = local.tm_mday,
          .hour = local.tm_hour,
          .minute = local.tm_min,
          .second = local.tm_sec};
}

std::int64_t SystemClock::monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace runtime::posix
