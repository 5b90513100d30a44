// The keyboard, the screen output and the ending signals, on real
// pseudo-terminals and pipes.
//
// Everything that changes the terminal or the signal handlers runs in a child
// process: with a pseudo-terminal as its controlling terminal and standard
// input and output (it is the foreground), or with pipes. The child reports
// each failed check as a line through a pipe, and marks the steps at which
// the test (the parent) types on the terminal's master side.
#include "runtime/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/posix/platform.h"

namespace runtime::posix {
namespace {

constexpr std::int64_t ms = 1'000'000;

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void nap_ms(int milliseconds) {
  const timespec nap{.tv_sec = milliseconds / 1000, .tv_nsec = (milliseconds % 1000) * 1'000'000L};
  nanosleep(&nap, nullptr);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool same_mode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         a.c_line == b.c_line && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

termios mode_now() {
  termios mode{};
  tcgetattr(0, &mode);
  return mode;
}

void (*handler_of(int signal_number))(int) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action.sa_handler;
}

// The child's side: failed checks and marks, one line each.
class Report {
 public:
  explicit Report(int fd) : fd_(fd) {}
  void check(bool ok, const std::string& what) {
    if (!ok) send("FAIL " + what);
  }
  void mark(const std::string& name) { send("@" + name); }

 private:
  void send(std::string line) {
    line += '\n';
    write_all(fd_, line);
  }
  int fd_;
};

// Waits up to `limit` for the keyboard to hold `count` bytes.
bool wait_until_queued(TerminalKeyboard& keyboard, std::size_t count, int limit_ms = 1000) {
  const std::int64_t end = now_ms() + limit_ms;
  while (keyboard.queued() < count) {
    if (now_ms() > end) return false;
    nap_ms(5);
  }
  return true;
}

// How long a sleep took, in milliseconds.
std::int64_t timed_sleep(TerminalKeyboard& keyboard, std::size_t baseline, std::optional<std::int64_t> timeout_ns) {
  const std::int64_t start = now_ms();
  keyboard.sleep_until_key(baseline, timeout_ns);
  return now_ms() - start;
}

// The test's side of a child process.
class Child {
 public:
  enum class Terminal { Pty, Pipes };

