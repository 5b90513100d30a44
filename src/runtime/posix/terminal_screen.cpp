// The terminal's screen device and its signal handlers.
//
// The handlers only set marks, write the restore bytes that are already
// prepared, and stop the program; the drawing is done by the main line at
// its next show. Everything they touch is a lock-free atomic, or is written
// before the handler that reads it is installed.
#include "runtime/posix/terminal_screen.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

namespace runtime::posix {

namespace {

constexpr int screen_out = 1;

// In the order of TerminalScreen::previous_.
constexpr int screen_signals[] = {SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::size_t continue_slot = 1;
constexpr std::size_t first_stop_slot = 2;

static_assert(std::atomic<unsigned>::is_always_lock_free);

std::atomic<bool> resized{false};
std::atomic<bool> redraw_due{false};
std::atomic<unsigned> events{0};

// The SIGCONT handler found at the first show (the keyboard's, which puts
// the run's terminal mode back), called by this one.
struct sigaction continue_before {};

// Whether the run may draw: standard output's terminal has this program's
// process group in the foreground. A standard output that is not this
// program's controlling terminal has no say.
bool screen_in_foreground() {
  const pid_t foreground = tcgetpgrp(screen_out);
  return foreground == -1 || foreground == getpgrp();
}

void on_resize(int) {
  resized.store(true);
  events.fetch_add(1);
}

void on_continue(int signal_number) {
  redraw_due.store(true);
  events.fetch_add(1);
  if ((continue_before.sa_flags & SA_SIGINFO) == 0 && continue_before.sa_handler != SIG_DFL &&
      continue_before.sa_handler != SIG_IGN) {
    continue_before.sa_handler(signal_number);
  }
}

// Gives the screen back, then stops as the signal's default action would;
// after SIGCONT the program carries on from here, with this handler in
// place again.
void on_stop(int signal_number) {
  const int saved_errno = errno;
  if (screen_in_foreground()) {
    TerminalOutput::write_restore_bytes();
  }
  redraw_due.store(true);
  events.fetch_add(1);

  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  raise(signal_number);  // pending: the signal is blocked while this runs
  sigset_t before;
  sigprocmask(SIG_UNBLOCK, &only, &before);  // stops here
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(signal_number, &ours, nullptr);
  errno = saved_errno;
}

bool handled(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) != 0 || (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN);
}

}  // namespace

bool term_can_be_drawn_on(const char* term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

bool colours_wanted(const char* no_color) { return no_color == nullptr || *no_color == '\0'; }

unsigned screen_events() { return events.load(); }

TerminalScreen::TerminalScreen(TerminalOutput& output, runtime::AnsiRenderer::Options options)
    : output_(output), renderer_(options) {}

TerminalScreen::~TerminalScreen() { give_signals_back(); }

void TerminalScreen::show(const runtime::Screen& screen) {
  if (!signals_taken_) {
    take_signals();
  }
  const bool new_size = resized.exchange(false) || !sized_;
  const bool redraw = redraw_due.exchange(false);
  if (!screen_in_foreground()) {
    // Nothing is sent, and nothing is left to be sent by a signal: the
    // screen belongs to the shell now. Back in the foreground, the whole
    // screen is drawn again.
    renderer_.redraw();
    output_.set_restore_bytes({});
    return;
  }
  if (new_size) {
    winsize size{};
    if (ioctl(screen_out, TIOCGWINSZ, &size) != 0) {
      size = {};
    }
    renderer_.resize(size.ws_row, size.ws_col);
    sized_ = true;
  }
  if (redraw) {
    renderer_.redraw();
  }
  std::string bytes;
  renderer_.update(screen, bytes);
  if (!renderer_.taken()) {
    return;
  }
  std::string restore;
  renderer_.release(screen, restore);
  output_.set_restore_bytes(restore);
  if (!bytes.empty()) {
    output_.write_bytes(bytes);
  }
}

void TerminalScreen::release(const runtime::Screen& screen) {
  std::string bytes;
  if (screen_in_foreground()) {
    renderer_.release(screen, bytes);
  }
  // A signal in the middle of this writes the restore bytes once more,
  // which does no harm; cleared first, it could leave the screen half given
  // back.
  if (!bytes.empty()) {
    output_.write_bytes(bytes);
  }
  output_.set_restore_bytes({});
  give_signals_back();
  renderer_.redraw();
}

void TerminalScreen::take_signals() {
  static_assert(std::size(decltype(previous_){}) == std::size(screen_signals));
  signals_taken_ = true;
  struct sigaction action {};
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(screen_signals); ++i) {
    sigaction(screen_signals[i], nullptr, &previous_[i]);
    if (i >= first_stop_slot && (handled(previous_[i]) || previous_[i].sa_handler == SIG_IGN)) {
      // The keyboard's pause request, or a stop the caller ignores.
      continue;
    }
    if (i == continue_slot) {
      continue_before = previous_[i];
      action.sa_handler = on_continue;
    } else {
      action.sa_handler = i == 0 ? on_resize : on_stop;
    }
    sigaction(screen_signals[i], &action, nullptr);
    taken_[i] = true;
  }
}

void TerminalScreen::give_signals_back() {
  if (!signals_taken_) {
    return;
  }
  for (std::size_t i = std::size(screen_signals); i-- > 0;) {
    if (taken_[i]) {
      sigaction(screen_signals[i], &previous_[i], nullptr);
      taken_[i] = false;
    }
  }
  signals_taken_ = false;
}

}  // namespace runtime::posix
