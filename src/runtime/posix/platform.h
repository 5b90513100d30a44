// The machine as a Linux terminal and file system: the POSIX adapters of
// every service of the platform seam, owned together for one run.
#pragma once

#include <string>

#include "runtime/platform.h"
#include "runtime/posix/clock.h"
#include "runtime/posix/file_system.h"
#include "runtime/posix/printer.h"
#include "runtime/posix/terminal.h"
#include "runtime/posix/terminal_screen.h"

namespace runtime::posix {

// The longest command tail that DOS handed a program.
inline constexpr std::size_t command_line_limit = 126;

// The command tail as DOS would have handed it over: the arguments after the
// program's name joined by single blanks, cut to 126 characters.
[[nodiscard]] std::string join_arguments(int argc, const char* const* argv);

// Built once by main from the command tail (the words after the options,
// joined and cut by join_arguments) and the charset the screen is sent in.
// While it lives, SIGPIPE is ignored (a closed pipe on standard output can't
// kill the run) and SIGTERM, SIGHUP and the fatal signals give the terminal
// back before they end the program. The keyboard is taken over only by its
// start(), and given back by its restore() or at the latest when this is
// destroyed.
class PosixPlatform {
 public:
  PosixPlatform(std::string command_line, runtime::Charset charset);
  ~PosixPlatform();
  // The platform refers to the members, so it can't be copied or moved.
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

  [[nodiscard]] runtime::Platform& platform() { return platform_; }

 private:
  struct sigaction previous_sigpipe_ {};
  EndingSignals ending_signals_;
  SystemClock clock_;
  TerminalKeyboard keyboard_;
  TerminalOutput standard_output_;
  TerminalScreen screen_;
  HostFileSystem file_system_;
  LinePrinter printer_;
  runtime::Platform platform_;
};

}  // namespace runtime::posix