  // Runs `body` in a new process. With Terminal::Pty the child leads a new
  // session whose controlling terminal, standard input and output is a new
  // pseudo-terminal; with Terminal::Pipes its standard input is /dev/null
  // and its standard output a pipe. Either way output() collects what it
  // writes there.
  Child(Terminal terminal, const std::function<void(Report&)>& body) {
    int report[2];
    int output[2] = {-1, -1};
    if (pipe(report) != 0) throw std::runtime_error("pipe");
    if (terminal == Terminal::Pipes && pipe(output) != 0) throw std::runtime_error("pipe");
    pid_ = terminal == Terminal::Pty ? forkpty(&output_fd_, nullptr, nullptr, nullptr) : fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      ::close(report[0]);
      if (terminal == Terminal::Pipes) {
        ::close(output[0]);
        dup2(output[1], 1);
        ::close(output[1]);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        ::close(nothing);
      }
      Report reporter(report[1]);
      body(reporter);
      _exit(0);
    }
    ::close(report[1]);
    report_fd_ = report[0];
    if (terminal == Terminal::Pipes) {
      ::close(output[1]);
      output_fd_ = output[0];
    }
  }
  ~Child() {
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (report_fd_ >= 0) ::close(report_fd_);
    if (output_fd_ >= 0) ::close(output_fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the child to reach a mark.
  void await(const std::string& name) {
    const std::int64_t end = now_ms() + 3000;
    while (std::find(marks_.begin(), marks_.end(), name) == marks_.end()) {
      if (report_fd_ < 0 || now_ms() > end) {
        ADD_FAILURE() << "the child did not reach " << name;
        return;
      }
      pump(50);
    }
  }

  // Types on the terminal (the master side of the pseudo-terminal).
  void type(std::string_view bytes) { write_all(output_fd_, bytes); }

  // Waits for the child to end (killing it after a few seconds), reports its
  // failed checks as failures of the test, and returns its wait status.
  int finish() {
    const std::int64_t end = now_ms() + 5000;
    while (report_fd_ >= 0 && now_ms() < end) pump(50);
    if (report_fd_ >= 0) {
      ADD_FAILURE() << "the child did not end in time";
      kill(pid_, SIGKILL);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    finished_ = true;
    // What the child left on its output after its end.
    while (output_fd_ >= 0) pump(0);
    for (const std::string& failure : failures_) ADD_FAILURE() << failure;
    return status;
  }

  [[nodiscard]] const std::string& output() const { return output_; }

 private:
  void pump(int timeout_ms) {
    pollfd fds[2] = {{.fd = report_fd_, .events = POLLIN, .revents = 0},
                     {.fd = output_fd_, .events = POLLIN, .revents = 0}};
    if (poll(fds, 2, timeout_ms) <= 0) {
      if (finished_ && output_fd_ >= 0) {
        ::close(output_fd_);
        output_fd_ = -1;
      }
      return;
    }
    char buffer[4096];
    if (fds[0].revents != 0) {
      const ssize_t got = ::read(report_fd_, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(report_fd_);
        report_fd_ = -1;
      } else {
        pending_.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
          const std::string line = pending_.substr(0, end);
          pending_.erase(0, end + 1);
          if (!line.empty() && line[0] == '@') {
            marks_.push_back(line.substr(1));
          } else {
            failures_.push_back(line);
          }
        }
      }
    }
    if (fds[1].revents != 0) {
      const ssize_t got = ::read(output_fd_, buffer, sizeof buffer);
      if (got <= 0) {
        // The pseudo-terminal reports EIO once its last user has gone.
        ::close(output_fd_);
        output_fd_ = -1;
      } else {
        output_.append(buffer, static_cast<std::size_t>(got));
      }
    }
  }

  pid_t pid_ = -1;
  int report_fd_ = -1;
  int output_fd_ = -1;
  bool finished_ = false;
  std::string pending_;
  std::vector<std::string> marks_;
  std::vector<std::string> failures_;
  std::string output_;
};

void expect_exit_zero(int status) {
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// ---------------------------------------------------------------------------
// The run's mode, as a pure function.

TEST(RunModeFrom, ChangesOnlyWhatTheRunNeeds) {
  termios found{};
  found.c_iflag = ICRNL | IXON | IXANY | BRKINT | IUTF8;
  found.c_oflag = OPOST | ONLCR;
  found.c_cflag = CS8 | CREAD;
  found.c_lflag = ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL;
  found.c_cc[VINTR] = 0x03;
  found.c_cc[VQUIT] = 0x1C;
  found.c_cc[VERASE] = 0x7F;
  found.c_cc[VKILL] = 0x15;
  found.c_cc[VEOF] = 0x04;
  found.c_cc[VSUSP] = 0x1A;
  found.c_cc[VSTART] = 0x11;
  found.c_cc[VSTOP] = 0x13;
  found.c_cc[VMIN] = 0x04;  // as VEOF, as canonical mode leaves it
  found.c_cc[VTIME] = 0x05;

  const termios run = run_mode_from(found);
  EXPECT_EQ(run.c_iflag, static_cast<tcflag_t>(ICRNL | IXANY | BRKINT | IUTF8));
  EXPECT_EQ(run.c_oflag, static_cast<tcflag_t>(OPOST | ONLCR));
  EXPECT_EQ(run.c_cflag, static_cast<tcflag_t>(CS8 | CREAD));
  EXPECT_EQ(run.c_lflag, static_cast<tcflag_t>(ECHOE | ECHOK | IEXTEN | ECHOCTL | ISIG | NOFLSH));
  struct Cc {
    int index;
    cc_t expected;
  };
  const Cc ccs[] = {
      {VINTR, 0x03},  {VQUIT, 0x10}, {VSUSP, 0x13}, {VMIN, 1},      {VTIME, 0},
      {VERASE, 0x7F}, {VKILL, 0x15}, {VEOF, 0x04},  {VSTART, 0x11}, {VSTOP, 0x13},
  };
  for (const Cc& cc : ccs) EXPECT_EQ(run.c_cc[cc.index], cc.expected) << "c_cc[" << cc.index << "]";
}

TEST(RunModeFrom, SetsTheSignalKeysWhateverTheTerminalHadAndKeepsOtherFlagsOff) {
  termios found{};
  found.c_cc[VINTR] = 0x7F;
  found.c_cc[VQUIT] = 0;
  found.c_cc[VSUSP] = 0x1A;
  const termios run = run_mode_from(found);
  EXPECT_EQ(run.c_iflag, 0U);
  EXPECT_EQ(run.c_lflag, static_cast<tcflag_t>(ISIG | NOFLSH));
  EXPECT_EQ(run.c_cc[VINTR], 0x03);
  EXPECT_EQ(run.c_cc[VQUIT], 0x10);
  EXPECT_EQ(run.c_cc[VSUSP], 0x13);
}

// ---------------------------------------------------------------------------
// The keyboard on a pseudo-terminal.

TEST(TerminalKeyboard, StartPutsTheTerminalInTheRunsMode) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    const termios found = mode_now();
    TerminalKeyboard keyboard;
    report.check(keyboard.is_console(), "standard input is the console");
    keyboard.start();
    const termios run = mode_now();
    report.check(same_mode(run, run_mode_from(found)), "the terminal is in the run's mode");
    report.check((run.c_lflag & (ICANON | ECHO)) == 0, "no line editing, no echo");
    report.check((run.c_lflag & (ISIG | NOFLSH)) == (ISIG | NOFLSH), "signals on, no flush");
    report.check(run.c_iflag == (found.c_iflag & ~static_cast<tcflag_t>(IXON)), "input flags but IXON kept");
    report.check(run.c_cc[VINTR] == 0x03 && run.c_cc[VSUSP] == 0x13 && run.c_cc[VQUIT] == 0x10,
                 "Ctrl+C, Ctrl+S, Ctrl+P are the signal keys");
    report.check(run.c_cc[VMIN] == 1 && run.c_cc[VTIME] == 0, "one byte at a time");
    report.check(handler_of(SIGINT) != SIG_DFL && handler_of(SIGTSTP) != SIG_DFL && handler_of(SIGQUIT) != SIG_DFL &&
                     handler_of(SIGCONT) != SIG_DFL,
                 "the request handlers are installed");
    keyboard.restore();
  });
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, AKeyTypedDuringTheSleepEndsItAtOnceAndStaysQueued) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    report.mark("sleeping");
    const std::int64_t took = timed_sleep(keyboard, 0, 2000 * ms);
    report.check(took >= 50, "slept until the key came, took " + std::to_string(took) + " ms");
    report.check(took < 1000, "woke at the key, took " + std::to_string(took) + " ms");
    report.check(keyboard.queued() == 1, "the key is still queued");
    report.check(!keyboard.requests_pending(), "a key is no request");
    keyboard.restore();
  });
  child.await("sleeping");
  nap_ms(100);
  child.type("k");
  expect_exit_zero(child.finish());
  EXPECT_EQ(child.output().find('k'), std::string::npos) << "the key was echoed";
}

