// The terminal's screen device on real pipes and pseudo-terminals: the
// terminal's conventions from the environment, the restore bytes ready
// before the screen is taken, the size from the kernel, and text for a
// terminal in its charset.
//
// Everything that changes signal handlers or writes to standard output runs
// in a child process, which is killed and reaped when a test fails.
#include "runtime/posix/terminal_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "runtime/posix/platform.h"
#include "runtime/screen.h"

namespace runtime::posix {
namespace {

void nap_ms(int milliseconds) {
  const timespec nap{.tv_sec = milliseconds / 1000, .tv_nsec = (milliseconds % 1000) * 1'000'000L};
  nanosleep(&nap, nullptr);
}

// A child process whose standard output the test reads: a pipe, or a new
// pseudo-terminal of the given size that is its controlling terminal.
class Child {
 public:
  enum class Output { Pipe, Pty };

  Child(Output output, const std::function<void()>& body, winsize size = {}) {
    int ends[2] = {-1, -1};
    if (output == Output::Pipe && pipe(ends) != 0) throw std::runtime_error("pipe");
    pid_ = output == Output::Pty ? forkpty(&read_fd_, nullptr, nullptr, &size) : fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      if (output == Output::Pipe) {
        dup2(ends[1], 1);
        ::close(ends[0]);
        ::close(ends[1]);
      }
      const rlimit no_core{.rlim_cur = 0, .rlim_max = 0};
      setrlimit(RLIMIT_CORE, &no_core);
      body();
      _exit(0);
    }
    if (output == Output::Pipe) {
      ::close(ends[1]);
      read_fd_ = ends[0];
    }
  }
  ~Child() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    ::close(read_fd_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }

  // Reads what the child writes until it has ended (killing it after five
  // seconds); returns its wait status.
  int finish() {
    for (int rounds = 0; rounds < 500; ++rounds) {
      pollfd readable{.fd = read_fd_, .events = POLLIN, .revents = 0};
      if (poll(&readable, 1, 10) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(read_fd_, buffer, sizeof buffer);
        if (got > 0) {
          output_.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        if (got < 0 && errno == EINTR) continue;
        break;  // the end of the pipe, or EIO once the pty's last user has gone
      }
    }
    // The output ends as the child closes it, a moment before its end.
    int status = 0;
    pid_t reaped = 0;
    for (int rounds = 0; rounds < 500 && (reaped = waitpid(pid_, &status, WNOHANG)) == 0; ++rounds) nap_ms(10);
    if (reaped != pid_) {
      ADD_FAILURE() << "the child did not end in time";
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    reaped_ = true;
    return status;
  }

  [[nodiscard]] const std::string& output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// The page's first cells: a clear, then a glyph in light red.
runtime::Screen small_page() {
  runtime::Screen screen;
  screen.clear(0x07);
  screen.put('P', 0x0C);
  return screen;
}

TEST(TerminalConventions, TermAndNoColorDecideHowTheScreenIsDrawn) {
  const struct {
    const char* term;
    bool drawable;
  } terms[] = {{nullptr, false}, {"", false},    {"dumb", false},           {"xterm-256color", true},
               {"vt100", true},  {"ansi", true}, {"dumb-emacs-ansi", true}, {"linux", true}};
  for (const auto& c : terms) {
    EXPECT_EQ(term_can_be_drawn_on(c.term), c.drawable) << (c.term == nullptr ? "unset" : c.term);
  }
  const struct {
    const char* no_color;
    bool colours;
  } no_colors[] = {{nullptr, true}, {"", true}, {"1", false}, {"0", false}, {"yes", false}};
  for (const auto& c : no_colors) {
    EXPECT_EQ(colours_wanted(c.no_color), c.colours) << (c.no_color == nullptr ? "unset" : c.no_color);
  }
}

// Whether the process sleeps in a write(2).
bool blocked_in_write(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  return (in >> number) && number == "1";
}

// Whether the process has the signal blocked, as while its handler runs.
bool in_handler_of(pid_t pid, int signal_number) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("SigBlk:")) {
      const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
      return (blocked >> (signal_number - 1) & 1) != 0;
    }
  }
  return false;
}

TEST(TerminalScreen, TheRestoreBytesAreReadyBeforeTheFirstByteThatTakesTheScreen) {
  // The pipe is full, so the first bytes of the screen can't go out; a
  // SIGTERM then must still give the screen back.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  Child child(Child::Output::Pipe, [&report] {
    ::close(report[0]);
    EndingSignals ending;
    TerminalOutput output;
    TerminalScreen screen(output, {});
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    while (::write(1, "F", 1) == 1) {
    }
    fcntl(1, F_SETFL, fcntl(1, F_GETFL) & ~O_NONBLOCK);
    (void)!::write(report[1], "full", 4);
    screen.show(small_page());
    _exit(3);
  });
  ::close(report[1]);
  char mark[4];
  ASSERT_EQ(::read(report[0], mark, sizeof mark), 4);
  ::close(report[0]);
  for (int i = 0; i < 300 && !blocked_in_write(child.pid()); ++i) nap_ms(10);
  ASSERT_TRUE(blocked_in_write(child.pid())) << "the child is not blocked in its write";
  kill(child.pid(), SIGTERM);
  // Nothing is read until the handler runs (SIGTERM blocked while it does)
  // and waits in its own write, or the screen's bytes could go out first.
  for (int i = 0; i < 300 && !(in_handler_of(child.pid(), SIGTERM) && blocked_in_write(child.pid())); ++i) {
    nap_ms(10);
  }
  ASSERT_TRUE(in_handler_of(child.pid(), SIGTERM)) << "the signal was not taken";

  const int status = child.finish();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  const std::string& output = child.output();
  const std::size_t filler = output.find_first_not_of('F');
  ASSERT_NE(filler, std::string::npos) << "nothing but the filler: the screen was not given back";
  // The screen's own bytes never went out; the bytes that give it back did:
  // scroll region, margins, the cursor at the model's 1,2, colours, cursor.
  EXPECT_EQ(output.substr(filler), "\x1b[r\x1b[?7h\x1b[1;2H\x1b[0m\x1b[?25h");
}

