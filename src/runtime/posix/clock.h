// The host's clocks: the wall clock read once as local date and time, and the
// monotonic clock that times the waits.
#pragma once

#include <cstdint>

#include "runtime/platform.h"

namespace runtime::posix {

class SystemClock final : public runtime::Clock {
 public:
  // One reading of the wall clock, turned into local date and time by the
  // system's rules (TZ applies); the fraction of the second is dropped.
  runtime::LocalDateTime local_now() override;
  // CLOCK_MONOTONIC, which neither midnight nor a change of the system clock
  // moves.
  std::int64_t monotonic_ns() override;
};

}  // namespace runtime::posix