TEST(TerminalKeyboard, WithNoTimeLimitTheSleepLastsUntilAKey) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    report.mark("sleeping");
    const std::int64_t took = timed_sleep(keyboard, 0, std::nullopt);
    report.check(took >= 50, "slept until the key came, took " + std::to_string(took) + " ms");
    report.check(keyboard.queued() == 1, "the key is still queued");
    keyboard.restore();
  });
  child.await("sleeping");
  nap_ms(100);
  child.type("\r");
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, WithoutAKeyTheSleepLastsItsTime) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    const std::int64_t took = timed_sleep(keyboard, 0, 200 * ms);
    report.check(took >= 195 && took < 1000, "slept 200 ms, took " + std::to_string(took) + " ms");
    report.check(timed_sleep(keyboard, 0, 0) < 50, "no time: no sleep");
    report.check(timed_sleep(keyboard, 0, -5 * ms) < 50, "a time gone by: no sleep");
    keyboard.restore();
  });
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, KeysTypedBeforeTheSleepDoNotEndItButANewOneDoes) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    report.mark("started");
    report.check(wait_until_queued(keyboard, 1), "the key typed ahead arrived");
    const std::int64_t idle = timed_sleep(keyboard, 1, 300 * ms);
    report.check(idle >= 295 && idle < 1000, "slept its time, took " + std::to_string(idle) + " ms");
    report.mark("sleeping");
    const std::int64_t woken = timed_sleep(keyboard, 1, 2000 * ms);
    report.check(woken >= 50 && woken < 1000, "woke at the new key, took " + std::to_string(woken) + " ms");
    report.check(keyboard.queued() == 2, "both keys are still queued");
    keyboard.restore();
  });
  child.await("started");
  child.type("a");
  child.await("sleeping");
  nap_ms(100);
  child.type("b");
  expect_exit_zero(child.finish());
}

