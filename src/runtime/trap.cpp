// The trap record and its transitions.
#include "runtime/trap.h"

#include <cfenv>

namespace runtime {

void Trap::raise_error(ErrorCode code) {
  error_code_ = code;
  // Only what belongs to the failing step is dropped: the output channel and
  // the floating-point state. Files, screen and computed values stay.
  if (reset_) {
    reset_();
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  throw RunError(code);
}

void Trap::arm_error_trap() {
  armed_ = true;
  error_code_ = error::none;
}

bool Trap::enter_handler() {
  if (error_code_ >= error::first_internal || ending_ || !armed_ || handler_active_) {
    return false;
  }
  handler_active_ = true;
  return true;
}

void Trap::resume_at() {
  if (!handler_active_) {
    raise_error(error::no_resume);
  }
  error_code_ = error::none;
  handler_active_ = false;
}

void Trap::begin_ending() {
  ending_ = true;
  error_code_ = error::none;
}

}  // namespace runtime
