// The host's clocks: the wall clock read once as local date and time, and the
// monotonic clock that times the waits.
#pragma once

#include <time.h>

#include <cstdint>

#include "runtime/platform.h"

namespace runtime::posix {

// The year of a moment that has no local date and time the program can hold
// (localtime_r fails, or the year does not fit): no date accepts it, so the
// day counts fail with "Illegal function call".
inline constexpr int unrepresentable_year = 0;

// A moment of the wall clock as local date and time by the system's rules
// (TZ as last read by tzset).
[[nodiscard]] runtime::LocalDateTime local_date_time(time_t seconds);

// The most that ns_between gives either way, about 146 years: far more than
// any run, and far enough from the limits of 64 bits that a wait's length
// can be added to it.
inline constexpr std::int64_t span_limit_ns = std::int64_t{1} << 62;

// The nanoseconds from one reading of a clock to another, held to
// +-span_limit_ns, so a clock far out (a faked one, or one that has run for
// centuries) never overflows.
[[nodiscard]] std::int64_t ns_between(const timespec& from, const timespec& to);

class SystemClock final : public runtime::Clock {
 public:
  // The monotonic clock counts from here.
  SystemClock();

  // One reading of the wall clock, turned into local date and time by the
  // system's rules (TZ applies); the fraction of the second is dropped.
  runtime::LocalDateTime local_now() override;
  // CLOCK_MONOTONIC, which neither midnight nor a change of the system clock
  // moves, from this clock's making on.
  std::int64_t monotonic_ns() override;

 private:
  timespec origin_{};
};

}  // namespace runtime::posix
