// TARVIN for Windows: takes the options from the leading words of the
// process's own command line, answers --help and --version, and otherwise
// builds the Windows platform from the rest of the command tail and runs the
// program on it, as the POSIX build does from its arguments.
#include <string_view>
#include <vector>

#include "bulletin/options.h"
#include "bulletin/run.h"
#include "runtime/windows/command_line.h"
#include "runtime/windows/platform.h"

int main() {
  const runtime::windows::OptionsAndTail split =
      runtime::windows::split_options(runtime::windows::command_tail_of(GetCommandLineW()));
  const std::vector<std::string_view> options(split.options.begin(), split.options.end());
  const bulletin::CommandLine command_line = bulletin::parse_command_line(options);
  if (const auto status = bulletin::answer_without_run(command_line)) {
    return *status;
  }
  bulletin::RunResult result;
  {
    // The console is given back when the platform goes, before the reason
    // of a failure is written. The charset does not matter here: the screen
    // is written as cells.
    runtime::windows::WindowsPlatform platform(runtime::windows::cut_to_limit(split.tail));
    result = bulletin::run_program(platform.platform(), command_line.run);
  }
  return bulletin::report_result(result);
}