struct KeyCase {
  const char* name;
  char key;
  runtime::Requests expected;
  std::size_t queued;
};

class TerminalKeyboardKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeyboardKey, EndsTheSleepAndIsARequestOrAQueuedKey) {
  const KeyCase c = GetParam();
  Child child(Child::Terminal::Pty, [&c](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    report.mark("sleeping");
    const std::int64_t took = timed_sleep(keyboard, 0, 2000 * ms);
    report.check(took < 1000, "woke at once, took " + std::to_string(took) + " ms");
    // A key that reaches the type-ahead may come a moment after the wake.
    if (c.queued > 0) wait_until_queued(keyboard, c.queued);
    const runtime::Requests taken = keyboard.take_requests();
    report.check(taken.break_request == c.expected.break_request, "break request");
    report.check(taken.pause == c.expected.pause, "pause request");
    report.check(taken.echo_toggle == c.expected.echo_toggle, "echo toggle");
    report.check(!keyboard.requests_pending(), "taking the requests clears them");
    report.check(keyboard.queued() == c.queued, "queued " + std::to_string(keyboard.queued()));
    keyboard.restore();
  });
  child.await("sleeping");
  nap_ms(100);
  child.type(std::string_view(&c.key, 1));
  expect_exit_zero(child.finish());
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeyboardKey,
                         ::testing::Values(KeyCase{"CtrlC", '\x03', {.break_request = true}, 0},
                                           KeyCase{"CtrlS", '\x13', {.pause = true}, 0},
                                           KeyCase{"CtrlP", '\x10', {.echo_toggle = true}, 0},
                                           KeyCase{"CtrlZ", '\x1A', {}, 1}, KeyCase{"CtrlBackslash", '\x1C', {}, 1},
                                           KeyCase{"CtrlQ", '\x11', {}, 1}, KeyCase{"Letter", 'x', {}, 1}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(TerminalKeyboard, ARequestEndsASleepOverQueuedKeysAndTheKeysStay) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    report.mark("started");
    report.check(wait_until_queued(keyboard, 2), "the keys typed ahead arrived");
    report.mark("sleeping");
    const std::int64_t took = timed_sleep(keyboard, 2, 2000 * ms);
    report.check(took < 1000, "woke at the request, took " + std::to_string(took) + " ms");
    report.check(keyboard.take_requests().break_request, "break request");
    report.check(keyboard.queued() == 2, "the keys typed ahead stay");
    keyboard.restore();
  });
  child.await("started");
  child.type("ab");
  child.await("sleeping");
  nap_ms(100);
  child.type("\x03");
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, ARequestPendingBeforeTheSleepEndsItAtOnce) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    raise(SIGTSTP);
    report.check(keyboard.requests_pending(), "the pause request is recorded");
    report.check(timed_sleep(keyboard, 0, 2000 * ms) < 100, "no sleep with baseline 0");
    report.check(timed_sleep(keyboard, 3, 2000 * ms) < 100, "no sleep with keys queued");
    report.check(keyboard.take_requests().pause, "the sleep leaves the request pending");
    keyboard.restore();
  });
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, ReadQueuedDropsWhatIsQueuedAndDiscardDropsEverything) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    TerminalKeyboard keyboard;
    keyboard.start();
    report.mark("started");
    report.check(wait_until_queued(keyboard, 3), "a cursor key's sequence arrived");
    keyboard.read_queued();
    report.check(keyboard.queued() == 0, "the sequence was read");
    // Nothing queued: the read must not wait for a key.
    keyboard.read_queued();
    report.mark("read");
    report.check(wait_until_queued(keyboard, 4), "the keys typed ahead arrived");
    keyboard.discard_typeahead();
    report.check(keyboard.queued() == 0, "the type-ahead is gone");
    keyboard.restore();
  });
  child.await("started");
  child.type("\x1b[A");
  child.await("read");
  child.type("wxyz");
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, RestoreGivesBackEveryTerminalSettingAndTheTypeAhead) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    // A terminal set up unlike the defaults, so that nothing can come back
    // by chance.
    termios unusual = mode_now();
    unusual.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    unusual.c_iflag |= IXON | IXANY;
    unusual.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    unusual.c_cc[VINTR] = 0x7F;
    unusual.c_cc[VQUIT] = 0x1D;
    unusual.c_cc[VSUSP] = 0x19;
    unusual.c_cc[VTIME] = 3;
    tcsetattr(0, TCSANOW, &unusual);
    const termios found = mode_now();
    const auto sigint_before = handler_of(SIGINT);
    const auto sigcont_before = handler_of(SIGCONT);

    TerminalKeyboard keyboard;
    keyboard.start();
    report.check(!same_mode(mode_now(), found), "start changed the mode");
    report.mark("started");
    report.check(wait_until_queued(keyboard, 2), "the keys typed ahead arrived");
    keyboard.restore();
    report.check(same_mode(mode_now(), found), "every setting is as found");
    report.check(keyboard.queued() == 2, "the keys typed ahead stay for the next program");
    report.check(handler_of(SIGINT) == sigint_before && handler_of(SIGCONT) == sigcont_before,
                 "the handlers are as found");
    keyboard.restore();
    report.check(same_mode(mode_now(), found), "a second restore changes nothing");
    // The keyboard can be taken over again after it was given back.
    keyboard.start();
    report.check(!same_mode(mode_now(), found), "start after restore takes the terminal again");
  });
  child.await("started");
  child.type("xy");
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, TheDestructorGivesTheKeyboardBack) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    const termios found = mode_now();
    {
      TerminalKeyboard keyboard;
      keyboard.start();
    }
    report.check(same_mode(mode_now(), found), "every setting is as found");
    report.check(handler_of(SIGINT) == SIG_DFL, "SIGINT has its default action again");
  });
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, AContinueAfterAStopPutsTheRunsModeBack) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    const termios found = mode_now();
    TerminalKeyboard keyboard;
    keyboard.start();
    const termios run = mode_now();
    // The shell puts its own mode back when a job stops.
    tcsetattr(0, TCSANOW, &found);
    raise(SIGCONT);
    report.check(same_mode(mode_now(), run), "the run's mode is back");
    keyboard.restore();
    raise(SIGCONT);
    report.check(same_mode(mode_now(), found), "after the restore a continue changes nothing");
  });
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, AProgramInTheBackgroundDoesNotTakeTheTerminalOver) {
  Child child(Child::Terminal::Pty, [](Report& report) {
    const termios found = mode_now();
    report.mark("ready");
    const pid_t background = fork();
    if (background == 0) {
      // A process group of its own is not the terminal's foreground group.
      setpgid(0, 0);
      TerminalKeyboard keyboard;
      report.check(!keyboard.is_console(), "a background program has no console keyboard");
      keyboard.start();
      report.check(same_mode(mode_now(), found), "the terminal's mode is untouched");
      report.check(handler_of(SIGINT) == SIG_DFL, "no request handler");
      report.check(keyboard.queued() == 0, "nothing is queued for it");
      report.check(timed_sleep(keyboard, 0, std::nullopt) < 50, "no limit: no sleep");
      const std::int64_t took = timed_sleep(keyboard, 0, 150 * ms);
      report.check(took >= 145 && took < 1000, "slept its time, took " + std::to_string(took) + " ms");
      keyboard.read_queued();
      keyboard.discard_typeahead();
      keyboard.restore();
      _exit(0);
    }
    int status = 0;
    waitpid(background, &status, 0);
    report.check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the background program ended");
    // The terminal is still in line mode, which counts a line once it ends.
    TerminalKeyboard keyboard;
    report.check(wait_until_queued(keyboard, 2), "the line typed meanwhile is still there");
  });
  child.await("ready");
  child.type("z\r");
  expect_exit_zero(child.finish());
}