TEST(TerminalScreen, TheSizeComesFromTheKernelAndAnUnsetSizeIsEightyByTwentyFive) {
  const struct {
    unsigned short rows;
    unsigned short columns;
    std::string_view region;  // the scroll region sent
    bool last_column_drawn;   // the glyph in column 80
  } cases[] = {{0, 0, "\x1b[1;24r", true},
               {25, 80, "\x1b[1;24r", true},
               {20, 40, "\x1b[1;20r", false},
               {50, 132, "\x1b[1;24r", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
    Child child(
        Child::Output::Pty,
        [] {
          TerminalOutput output;
          TerminalScreen screen(output, {});
          runtime::Screen model = small_page();
          model.place(1, 80);
          model.put('Z', 0x0F);
          screen.show(model);
          screen.release(model);
        },
        winsize{.ws_row = c.rows, .ws_col = c.columns, .ws_xpixel = 0, .ws_ypixel = 0});
    const int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_NE(child.output().find(c.region), std::string::npos) << testing::PrintToString(child.output());
    EXPECT_EQ(child.output().find('Z') != std::string::npos, c.last_column_drawn);
    EXPECT_NE(child.output().find('P'), std::string::npos);
  }
}

TEST(PosixPlatform, TermDecidesWhetherTheScreenIsDrawnUnlessTheCharsetIsCp437) {
  const struct {
    const char* term;  // none: unset
    runtime::Charset charset;
    bool drawn;
  } cases[] = {
      {"xterm-256color", runtime::Charset::Utf8, true}, {"dumb", runtime::Charset::Utf8, false},
      {nullptr, runtime::Charset::Utf8, false},         {"dumb", runtime::Charset::Cp437, true},
      {nullptr, runtime::Charset::Cp437, true},         {"ansi", runtime::Charset::Cp437, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.term == nullptr ? "unset" : c.term) +
                 (c.charset == runtime::Charset::Cp437 ? ", cp437" : ", utf-8"));
    Child child(Child::Output::Pty, [&c] {
      if (c.term == nullptr) {
        unsetenv("TERM");
      } else {
        setenv("TERM", c.term, 1);
      }
      PosixPlatform posix("", c.charset);
      runtime::Platform& platform = posix.platform();
      // What a run sends before and after the screen is taken: text, then
      // the page (on a terminal that is drawn on).
      platform.standard_output.write("\xDB\r\n");
      runtime::Screen screen = small_page();
      if (platform.standard_output.is_console()) {
        platform.screen_device.show(screen);
        platform.screen_device.release(screen);
      }
      _exit(platform.standard_output.is_console() == c.drawn ? 0 : 1);
    });
    const int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "is_console() is wrong, wait status " << status;
    const std::string& output = child.output();
    EXPECT_EQ(output.find('\x1b') != std::string::npos, c.drawn) << testing::PrintToString(output);
    EXPECT_EQ(output.substr(0, 4), c.charset == runtime::Charset::Cp437 ? "\xDB\r\r\n" : "\u2588\r") << output;
  }
}

TEST(TerminalOutput, TextGoesToATerminalInItsCharsetAndToAPipeAsItIs) {
  const std::string text = "\xC4\xDB ok\r\n";
  const struct {
    Child::Output output;
    runtime::Charset charset;
    bool drawable;
    std::string_view expected;  // a terminal adds a CR before each LF
    bool console;
  } cases[] = {
      {Child::Output::Pty, runtime::Charset::Utf8, true, "\u2500\u2588 ok\r\r\n", true},
      {Child::Output::Pty, runtime::Charset::Utf8, false, "\u2500\u2588 ok\r\r\n", false},
      {Child::Output::Pty, runtime::Charset::Cp437, true, "\xC4\xDB ok\r\r\n", true},
      {Child::Output::Pipe, runtime::Charset::Utf8, true, "\xC4\xDB ok\r\n", false},
      {Child::Output::Pipe, runtime::Charset::Cp437, true, "\xC4\xDB ok\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.expected));
    Child child(c.output, [&c, &text] {
      TerminalOutput output(c.charset, c.drawable);
      output.write(text);
      _exit(output.is_console() == c.console ? 0 : 1);
    });
    const int status = child.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "is_console() is wrong, wait status " << status;
    EXPECT_EQ(child.output(), c.expected);
  }
}

}  // namespace
}  // namespace runtime::posix
