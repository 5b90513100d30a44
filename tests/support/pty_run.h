// Runs a program in a real pseudo-terminal, as a shell would run it on a
// console, and reads what it draws through a real terminal emulator.
//
// The child gets a new session whose controlling terminal is the pty's
// slave side, on its standard input, output and error. By default it is the
// foreground process group of that terminal, as a command typed at a shell
// prompt; it can also be started in the background, as `command &` would.
// The parent keeps the slave side open, so that after the child has ended
// it can read the terminal's settings and the keys that are still queued
// for the next program, as that program would find them.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vterm_screen.h"

class PtyRun {
 public:
  // foreground: the program leads the terminal's session and is its
  // foreground, as a command typed at a prompt without job control.
  // background: a stand-in shell leads the session and keeps the foreground,
  // the program runs in a process group of its own, as `command &` would.
  // job: as a job-control shell runs a command typed at its prompt: the
  // stand-in shell leads the session and the program's own process group is
  // made the foreground, so the terminal's stop keys stop it (a process
  // group without a parent in the session, like the program in the first
  // case, is never stopped by them).
  enum class Group { foreground, background, job };

  struct Options {
    // argv[0] is the program's path (looked up in PATH when it has no '/').
    std::vector<std::string> argv{};
    // Empty: the parent's working directory.
    std::string working_directory{};
    // Set in the child on top of the parent's environment (TERM=xterm-256color
    // unless given here).
    std::vector<std::pair<std::string, std::string>> environment{};
    // Left out of the child's environment (TERM included).
    std::vector<std::string> unset_environment{};
    int rows = 25;
    int columns = 80;
    // The pty's settings before the child starts; none: the kernel's
    // defaults for a new pty (canonical, echo, signals, IXON, OPOST ONLCR).
    std::optional<termios> settings{};
    Group group = Group::foreground;
    // Resource limits set in the child before the program starts
    // (RLIMIT_FSIZE ...), soft and hard limit alike.
    std::vector<std::pair<int, rlim_t>> limits{};
  };

  struct ExitStatus {
    bool signalled = false;
    int code = 0;    // the exit status when not signalled
    int signal = 0;  // the signal's number when signalled

    friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
  };

  // Starts the program; throws std::runtime_error when the pty or the fork
  // fails. A program that can't be started ends with status 127.
  explicit PtyRun(Options options);
  // Unless the program has ended: kills it and its process group with
  // SIGKILL, and reaps it. The child dies with the test process too.
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Types bytes on the terminal's keyboard (writes them to the master).
  void send(std::string_view bytes);
  // Sends a signal to the program's process.
  void send_signal(int signal);
  // Closes the master side: the terminal hangs up, as when a modem line
  // drops or a terminal window is closed. Nothing can be typed, read or
  // drawn afterwards, and the terminal's settings can't be read any more.
  void hang_up();
  // Gives the terminal a new size, as a terminal window that is resized:
  // the kernel sends SIGWINCH to the terminal's foreground process group,
  // and the emulator takes the new size too.
  void resize(int rows, int columns);
  // Waits up to timeout_ms for output, then reads all that is there into the
  // emulator and the raw log; returns the number of bytes read.
  std::size_t pump(int timeout_ms);
  // Pumps until the predicate holds or the time is up; says whether it held.
  bool wait_for(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
  // Pumps until the row's text contains `text`; says whether it did.
  bool wait_for_text(int row, std::string_view text, std::chrono::milliseconds timeout);
  // Pumps until the program has ended and its output is read; none when it
  // is still running after `timeout`.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds timeout);
  // Whether the program has ended (without waiting).
  [[nodiscard]] bool exited();
  // The CPU time (user and system) the program has used, in seconds: while
  // it runs as /proc counts it (to the kernel's clock tick), after its end
  // exactly, from wait4.
  [[nodiscard]] double cpu_seconds();

  // The emulator that shows what the program drew.
  [[nodiscard]] const VtermScreen& screen() const { return screen_; }
  // Every byte the program wrote to the terminal, as written.
  [[nodiscard]] const std::string& output() const { return output_; }
  // The program's process id (in the background and job cases: the
  // program itself, not the stand-in shell).
  [[nodiscard]] pid_t pid() const { return program_pid_; }

  // The terminal's settings now (tcgetattr on the slave side).
  [[nodiscard]] termios terminal_settings() const;
  // What `stty -g` prints for the terminal now (run with the slave side as
  // its standard input).
  [[nodiscard]] std::string stty_settings() const;
  // Sets them (TCSANOW), as a shell puts its own back when a job stops.
  void set_terminal_settings(const termios& settings);
  // Bytes typed and not yet read by anyone (FIONREAD on the slave side; in
  // canonical mode only complete lines count).
  [[nodiscard]] std::size_t queued_input() const;
  // After the program has ended: reads, as the next program in raw mode
  // would, every byte still queued on the terminal, leaving the terminal's
  // settings as they were.
  std::string read_by_next_program();

 private:
  void reap(int status);

  VtermScreen screen_;
  std::string output_;
  int master_ = -1;
  int slave_ = -1;
  pid_t child_pid_ = -1;    // the process this object forked and reaps
  pid_t program_pid_ = -1;  // the program; equals child_pid_ in the foreground
  std::optional<ExitStatus> exit_status_;
  rusage usage_{};  // of the child, once reaped
};

// For starting a program in another way, e.g. with no terminal at all.

// The test process's environment with the overrides set on it in turn (a
// later one wins), as NAME=value texts in the order of the names.
std::vector<std::string> environment_with(const std::vector<std::pair<std::string, std::string>>& overrides);

// The texts' C strings ended by a null pointer, as execve takes its argument
// and environment lists; good for as long as the texts live unchanged.
std::vector<char*> exec_list(std::vector<std::string>& texts);

// In the child after the fork: every signal's default action and none
// blocked, as a freshly started program expects, whatever the test process
// has set up.
void reset_signals();

// The fields in which two terminal settings differ, one line each, e.g.
// "c_lflag: ICANON ECHO set in first" or "c_cc[VMIN]: 1 vs 0"; empty when
// they are the same.
std::vector<std::string> termios_differences(const termios& first, const termios& second);
