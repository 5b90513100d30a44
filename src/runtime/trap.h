// The error trap: the one way a run-time failure leaves the step in
// progress.
//
// Every failure is raised through `raise_error`, which throws a `RunError`
// carrying the code. The main line catches it in one place and asks the trap
// whether it takes the failure (`enter_handler`): then the error page runs
// and `resume_at` arms the trap again; otherwise the failure goes on to the
// fatal path. The operator's break is a `BreakEnd`, a type of its own that
// the trap never takes.
#pragma once

#include <functional>

#include "runtime/messages.h"

namespace runtime {

// A run-time failure on its way to the trap.
class RunError {
 public:
  explicit RunError(ErrorCode code) : code_(code) {}
  [[nodiscard]] ErrorCode code() const { return code_; }

 private:
  ErrorCode code_;
};

// The operator's break request, taken at a line check: the run ends.
struct BreakEnd {};

class Trap {
 public:
  // What must be dropped with the failing step (the current output channel
  // goes back to the console); set once by the run-time services.
  void on_raise(std::function<void()> reset) { reset_ = std::move(reset); }

  [[noreturn]] void raise_error(ErrorCode code);

  // Registers the main line's error handler and clears the error code.
  void arm_error_trap();

  // At the main line's catch: true when the trap takes the failure being
  // raised, which marks the handler active. False means the fatal path: the
  // code is internal, the program is ending, no handler is armed, or the
  // handler itself failed.
  [[nodiscard]] bool enter_handler();

  // The handler's last step: the error is cleared and the trap armed again.
  // Raises 20 when no failure is being handled.
  void resume_at();

  // The program has begun to end: from here on nothing is trapped.
  void begin_ending();

  [[nodiscard]] ErrorCode error_code() const { return error_code_; }
  void set_error_code(ErrorCode code) { error_code_ = code; }
  [[nodiscard]] bool armed() const { return armed_; }
  [[nodiscard]] bool handler_active() const { return handler_active_; }
  [[nodiscard]] bool ending() const { return ending_; }

  // The phase of the main line in progress: the place a fatal report names.
  void set_phase(int phase) { phase_ = phase; }
  [[nodiscard]] int phase() const { return phase_; }

 private:
  std::function<void()> reset_;
  ErrorCode error_code_ = error::none;
  bool armed_ = false;
  bool handler_active_ = false;
  bool ending_ = false;
  int phase_ = 0;
};

}  // namespace runtime
