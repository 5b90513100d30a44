// TARVIN: writes the day-counter bulletin as a BBS display file and shows it
// on the console. This builds the POSIX platform and runs the program on it.
#include "bulletin/run.h"
#include "runtime/posix/platform.h"

int main(int argc, char** argv) {
  runtime::posix::PosixPlatform platform(runtime::posix::join_arguments(argc, argv), runtime::Charset::Utf8);
  return bulletin::run_program(platform.platform());
}
