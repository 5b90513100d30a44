// The console on a Linux terminal: standard input as the keyboard, standard
// output as the screen, and the signal handlers that tie them together.
//
// The keyboard notices key presses without reading them: it watches the
// count of bytes queued on the terminal. Ctrl+C, Ctrl+S and Ctrl+P are taken
// by the terminal as signals for the run (SIGINT, SIGTSTP, SIGQUIT), so they
// are recorded the moment they are typed and never reach the type-ahead.
//
// Signal handlers are process-wide, so the state that they use (the
// terminal's mode as found and for the run, the pending requests, the bytes
// that give the screen back) is process-wide too: one keyboard is started at
// a time, and the last restore bytes set are the ones written.
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/platform.h"

namespace runtime::posix {

// The terminal mode for the run, made from the mode as found: no line
// editing and no echo, signals on and without flushing the type-ahead, flow
// control off so that Ctrl+S can be the pause key, one byte at a time.
// Ctrl+C interrupts (break), Ctrl+S suspends (pause), Ctrl+P quits (echo
// toggle); Ctrl+Z and Ctrl+\ become ordinary keys. Everything else is kept.
[[nodiscard]] termios run_mode_from(const termios& found);

// Standard input (fd 0) as the console keyboard.
class TerminalKeyboard final : public runtime::Keyboard {
 public:
  // Notes whether standard input is the console keyboard: a terminal whose
  // foreground process group is this program's. A program started in the
  // background does not take the terminal over; then every operation below
  // is a no-op and nothing is ever queued.
  TerminalKeyboard();
  // Gives the keyboard back if it is still taken.
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  [[nodiscard]] bool is_console() const override { return console_; }
  // Saves the terminal's mode in order to restore it at exit, installs the
  // request handlers and puts the terminal in the run's mode, without
  // flushing anything typed ahead.
  void start() override;
  // Puts every terminal setting back as found (queued keys stay for the next
  // program), resumes output and puts the signal handlers back. Idempotent.
  void restore() override;
  std::size_t queued() override;
  runtime::Requests take_requests() override;
  [[nodiscard]] bool requests_pending() override;
  // Sleeps in ppoll, never spinning; a request ends the sleep at once.
  void sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) override;
  void read_queued() override;
  void discard_typeahead() override;

 private:
  bool console_ = false;
  bool started_ = false;
  // The handlers of SIGINT, SIGTSTP, SIGQUIT and SIGCONT before start().
  struct sigaction previous_[4]{};
};

// Standard output (fd 1).
class TerminalOutput final : public runtime::StandardOutput {
 public:
  // How many restore bytes are kept; more than any restore sequence needs.
  static constexpr std::size_t restore_capacity = 256;

  TerminalOutput();

  [[nodiscard]] bool is_console() const override { return console_; }
  // Text: on a terminal each code page 437 byte goes out as its glyph in
  // UTF-8 (CR and LF as they are); to a file or a pipe the bytes as given.
  void write(std::string_view text) override;
  // Writes the bytes as they are (the screen device's sequences), resuming
  // after signals and partial writes. An output that has gone away (a
  // closed pipe, a hung-up terminal) is ignored.
  void write_bytes(std::string_view bytes);
  // Keeps a copy for the signal path, which writes it to fd 1 when the
  // program is ended by a signal. Bytes beyond restore_capacity are dropped.
  void set_restore_bytes(std::string_view bytes);

 private:
  bool console_ = false;
};

// While it lives, SIGTERM, SIGHUP, SIGINT and SIGQUIT (when the keyboard is
// not taken) and the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) first give the terminal back (the keyboard's mode
// as found, the restore bytes to standard output) and then end the program
// with the signal's default action. A signal that was ignored when the
// program started (nohup) stays ignored.
class EndingSignals {
 public:
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  struct sigaction previous_[9]{};
};

}  // namespace runtime::posix
