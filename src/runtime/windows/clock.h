// The clocks of Windows: the local time read once with GetLocalTime, and the
// performance counter that times the waits. While a `WindowsClock` lives the
// system timer runs at one millisecond (timeBeginPeriod), so that a timed
// wait on the input handle ends on time to a millisecond instead of to the
// default 15.6 ms tick, without spinning.
#pragma once

#include <cstdint>

#include "runtime/platform.h"
#include "runtime/windows/win_api.h"

namespace runtime::windows {

class WindowsClock final : public runtime::Clock {
 public:
  explicit WindowsClock(const WinApi& api = WinApi{});
  ~WindowsClock() override;
  WindowsClock(const WindowsClock&) = delete;
  WindowsClock& operator=(const WindowsClock&) = delete;

  // One GetLocalTime; the milliseconds are dropped.
  runtime::LocalDateTime local_now() override;
  // The performance counter in nanoseconds: neither midnight nor a change of
  // the system clock moves it.
  std::int64_t monotonic_ns() override;

 private:
  WinApi api_;
  std::int64_t frequency_ = 1;
  bool fine_timer_ = false;
};

}  // namespace runtime::windows
