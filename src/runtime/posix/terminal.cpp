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
#include "runtime/posix/clock.h"
#include "runtime/posix/terminal_screen.h"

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
// The ending signals but the real-time ones, by number.
// SIGINT and SIGQUIT end the run like SIGTERM only while the keyboard is not
// taken (standard input is not the console, yet Ctrl+C and Ctrl+\ at the
// controlling terminal still reach the program): the drawn screen's cursor
// and scroll region are given back before the default action. While the
// keyboard is taken they are the break and echo requests.
constexpr int fixed_ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1,
    SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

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

// The kernel's lateness allowance of sleep_piece_ns.
constexpr std::int64_t poll_lateness_per_mille = 1;

// While keys are queued the terminal stays readable, so only the count can
// tell a new key: it is looked at this often.
constexpr std::int64_t slice_ns = 5'000'000;

// A sleep's time limit, from the moment the sleep began.
class SleepLimit {
 public:
  explicit SleepLimit(std::optional<std::int64_t> timeout_ns) {
    clock_gettime(CLOCK_MONOTONIC, &start_);
    if (timeout_ns) {
      timeout_ns_ = std::clamp(*timeout_ns, -span_limit_ns, span_limit_ns);
    }
  }
  // The time left now: none for no limit, 0 or less once it is up.
  [[nodiscard]] std::optional<std::int64_t> left_ns() const {
    if (!timeout_ns_) {
      return std::nullopt;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return *timeout_ns_ - ns_between(start_, now);
  }

 private:
  timespec start_{};
  std::optional<std::int64_t> timeout_ns_;
};

}  // namespace

std::int64_t sleep_piece_ns(std::int64_t left_ns) { return left_ns - left_ns * poll_lateness_per_mille / 1000; }

std::vector<int> ending_signal_numbers() {
  std::vector<int> numbers(std::begin(fixed_ending_signals), std::end(fixed_ending_signals));
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    numbers.push_back(signal_number);
  }
  return numbers;
}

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
  if (!console_ || gone_) {
    return 0;
  }
  int count = 0;
  if (ioctl(keyboard_in, FIONREAD, &count) != 0 || count < 0) {
    // A terminal that has hung up can't count (EIO): no key can come from it.
    gone_ = true;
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
  const SleepLimit limit(timeout_ns);

  // The request signals are blocked from the check of the pending requests
  // until ppoll lets them through atomically, so a request typed in between
  // is not lost and ends the sleep at once. So are a resize and a continue
  // of the screen, which end the sleep for the caller to draw the screen
  // again.
  sigset_t requests = request_set();
  sigaddset(&requests, SIGWINCH);
  sigaddset(&requests, SIGCONT);
  sigset_t outside;
  sigprocmask(SIG_BLOCK, &requests, &outside);
  sigset_t inside = outside;
  for (const int signal_number : request_signals) {
    sigdelset(&inside, signal_number);
  }
  sigdelset(&inside, SIGWINCH);
  sigdelset(&inside, SIGCONT);
  static unsigned screen_events_seen = 0;
  const auto interrupted = [this] { return requests_pending() || screen_events() != screen_events_seen; };

  while (!interrupted()) {
    const std::optional<std::int64_t> left = limit.left_ns();
    if (left && *left <= 0) {
      break;
    }
    if (!console_ || gone_) {
      // Nothing can be typed (standard input is not the keyboard, or a
      // hung-up terminal, which is "ready" for ever): a timed sleep sleeps
      // out its time, one without a limit ends.
      if (!left) {
        break;
      }
      sleep_ns(sleep_piece_ns(*left), &inside);
    } else if (baseline == 0) {
      // Nothing queued at the start of the wait: the first byte makes the
      // terminal readable.
      if (poll_for_key(left, inside)) {
        break;
      }
    } else {
      if (queued() > baseline) {
        break;
      }
      if (!gone_) {
        sleep_ns(std::min(slice_ns, left ? sleep_piece_ns(*left) : slice_ns), &inside);
      }
    }
  }
  screen_events_seen = screen_events();
  sigprocmask(SIG_SETMASK, &outside, nullptr);
}

bool TerminalKeyboard::poll_for_key(std::optional<std::int64_t> left_ns, const sigset_t& mask) {
  const timespec piece = as_timespec(left_ns ? sleep_piece_ns(*left_ns) : 0);
  pollfd keyboard{.fd = keyboard_in, .events = POLLIN, .revents = 0};
  if (ppoll(&keyboard, 1, left_ns ? &piece : nullptr, &mask) <= 0) {
    return false;
  }
  if ((keyboard.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    gone_ = true;
    return false;
  }
  if (queued() > 0) {
    return true;
  }
  // Readable with nothing to count (the byte count failing marks the
  // keyboard gone): look again after a slice rather than spin.
  if (!gone_) {
    sleep_ns(std::min(slice_ns, left_ns ? sleep_piece_ns(*left_ns) : slice_ns), &mask);
  }
  return false;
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

TerminalOutput::TerminalOutput(runtime::Charset charset, bool drawable)
    : terminal_(isatty(screen_out) == 1), console_(terminal_ && drawable), charset_(charset) {}

void TerminalOutput::write(std::string_view text) {
  if (!terminal_ || charset_ == runtime::Charset::Cp437) {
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

void TerminalOutput::write_restore_bytes() { runtime::posix::write_restore_bytes(); }

// ---------------------------------------------------------------------------
// The ending signals.

EndingSignals::EndingSignals() {
  const std::vector<int> ending = ending_signal_numbers();
  struct sigaction action {};
  action.sa_handler = on_ending;
  action.sa_flags = SA_RESETHAND;
  // No request and no second ending signal interrupts the giving back.
  action.sa_mask = signal_set(ending.data(), ending.data() + ending.size());
  for (const int signal_number : request_signals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  previous_.reserve(ending.size());
  for (const int signal_number : ending) {
    struct sigaction previous {};
    sigaction(signal_number, nullptr, &previous);
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    sigaction(signal_number, &action, nullptr);
    previous_.emplace_back(signal_number, previous);
  }
}

EndingSignals::~EndingSignals() {
  for (const auto& [signal_number, previous] : previous_) {
    sigaction(signal_number, &previous, nullptr);
  }
}

}  // namespace runtime::posix
