// The program's main line: the twelve phases of a run, from the command tail
// to the end, and the one place where an escaped failure becomes a status.
#pragma once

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

// Runs the phases on started run-time services; returns the exit status.
// A failure the trap does not take and a break leave it as exceptions.
[[nodiscard]] int run_main_line(runtime::Runtime& rt);

// The whole program on a platform: start, main line, and the fatal and break
// ends. Returns the exit status: 0, or 255 after the fatal path.
[[nodiscard]] int run_program(runtime::Platform& platform);

}  // namespace bulletin
