// The Windows platform: the adapters set up in the order in which they are
// needed.
#include "runtime/windows/platform.h"

#include <utility>

namespace runtime::windows {

WindowsPlatform::WindowsPlatform(std::string command_line)
    : previous_error_mode_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX)),
      platform_{.clock = clock_,
                .keyboard = keyboard_,
                .standard_output = standard_output_,
                .screen_device = screen_,
                .file_system = file_system_,
                .printer = printer_,
                .command_line = std::move(command_line)} {}

WindowsPlatform::~WindowsPlatform() {
  keyboard_.restore();
  SetErrorMode(previous_error_mode_);
}

}  // namespace runtime::windows
