// The host's clocks. The wall clock is read exactly once per call, so the
// date and the time of day always belong to the same moment.
//
// A clock can be anywhere: faked for a test or by a sysop, or set to year 1
// or 9999. Nothing here multiplies or adds in a width that such a reading
// could overflow.
#include "runtime/posix/clock.h"

#include <algorithm>
#include <limits>

namespace runtime::posix {

namespace {

constexpr std::int64_t ns_per_second = 1'000'000'000;

}  // namespace

runtime::LocalDateTime local_date_time(time_t seconds) {
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return {.year = unrepresentable_year};
  }
  const long long year = static_cast<long long>(local.tm_year) + 1900;
  if (year > std::numeric_limits<int>::max() || year < std::numeric_limits<int>::min()) {
    return {.year = unrepresentable_year};
  }
  return {.year = static_cast<int>(year),
          .month = local.tm_mon + 1,
          .day = local.tm_mday,
          .hour = local.tm_hour,
          .minute = local.tm_min,
          .second = local.tm_sec};
}

std::int64_t ns_between(const timespec& from, const timespec& to) {
  // The seconds apart, in unsigned arithmetic (which wraps instead of
  // overflowing) and then held to the limit before they are scaled.
  constexpr std::uint64_t limit_seconds = span_limit_ns / ns_per_second - 1;
  const bool forward = to.tv_sec >= from.tv_sec;
  const std::uint64_t apart = forward ? static_cast<std::uint64_t>(to.tv_sec) - static_cast<std::uint64_t>(from.tv_sec)
                                      : static_cast<std::uint64_t>(from.tv_sec) - static_cast<std::uint64_t>(to.tv_sec);
  if (apart > limit_seconds) {
    return forward ? span_limit_ns : -span_limit_ns;
  }
  const auto seconds = static_cast<std::int64_t>(apart);
  const std::int64_t ns = (forward ? seconds : -seconds) * ns_per_second + (to.tv_nsec - from.tv_nsec);
  return std::clamp(ns, -span_limit_ns, span_limit_ns);
}

SystemClock::SystemClock() { clock_gettime(CLOCK_MONOTONIC, &origin_); }

runtime::LocalDateTime SystemClock::local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r need not look at TZ again after the first call; tzset makes
  // a TZ changed since then count.
  tzset();
  return local_date_time(now.tv_sec);
}

std::int64_t SystemClock::monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return ns_between(origin_, now);
}

}  // namespace runtime::posix
