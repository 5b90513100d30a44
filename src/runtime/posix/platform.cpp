// The POSIX platform: the command tail from the words after the options, and
// the adapters set up in the order in which they are needed.
#include "runtime/posix/platform.h"

#include <signal.h>

#include <cstdlib>

#include <string_view>
#include <utility>

namespace runtime::posix {

namespace {

// Ignores the signal, keeping what was there, and hands that back.
struct sigaction ignore_signal(int signal_number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction previous {};
  sigaction(signal_number, &ignore, &previous);
  return previous;
}

}  // namespace

std::string join_arguments(std::span<const std::string_view> words) {
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) {
      tail += ' ';
    }
    tail += words[i];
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
    : previous_sigpipe_(ignore_signal(SIGPIPE)),
      previous_sigxfsz_(ignore_signal(SIGXFSZ)),
      standard_output_(charset, charset == runtime::Charset::Cp437 || term_can_be_drawn_on(std::getenv("TERM"))),
      screen_(standard_output_, {.charset = charset, .colour = colours_wanted(std::getenv("NO_COLOR"))}),
      platform_{.clock = clock_,
                .keyboard = keyboard_,
                .standard_output = standard_output_,
                .screen_device = screen_,
                .file_system = file_system_,
                .printer = printer_,
                .command_line = std::move(command_line)} {}

PosixPlatform::~PosixPlatform() {
  keyboard_.restore();
  sigaction(SIGXFSZ, &previous_sigxfsz_, nullptr);
  sigaction(SIGPIPE, &previous_sigpipe_, nullptr);
}

}  // namespace runtime::posix
