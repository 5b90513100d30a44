// The Windows platform: the adapters set up in the order in which they are
// needed.
#include "runtime/windows/platform.h"

#include <atomic>
#include <cstdlib>
#include <utility>

namespace runtime::windows {

namespace {

// The platform that a crash gives back; set while one lives.
std::atomic<WindowsPlatform*> living{nullptr};

}  // namespace

WindowsPlatform::WindowsPlatform(std::string command_line)
    : previous_error_mode_(SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX | SEM_NOGPFAULTERRORBOX)),
      platform_{.clock = clock_,
                .keyboard = keyboard_,
                .standard_output = standard_output_,
                .screen_device = screen_,
                .file_system = file_system_,
                .printer = printer_,
                .command_line = std::move(command_line)} {
  living.store(this);
  previous_filter_ = SetUnhandledExceptionFilter(&on_crash);
  previous_terminate_ = std::set_terminate(&on_terminate);
}

WindowsPlatform::~WindowsPlatform() {
  keyboard_.restore();
  std::set_terminate(previous_terminate_);
  SetUnhandledExceptionFilter(previous_filter_);
  living.store(nullptr);
  SetErrorMode(previous_error_mode_);
}

void WindowsPlatform::abandon() {
  keyboard_.restore();
  screen_.abandon();
}

LONG WINAPI WindowsPlatform::on_crash(EXCEPTION_POINTERS* /*exception*/) {
  if (WindowsPlatform* platform = living.exchange(nullptr)) {
    platform->abandon();
  }
  // The system ends the process, with the exception's code as its status.
  return EXCEPTION_CONTINUE_SEARCH;
}

void WindowsPlatform::on_terminate() {
  if (WindowsPlatform* platform = living.exchange(nullptr)) {
    platform->abandon();
  }
  std::abort();
}

}  // namespace runtime::windows
