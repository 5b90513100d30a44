// The console screen on a Linux terminal: the screen device that turns the
// model into ANSI/VT sequences with the renderer and writes them to
// standard output, and the terminal's conventions it honours.
//
// - The bytes that give the screen back are handed to the signal path
//   before the first byte that takes the screen over, and follow the
//   model's cursor after that.
// - The screen is drawn on only while the run is in the terminal's
//   foreground process group; in the background no byte is sent, and back
//   in the foreground the whole screen is drawn again from the model.
// - From the first show to the release, a stop (Ctrl+Z, SIGTSTP, SIGTTIN,
//   SIGTTOU; only those whose action is the default, so not the pause
//   request of a keyboard that has been taken) gives the screen back before
//   the program stops; SIGCONT draws it again, and so does SIGWINCH, for the
//   terminal's new size (TIOCGWINSZ, never a query to the terminal).
//
// Like the terminal's other signal state, this is process-wide: one screen
// device draws at a time.
#pragma once

#include <signal.h>

#include "runtime/ansi_renderer.h"
#include "runtime/platform.h"
#include "runtime/posix/terminal.h"

namespace runtime::posix {

// Whether the terminal that TERM names can be drawn on: not when TERM is
// unset, empty or "dumb".
[[nodiscard]] bool term_can_be_drawn_on(const char* term);
// Whether colours may be sent: not when NO_COLOR is set and not empty.
[[nodiscard]] bool colours_wanted(const char* no_color);

// How many times the screen has been resized, continued or given back for a
// stop. A change tells a sleeping keyboard to return, so that the caller
// draws the screen again; async-signal-safe.
[[nodiscard]] unsigned screen_events();

class TerminalScreen final : public runtime::ScreenDevice {
 public:
  TerminalScreen(TerminalOutput& output, runtime::AnsiRenderer::Options options);
  // Puts back the signal handlers if release() has not.
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void show(const runtime::Screen& screen) override;
  void release(const runtime::Screen& screen) override;

 private:
  void take_signals();
  void give_signals_back();

  TerminalOutput& output_;
  runtime::AnsiRenderer renderer_;
  bool sized_ = false;
  bool signals_taken_ = false;
  // SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU as they were before the
  // first show, and which of them this device took.
  struct sigaction previous_[5]{};
  bool taken_[5]{};
};

}  // namespace runtime::posix