TEST(TerminalKeyboard, WithoutATerminalEverythingIsANoOp) {
  Child child(Child::Terminal::Pipes, [](Report& report) {
    TerminalKeyboard keyboard;
    report.check(!keyboard.is_console(), "/dev/null is no console keyboard");
    keyboard.start();
    report.check(handler_of(SIGINT) == SIG_DFL && handler_of(SIGTSTP) == SIG_DFL, "no request handlers");
    report.check(keyboard.queued() == 0, "nothing queued");
    report.check(timed_sleep(keyboard, 0, std::nullopt) < 50, "no limit: no sleep");
    const std::int64_t took = timed_sleep(keyboard, 0, 150 * ms);
    report.check(took >= 145 && took < 1000, "slept its time, took " + std::to_string(took) + " ms");
    keyboard.read_queued();
    keyboard.discard_typeahead();
    report.check(!keyboard.requests_pending(), "no requests");
    keyboard.restore();
  });
  expect_exit_zero(child.finish());
}

// ---------------------------------------------------------------------------
// Standard output.

TEST(TerminalOutput, IsTheConsoleOnATerminalOnly) {
  Child on_terminal(Child::Terminal::Pty, [](Report& report) {
    report.check(TerminalOutput().is_console(), "a terminal is the console screen");
  });
  expect_exit_zero(on_terminal.finish());
  Child on_pipe(Child::Terminal::Pipes,
                [](Report& report) { report.check(!TerminalOutput().is_console(), "a pipe is no console screen"); });
  expect_exit_zero(on_pipe.finish());
}

