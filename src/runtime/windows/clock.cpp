// The Windows clocks.
#include "runtime/windows/clock.h"

#include <mmsystem.h>

namespace runtime::windows {

WindowsClock::WindowsClock(const WinApi& api) : api_(api) {
  LARGE_INTEGER frequency{};
  if (api_.query_performance_frequency(&frequency) != 0 && frequency.QuadPart > 0) {
    frequency_ = frequency.QuadPart;
  }
  fine_timer_ = timeBeginPeriod(1) == TIMERR_NOERROR;
}

WindowsClock::~WindowsClock() {
  if (fine_timer_) {
    timeEndPeriod(1);
  }
}

runtime::LocalDateTime WindowsClock::local_now() {
  SYSTEMTIME now{};
  api_.get_local_time(&now);
  return {.year = now.wYear,
          .month = now.wMonth,
          .day = now.wDay,
          .hour = now.wHour,
          .minute = now.wMinute,
          .second = now.wSecond};
}

std::int64_t WindowsClock::monotonic_ns() {
  LARGE_INTEGER counter{};
  api_.query_performance_counter(&counter);
  // Whole seconds first, then the rest, so nothing overflows.
  const std::int64_t ticks = counter.QuadPart;
  return ticks / frequency_ * 1'000'000'000 + ticks % frequency_ * 1'000'000'000 / frequency_;
}

}  // namespace runtime::windows
