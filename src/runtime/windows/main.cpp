// TARVIN for Windows: builds the Windows platform from the process's own
// command line and runs the program on it.
#include "bulletin/run.h"
#include "runtime/windows/command_line.h"
#include "runtime/windows/platform.h"

int main() {
  runtime::windows::WindowsPlatform platform(
      runtime::windows::cut_to_limit(runtime::windows::command_tail_of(GetCommandLineW())));
  return bulletin::run_program(platform.platform());
}
