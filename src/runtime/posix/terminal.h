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
#include <utility>
#include <vector>

#include "runtime/platform.h"

namespace runtime::posix {

// The terminal mode for the run, made from the mode as found: no line
// editing and no echo, signals on and without flushing the type-ahead, flow
// control off so that Ctrl+S can be the pause key, one byte at a time.
// Ctrl+C interrupts (break), Ctrl+S suspends (pause), Ctrl+P quits (echo
// toggle); Ctrl+Z and Ctrl+\ become ordinary keys. Everything else is kept.
[[nodiscard]] termios run_mode_from(const termios& found);

// The kernel may end a poll-type timeout up to 0.1% late (10 ms of a ten-
// second hold). Each piece of a timed sleep therefore asks for the time left
// less that 0.1%: it ends before the deadline, and the next, short piece
// ends within microseconds of it, so a hold takes a few pieces (two or
// three with the kernel's timer slack) and ends on time to a fraction of a
// millisecond. Positive whenever time is left, so no piece is a spin.
[[nodiscard]] std::int64_t sleep_piece_ns(std::int64_t left_ns);

// The signals whose default action ends the process and that the run gives
// the terminal back for: all of them but SIGKILL, which can't be caught, and
// SIGPIPE and SIGXFSZ, which the run ignores (a closed pipe and a file-size
// limit are failures of a write, not ends of the run). The real-time signals
// are among them.
[[nodiscard]] std::vector<int> ending_signal_numbers();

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
  // Sleeps in ppoll, never spinning; a request ends the sleep at once. A
  // terminal that has hung up (POLLHUP or POLLERR, or the byte count
  // failing) is a keyboard that has gone: the sleep lasts its time, or ends
  // at once when it has no limit.
  void sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) override;
  void read_queued() override;
  void discard_typeahead() override;
  [[nodiscard]] bool gone() const override { return gone_; }

 private:
  // One ppoll on the terminal for at most a piece of the time left (none:
  // no limit); says whether a key is there.
  bool poll_for_key(std::optional<std::int64_t> left_ns, const sigset_t& mask);

  bool console_ = false;
  bool started_ = false;
  bool gone_ = false;
  // The handlers of SIGINT, SIGTSTP, SIGQUIT and SIGCONT before start().
  struct sigaction previous_[4]{};
};

// Standard output (fd 1).
class TerminalOutput final : public runtime::StandardOutput {
 public:
  // How many restore bytes are kept; more than any restore sequence needs.
  static constexpr std::size_t restore_capacity = 256;

  // Standard output is the console screen when it is a terminal that can
  // be drawn on; text for a terminal goes out in the charset.
  explicit TerminalOutput(runtime::Charset charset = runtime::Charset::Utf8, bool drawable = true);

  [[nodiscard]] bool is_console() const override { return console_; }
  // Text: on a terminal each code page 437 byte goes out as its glyph in
  // UTF-8 (CR and LF as they are), or as it is in the Cp437 charset; to a
  // file or a pipe the bytes as given.
  void write(std::string_view text) override;
  // Writes the bytes as they are (the screen device's sequences), resuming
  // after signals and partial writes. An output that has gone away (a
  // closed pipe, a hung-up terminal) is ignored.
  void write_bytes(std::string_view bytes);
  // Keeps a copy for the signal path, which writes it to fd 1 when the
  // program is ended by a signal. Bytes beyond restore_capacity are dropped.
  void set_restore_bytes(std::string_view bytes);
  // Writes the restore bytes kept now to fd 1; async-signal-safe.
  static void write_restore_bytes();

 private:
  bool terminal_ = false;
  bool console_ = false;
  runtime::Charset charset_;
};

// While it lives, every signal of ending_signal_numbers() (SIGTERM, SIGHUP,
// SIGUSR1, SIGALRM, the real-time signals, the fatal ones ...; SIGINT and
// SIGQUIT when the keyboard is not taken) first gives the terminal back (the
// keyboard's mode as found, the restore bytes to standard output) and then
// ends the program with the signal's default action. A signal that was
// ignored when the program started (nohup, a door launcher) stays ignored.
class EndingSignals {
 public:
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

 private:
  // The signals taken, each with its handling before.
  std::vector<std::pair<int, struct sigaction>> previous_;
};

}  // namespace runtime::posix
