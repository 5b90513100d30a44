// The console keyboard and screen on a Linux terminal, and the signal
// handlers that record the operator's requests and give the terminal back.
//
// Terminal settings that the keyboard changes for the run, and why:
//   ICANON off   keys are counted as they are typed, not when a line ends
//   ECHO off     a key that ends a wait does not show on the page
//   ISIG on      Ctrl+C, Ctrl+S and Ctrl+P arrive as signals (below)
//   NOFLSH on    those signals do not flush the keys typed ahead
//   IXON off     Ctrl+S is the pause key, not flow control
//   VMIN 1, VTIME 0
//   VINTR  Ctrl+C (0x03)  SIGINT   the break request
//   VSUSP  Ctrl+S (0x13)  SIGTSTP  the pause request
//   VQUIT  Ctrl+P (0x10)  SIGQUIT  the printer-echo toggle
// Every change is made with TCSANOW, which never flushes the type-ahead.
//
// Everything a signal handler touches is a lock-free atomic or is written
// before the atomic that publishes it, and the handlers call only
// async-signal-safe functions.
#include "runtime/posix/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/cp437.h"

namespace runtime::posix {

namespace {

constexpr int keyboard_in = 0;
constexpr int screen_out = 1;

constexpr cc_t ctrl_c = 0x03;
constexpr cc_t ctrl_s = 0x13;
constexpr cc_t ctrl_p = 0x10;

constexpr int request_signals[] = {SIGINT, SIGTSTP, SIGQUIT};
// The request signals and SIGCONT, in the order of TerminalKeyboard::previous_.
constexpr int keyboard_signals[] = {SIGINT, SIGTSTP, SIGQUIT, SIGCONT};
// In the order of EndingSignals::previous_.
// SIGINT and SIGQUIT end the run like SIGTERM only while the keyboard is not
// taken (standard input is not the console, yet Ctrl+C and Ctrl+\ at the
// controlling terminal still reach the program): the drawn screen's cursor
// and scroll region are given back before the default action. While the
// keyboard is taken they are the break and echo requests.
constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

std::atomic<bool> break_requested{false};
std::atomic<bool> pause_requested{false};
std::atomic<bool> echo_toggle_requested{false};

// The keyboard's mode as found and for the run. Written by start() before
// mode_taken is set, read by the handlers only while it is set.
termios found_mode{};
termios run_mode{};
std::atomic<bool> mode_taken{false};

// The bytes that give the screen back, for the signal path. The length is
// cleared while the bytes change, so a handler never writes a half copy.
char restore_bytes[TerminalOutput::restore_capacity];
std::atomic<std::size_t> restore_length{0};

// Changing the terminal's mode from the background would stop the program
// (SIGTTOU), and the mode is then the shell's business anyway.
bool keyboard_in_foreground() {
  const pid_t foreground = tcgetpgrp(keyboard_in);
  return foreground != -1 && foreground == getpgrp();
}

void write_restore_bytes() {
  const std::size_t length = restore_length.load();
  std::size_t done = 0;
  while (done < length) {
    const ssize_t written = ::write(screen_out, restore_bytes + done, length - done);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

void on_request(int signal_number) {
  switch (signal_number) {
    case SIGINT: break_requested.store(true); break;
    case SIGTSTP: pause_requested.store(true); break;
    case SIGQUIT: echo_toggle_requested.store(true); break;
    default: break;
  }
}

// After a stop (SIGSTOP from outside), the shell has put its own mode back;
// the run's mode returns with the program.
void on_continue(int) {
  const int saved_errno = errno;
  if (mode_taken.load() && keyboard_in_foreground()) {
    tcsetattr(keyboard_in, TCSANOW, &run_mode);
  }
  errno = saved_errno;
}

// The handler was installed with SA_RESETHAND, so the signal raised again
// here gets its default action: as soon as the handler returns, since the
// signal is blocked while it runs.
void on_ending(int signal_number) {
  if (mode_taken.load() && keyboard_in_foreground()) {
    tcsetattr(keyboard_in, TCSANOW, &found_mode);
    tcflow(keyboard_in, TCOON);
  }
  write_restore_bytes();
  raise(signal_number);
}

sigset_t signal_set(const int* first, const int* last) {
  sigset_t set;
  sigemptyset(&set);
  for (const int* signal_number = first; signal_number != last; ++signal_number) {
    sigaddset(&set, *signal_number);
  }
  return set;
}

sigset_t request_set() { return signal_set(std::begin(request_signals), std::end(request_signals)); }

std::int64_t monotonic_now_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

timespec as_timespec(std::int64_t ns) {
  ns = std::max<std::int64_t>(ns, 0);
  return {.tv_sec = static_cast<time_t>(ns / 1'000'000'000), .tv_nsec = static_cast<long>(ns % 1'000'000'000)};
}

// A relative sleep with the given signal mask; a signal let through by the
// mask ends it early. (An absolute clock_nanosleep would fail under
// libfaketime, which the tests use to run the program at a chosen date.)
void sleep_ns(std::int64_t ns, const sigset_t* mask) {
  const timespec duration = as_timespec(ns);
  ppoll(nullptr, 0, &duration, mask);
}

// A deadline that never comes: the sleep has no limit.
constexpr std::int64_t no_deadline = std::numeric_limits<std::int64_t>::max();

// The kernel may end a poll-type timeout up to 0.1% late (10 ms of a ten-
// second hold). Each piece of a sleep therefore asks for the time left less
// that 0.1%: it ends before the deadline, and the next, short piece ends
// within microseconds of it. A wait takes two or three pieces.
constexpr std::int64_t poll_lateness_per_mille = 1;

// How long to sleep this time before looking again; none means no limit.
std::optional<std::int64_t> next_piece_ns(std::int64_t deadline_ns) {
  if (deadline_ns == no_deadline) {
    return std::nullopt;
  }
  const std::int64_t left = deadline_ns - monotonic_now_ns();
  return left - left * poll_lateness_per_mille / 1000;
}

}  // namespace

termios run_mode_from(const termios& found) {
  termios mode = found;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  mode.c_lflag |= ISIG | NOFLSH;
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  mode.c_cc[VINTR] = ctrl_c;
  mode.c_cc[VSUSP] = ctrl_s;
  mode.c_cc[VQUIT] = ctrl_p;
  return mode;
}

// ---------------------------------------------------------------------------
// The keyboard.

TerminalKeyboard::TerminalKeyboard() : console_(isatty(keyboard_in) == 1 && keyboard_in_foreground()) {}

TerminalKeyboard::~TerminalKeyboard() { restore(); }

void TerminalKeyboard::start() {
  static_assert(std::size(decltype(previous_){}) == std::size(keyboard_signals));
  if (!console_ || started_ || mode_taken.load()) {
    return;
  }
  if (tcgetattr(keyboard_in, &found_mode) != 0) {
    return;
  }
  run_mode = run_mode_from(found_mode);

  // The handlers come first, so that a Ctrl+S typed as the mode changes is a
  // pause request and does not stop the program.
  struct sigaction action {};
  action.sa_handler = on_request;
  action.sa_flags = SA_RESTART;
  action.sa_mask = request_set();
  for (std::size_t i = 0; i < std::size(request_signals); ++i) {
    sigaction(keyboard_signals[i], &action, &previous_[i]);
  }
  action.sa_handler = on_continue;
  sigaction(SIGCONT, &action, &previous_[std::size(keyboard_signals) - 1]);

  mode_taken.store(true);
  started_ = true;
  tcsetattr(keyboard_in, TCSANOW, &run_mode);
}

void TerminalKeyboard::restore() {
  if (!started_) {
    return;
  }
  if (keyboard_in_foreground()) {
    tcsetattr(keyboard_in, TCSANOW, &found_mode);
    tcflow(keyboard_in, TCOON);
  }
  mode_taken.store(false);
  for (std::size_t i = 0; i < std::size(keyboard_signals); ++i) {
    sigaction(keyboard_signals[i], &previous_[i], nullptr);
  }
  started_ = false;
}

std::size_t TerminalKeyboard::queued() {
  if (!console_) {
    return 0;
  }
  int count = 0;
  if (ioctl(keyboard_in, FIONREAD, &count) != 0 || count < 0) {
    return 0;
  }
  return static_cast<std::size_t>(count);
}

runtime::Requests TerminalKeyboard::take_requests() {
  return {.break_request = break_requested.exchange(false),
          .pause = pause_requested.exchange(false),
          .echo_toggle = echo_toggle_requested.exchange(false)};
}

bool TerminalKeyboard::requests_pending() {
  return break_requested.load() || pause_requested.load() || echo_toggle_requested.load();
}

void TerminalKeyboard::sleep_until_key(std::size_t baseline, std::optional<std::int64_t> timeout_ns) {
  if (!console_) {
    // Nothing can be typed: the wait is only its time.
    if (timeout_ns && *timeout_ns > 0) {
      sleep_ns(*timeout_ns, nullptr);
    }
    return;
  }
  const std::int64_t deadline_ns = timeout_ns ? monotonic_now_ns() + *timeout_ns : no_deadline;

  // The request signals are blocked from the check of the pending requests
  // until ppoll lets them through atomically, so a request typed in between
  // is not lost and ends the sleep at once.
  const sigset_t requests = request_set();
  sigset_t outside;
  sigprocmask(SIG_BLOCK, &requests, &outside);
  sigset_t inside = outside;
  for (const int signal_number : request_signals) {
    sigdelset(&inside, signal_number);
  }

  if (baseline == 0) {
    // Nothing queued at the start of the wait: the first byte makes the
    // terminal readable. The sleep goes in pieces (see next_piece_ns) and
    // ends on a key, a request, or the deadline.
    while (!requests_pending()) {
      const std::optional<std::int64_t> left = next_piece_ns(deadline_ns);
      if (left && *left <= 0) {
        break;
      }
      const timespec limit = as_timespec(left.value_or(0));
      pollfd keyboard{.fd = keyboard_in, .events = POLLIN, .revents = 0};
      const int ready = ppoll(&keyboard, 1, left ? &limit : nullptr, &inside);
      if (ready > 0 && (keyboard.revents & POLLIN) != 0) {
        break;
      }
      // A hung-up terminal is "ready" for ever, and no key can come from it:
      // sleeping out the piece (or until a signal) keeps the wait from
      // spinning.
      if (ready > 0) {
        if (left) {
          sleep_ns(*left, &inside);
        } else {
          ppoll(nullptr, 0, nullptr, &inside);
        }
      }
    }
  } else {
    // Keys already queued keep the terminal readable, so only the count can
    // tell a new key: it is looked at every few milliseconds.
    constexpr std::int64_t slice_ns = 5'000'000;
    while (queued() <= baseline && !requests_pending()) {
      const std::optional<std::int64_t> left = next_piece_ns(deadline_ns);
      if (left && *left <= 0) {
        break;
      }
      sleep_ns(std::min(slice_ns, left.value_or(slice_ns)), &inside);
    }
  }
  sigprocmask(SIG_SETMASK, &outside, nullptr);
}

void TerminalKeyboard::read_queued() {
  // Only what is queued now is read, in pieces no larger than what the
  // terminal says it holds, so the read never waits for a key.
  const std::size_t total = queued();
  std::size_t dropped = 0;
  char buffer[64];
  while (dropped < total) {
    const std::size_t available = std::min(queued(), total - dropped);
    if (available == 0) {
      return;
    }
    const ssize_t got = ::read(keyboard_in, buffer, std::min(available, sizeof buffer));
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return;
    }
    dropped += static_cast<std::size_t>(got);
  }
}

void TerminalKeyboard::discard_typeahead() {
  if (console_) {
    tcflush(keyboard_in, TCIFLUSH);
  }
}

// ---------------------------------------------------------------------------
// The screen.

TerminalOutput::TerminalOutput() : console_(isatty(screen_out) == 1) {}

void TerminalOutput::write(std::string_view text) {
  if (!console_) {
    write_bytes(text);
    return;
  }
  std::string glyphs;
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      glyphs.push_back(c);
    } else {
      append_cp437_utf8(static_cast<std::uint8_t>(c), glyphs);
    }
  }
  write_bytes(glyphs);
}

