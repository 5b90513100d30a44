// The console screen on a Linux terminal: the screen device that turns the
// model into ANSI/VT sequences with the renderer and writes them to
// standard output, keeping the bytes that give the screen back ready for an
// end by a signal.
#pragma once

#include "runtime/ansi_renderer.h"
#include "runtime/platform.h"
#include "runtime/posix/terminal.h"

namespace runtime::posix {

class TerminalScreen final : public runtime::ScreenDevice {
 public:
  explicit TerminalScreen(TerminalOutput& output);

  // Sends what changed. The bytes that give the screen back are handed to
  // the signal path before the first byte that takes the screen over, and
  // follow the model's cursor after that.
  void show(const runtime::Screen& screen) override;
  void release(const runtime::Screen& screen) override;

 private:
  TerminalOutput& output_;
  runtime::AnsiRenderer renderer_;
};

}  // namespace runtime::posix
