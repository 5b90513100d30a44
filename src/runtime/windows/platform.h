// The machine as a Windows console and file system: the Windows adapters of
// every service of the platform seam, owned together for one run.
#pragma once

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
// box, as the program never asks what to do; the timer runs at one
// millisecond. The keyboard is taken over only by its start(), and given
// back by its restore() or at the latest when this is destroyed.
class WindowsPlatform {
 public:
  explicit WindowsPlatform(std::string command_line);
  ~WindowsPlatform();
  // The platform refers to the members, so it can't be copied or moved.
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  [[nodiscard]] runtime::Platform& platform() { return platform_; }

 private:
  UINT previous_error_mode_ = 0;
  WindowsClock clock_;
  ConsoleKeyboard keyboard_;
  ConsoleOutput standard_output_;
  ConsoleScreen screen_;
  WindowsFileSystem file_system_;
  PrnPrinter printer_;
  runtime::Platform platform_;
};

}  // namespace runtime::windows