void TerminalOutput::write_bytes(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(screen_out, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      // A terminal left non-blocking by another program: wait until it
      // takes more.
      pollfd screen{.fd = screen_out, .events = POLLOUT, .revents = 0};
      if (poll(&screen, 1, -1) > 0 && (screen.revents & POLLOUT) != 0) {
        continue;
      }
    }
    // EPIPE (SIGPIPE is ignored) or any other failure: the output has gone.
    return;
  }
}

void TerminalOutput::set_restore_bytes(std::string_view bytes) {
  const std::size_t length = std::min(bytes.size(), restore_capacity);
  restore_length.store(0);
  if (length == 0) {
    // An empty view may have no data at all; there is nothing to copy.
    return;
  }
  std::memcpy(restore_bytes, bytes.data(), length);
  restore_length.store(length);
}

// ---------------------------------------------------------------------------
// The ending signals.

EndingSignals::EndingSignals() {
  static_assert(std::size(decltype(previous_){}) == std::size(ending_signals));
  struct sigaction action {};
  action.sa_handler = on_ending;
  action.sa_flags = SA_RESETHAND;
  // No request and no second ending signal interrupts the giving back.
  action.sa_mask = signal_set(std::begin(ending_signals), std::end(ending_signals));
  for (const int signal_number : request_signals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    sigaction(ending_signals[i], nullptr, &previous_[i]);
    if ((previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(ending_signals[i], &action, nullptr);
  }
}

EndingSignals::~EndingSignals() {
  for (std::size_t i = 0; i < std::size(ending_signals); ++i) {
    sigaction(ending_signals[i], &previous_[i], nullptr);
  }
}

}  // namespace runtime::posix
