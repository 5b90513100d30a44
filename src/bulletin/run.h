// The program's main line: the twelve phases of a run, from the command tail
// to the end, and the one place where an escaped failure becomes a status.
#pragma once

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

// Runs the phases on started run-time services; returns the exit status.
// A failure the trap does not take and a break leave it as exceptions.
[[nodiscard]] int run_main_line(runtime::Runtime& rt, const RunOptions& options = {});

// The whole program on a platform: start, main line, and the fatal and break
// ends. Returns the exit status: 0, or 255 after the fatal path.
[[nodiscard]] int run_program(runtime::Platform& platform, const RunOptions& options = {});

}  // namespace bulletin
