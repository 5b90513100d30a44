// TARVIN: writes the day-counter bulletin as a BBS display file and shows it
// on the console. This builds the POSIX platform and runs the program on it.
#include <cstdio>

#include "bulletin/run.h"
#include "runtime/posix/platform.h"

int main(int argc, char** argv) {
  runtime::posix::PosixPlatform platform(argc, argv);
  const bulletin::RunResult result = bulletin::run_program(platform.platform());
  // Why the run failed, now that the terminal has been given back.
  if (!result.reason.empty()) {
    std::fprintf(stderr, "%s\n", result.reason.c_str());
  }
  return result.exit_status;
}