TEST(TerminalOutput, WritesEveryByteEvenWhenThePipeIsFull) {
  std::string page;
  for (int i = 0; i < 200'000; ++i) page += static_cast<char>('A' + i % 26);
  Child child(Child::Terminal::Pipes, [&page](Report&) { TerminalOutput().write(page); });
  expect_exit_zero(child.finish());
  EXPECT_EQ(child.output(), page);
}

TEST(TerminalOutput, AClosedPipeUnderThePlatformDoesNotEndTheRun) {
  Child child(Child::Terminal::Pipes, [](Report& report) {
    PosixPlatform posix("", runtime::Charset::Utf8);
    int ends[2];
    if (pipe(ends) != 0) return;
    ::close(ends[0]);
    dup2(ends[1], 1);
    posix.platform().standard_output.write("*Break*");
    report.check(errno == EPIPE, "the write found the pipe closed");
  });
  expect_exit_zero(child.finish());
}

// ---------------------------------------------------------------------------
// The ending signals.

struct EndingCase {
  const char* name;
  int signal_number;
};

class EndingSignal : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingSignal, WritesTheRestoreBytesAndEndsWithTheDefaultAction) {
  const int signal_number = GetParam().signal_number;
  Child child(Child::Terminal::Pipes, [signal_number](Report&) {
    const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
    setrlimit(RLIMIT_CORE, &no_core);
    EndingSignals ending;
    TerminalOutput output;
    output.set_restore_bytes("\x1b[r\x1b[0m\x1b[?25h");
    raise(signal_number);
    _exit(3);
  });
  const int status = child.finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << "wait status " << status;
  EXPECT_EQ(child.output(), "\x1b[r\x1b[0m\x1b[?25h");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         ::testing::Values(EndingCase{"Term", SIGTERM}, EndingCase{"Hup", SIGHUP},
                                           EndingCase{"Segv", SIGSEGV}, EndingCase{"Bus", SIGBUS},
                                           EndingCase{"Fpe", SIGFPE}, EndingCase{"Ill", SIGILL},
                                           EndingCase{"Abrt", SIGABRT}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST(EndingSignals, TheLastRestoreBytesCountAndAreKeptUpToTheCapacity) {
  const std::string long_bytes(TerminalOutput::restore_capacity + 44, 'R');
  Child child(Child::Terminal::Pipes, [&long_bytes](Report&) {
    EndingSignals ending;
    TerminalOutput output;
    output.set_restore_bytes("first");
    output.set_restore_bytes(long_bytes);
    raise(SIGTERM);
    _exit(3);
  });
  const int status = child.finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  EXPECT_EQ(child.output(), std::string(TerminalOutput::restore_capacity, 'R'));
}

TEST(EndingSignals, ASignalIgnoredAtTheStartStaysIgnored) {
  Child child(Child::Terminal::Pipes, [](Report& report) {
    signal(SIGHUP, SIG_IGN);
    EndingSignals ending;
    TerminalOutput().set_restore_bytes("restore");
    raise(SIGHUP);
    report.mark("survived");
  });
  expect_exit_zero(child.finish());
  EXPECT_EQ(child.output(), "");
}

TEST(EndingSignals, TheHandlersAreGivenBackAtTheEnd) {
  Child child(Child::Terminal::Pipes, [](Report& report) {
    {
      EndingSignals ending;
      report.check(handler_of(SIGTERM) != SIG_DFL, "SIGTERM is taken");
    }
    report.check(handler_of(SIGTERM) == SIG_DFL && handler_of(SIGHUP) == SIG_DFL, "given back");
  });
  expect_exit_zero(child.finish());
}

class EndingSignalOnTheConsole : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingSignalOnTheConsole, PutsTheKeyboardBackBeforeTheEnd) {
  const int signal_number = GetParam().signal_number;
  Child child(Child::Terminal::Pty, [signal_number](Report& report) {
    const termios found = mode_now();
    const pid_t program = fork();
    if (program == 0) {
      const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
      setrlimit(RLIMIT_CORE, &no_core);
      EndingSignals ending;
      TerminalKeyboard keyboard;
      keyboard.start();
      TerminalOutput output;
      output.set_restore_bytes("<restored>");
      report.check(!same_mode(mode_now(), found), "the keyboard was taken over");
      raise(signal_number);
      _exit(3);
    }
    int status = 0;
    waitpid(program, &status, 0);
    report.check(WIFSIGNALED(status) && WTERMSIG(status) == signal_number,
                 "ended by the signal, wait status " + std::to_string(status));
    report.check(same_mode(mode_now(), found), "every setting is as found");
  });
  expect_exit_zero(child.finish());
  EXPECT_NE(child.output().find("<restored>"), std::string::npos) << child.output();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalOnTheConsole,
                         ::testing::Values(EndingCase{"Term", SIGTERM}, EndingCase{"Segv", SIGSEGV}),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace runtime::posix
