// The program's main line: the twelve phases of a run, from the command tail
// to the end, and the one place where an escaped failure becomes a status.
#pragma once

#include <string>
#include <string_view>

#include "bulletin/dialect.h"
#include "runtime/platform.h"
#include "runtime/runtime.h"

namespace bulletin {

// The phases of a run, in order. Phase 11 is reached only through the error
// page.
enum class Phase : int {
  TakeName = 1,
  ArmTrap,
  PrepareScreen,
  ComputeCounts,
  ShowScreenPage,
  OpenFile,
  WriteFile,
  CloseFile,
  HoldScreenPage,
  EndRun,
  HoldErrorPage,
  EndAfterError,
};

// Whether a page is held once it is done: ten seconds after the screen page,
// fifteen after the error page, or until a key. Skipped for a run from an
// event or a logon script, where no one watches the console.
enum class Hold { Keep, Skip };

// What the options before the name change in a run.
struct RunOptions {
  Dialect format = Dialect::At;
  Hold hold = Hold::Keep;
};

// The line for standard error after a failure in a phase of the run: what
// failed, told by the phase (the file phases fail on the output file, the
// counts on the clock, the console phases on the printer that echoes the
// console, the one device they write to besides the screen), and why.
[[nodiscard]] std::string failure_reason(Phase phase, runtime::ErrorCode code, std::string_view output_path,
                                         std::string_view printer);

// Runs the phases on started run-time services; returns the exit status.
// A failure the trap does not take and a break leave it as exceptions.
[[nodiscard]] int run_main_line(runtime::Runtime& rt, const RunOptions& options = {});

// How a run ended: the exit status, and after a failure the line that says
// why, for main to write to standard error once the terminal is given back.
struct RunResult {
  int exit_status = runtime::success_exit_code;
  std::string reason;  // empty when nothing failed
};

// The whole program on a platform: start, main line, and the fatal and break
// ends. The status is 0 after a normal run or a break, 1 after the error
// page, 255 after the fatal path.
[[nodiscard]] RunResult run_program(runtime::Platform& platform, const RunOptions& options = {});

}  // namespace bulletin
