// The machine as a Windows console and file system: the Windows adapters of
// every service of the platform seam, owned together for one run.
#pragma once

#include <exception>
#include <string>

#include "runtime/platform.h"
#include "runtime/windows/clock.h"
#include "runtime/windows/file_system.h"
#include "runtime/windows/keyboard.h"
#include "runtime/windows/output.h"
#include "runtime/windows/printer.h"
#include "runtime/windows/screen.h"

namespace runtime::windows {

// Built once by main with the command tail, already cut. While it lives, a
// disk or device condition (no disk in the drive, a drive not ready) fails
// the operation that meets it instead of asking the operator in a message
// box, as the program never asks what to do, and a crash shows no dialog
// either (an unattended BBS event must never wait on one): it gives the
// console back (input mode, cursor, attributes) and ends the program. The
// timer runs at one millisecond. The keyboard is taken over only by its
// start(), and given back by its restore() or at the latest when this is
// destroyed. One platform lives at a time.
class WindowsPlatform {
 public:
  explicit WindowsPlatform(std::string command_line);
  ~WindowsPlatform();
  // The platform refers to the members, so it can't be copied or moved.
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  [[nodiscard]] runtime::Platform& platform() { return platform_; }

 private:
  // Gives the console back for a run that can't go on.
  void abandon();
  static LONG WINAPI on_crash(EXCEPTION_POINTERS* exception);
  static void on_terminate();

  UINT previous_error_mode_ = 0;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter_ = nullptr;
  std::terminate_handler previous_terminate_ = nullptr;
  WindowsClock clock_;
  ConsoleKeyboard keyboard_;
  ConsoleOutput standard_output_;
  ConsoleScreen screen_;
  WindowsFileSystem file_system_;
  PrnPrinter printer_;
  runtime::Platform platform_;
};

}  // namespace runtime::windows
