// TARVIN: writes the day-counter bulletin as a BBS display file and shows it
// on the console. This sorts the options from the name, answers --help and
// --version, and otherwise builds the POSIX platform and runs the program on
// it. A refused command line, --help and --version touch neither the
// terminal nor any file: they are answered before the platform exists.
#include <cstdio>
#include <string_view>
#include <vector>

#include "bulletin/options.h"
#include "bulletin/run.h"
#include "runtime/posix/platform.h"

namespace {

void write_all(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bulletin::CommandLine command_line = bulletin::parse_command_line(arguments);
  switch (command_line.request) {
    case bulletin::Request::Refuse: write_all(stderr, command_line.complaint); return bulletin::refused_exit_status;
    case bulletin::Request::Help: write_all(stdout, bulletin::help_text()); return 0;
    case bulletin::Request::Version: write_all(stdout, bulletin::version_text()); return 0;
    case bulletin::Request::Run: break;
  }
  bulletin::RunResult result;
  {
    runtime::posix::PosixPlatform platform(runtime::posix::join_arguments(command_line.words), command_line.charset);
    result = bulletin::run_program(platform.platform(), command_line.run);
  }
  // Why the run failed, now that the terminal has been given back.
  if (!result.reason.empty()) {
    write_all(stderr, result.reason + "\n");
  }
  return result.exit_status;
}
