// TARVIN: writes the day-counter bulletin as a BBS display file and shows it
// on the console. This sorts the options from the name, answers --help and
// --version, and otherwise builds the POSIX platform and runs the program on
// it. A refused command line, --help and --version touch neither the
// terminal nor any file: they are answered before the platform exists.
#include <string_view>
#include <vector>

#include "bulletin/options.h"
#include "bulletin/run.h"
#include "runtime/posix/platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bulletin::CommandLine command_line = bulletin::parse_command_line(arguments);
  if (const auto status = bulletin::answer_without_run(command_line)) {
    return *status;
  }
  bulletin::RunResult result;
  {
    // The platform gives the terminal back when it goes, before the reason
    // of a failure is written.
    runtime::posix::PosixPlatform platform(runtime::posix::join_arguments(command_line.words), command_line.charset);
    result = bulletin::run_program(platform.platform(), command_line.run);
  }
  return bulletin::report_result(result);
}
