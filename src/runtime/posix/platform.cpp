// The POSIX platform: the command tail from the arguments, and the adapters
// set up in the order in which they are needed.
#include "runtime/posix/platform.h"

#include <signal.h>

#include <string_view>
#include <utility>

namespace runtime::posix {

namespace {

// Ignores SIGPIPE, keeping what was there, and hands that back.
struct sigaction ignore_sigpipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  sigaction(SIGPIPE, &ignore, &previous);
  return previous;
}

}  // namespace

std::string join_arguments(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) {
      tail += ' ';
    }
    tail += std::string_view(argv[i]);
    if (tail.size() >= command_line_limit) {
      break;
    }
  }
  if (tail.size() > command_line_limit) {
    tail.resize(command_line_limit);
  }
  return tail;
}

PosixPlatform::PosixPlatform(std::string command_line, runtime::Charset charset)
    : previous_sigpipe_(ignore_sigpipe()),
      screen_(standard_output_),
      platform_{.clock = clock_,
                .keyboard = keyboard_,
                .standard_output = standard_output_,
                .screen_device = screen_,
                .file_system = file_system_,
                .printer = printer_,
                .command_line = std::move(command_line)} {
  (void)charset;
}

PosixPlatform::~PosixPlatform() {
  keyboard_.restore();
  sigaction(SIGPIPE, &previous_sigpipe_, nullptr);
}

}  // namespace runtime::posix
