// What the end-to-end tests share: the real program run in a real 80x25
// pseudo-terminal at a chosen local time, a scratch folder for it to write
// in, the pages it must show and the display file it must write, composed by
// hand from the program's fixed texts, and ways to tell when the program has
// begun one of its waits.
//
// The fixed texts come from the expected pages the tests of the pages use
// too: the banner as it looks, in Unicode box-drawing glyphs, and the bytes
// of the display file and of a redirected standard output made from it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_guard.h"
#include "support/expected_pages.h"
#include "support/expected_screen.h"
#include "support/pty_run.h"
#include "support/vterm_screen.h"

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline const std::string tarvin_binary = TARVIN_BINARY;
inline const std::string libfaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// ---------------------------------------------------------------------------
// The fixed texts, shared with the tests of the pages.

using expected::banner_glyph_bytes;
using expected::CounterTexts;
using expected::display_file_bytes;
using expected::error_page_bytes;
using expected::new_year_1996;
using expected::screen_page_bytes;

inline const std::string new_year_1996_noon = "1996-01-01 12:00:00";

// ---------------------------------------------------------------------------
// Screens as they must look: every cell's glyph and PC attribute.

using expected::error_page;
using expected::ExpectedScreen;
using expected::screen_page;

// Compares rows of the terminal's screen with the expected ones, cell by
// cell, and reports each row that differs in its glyphs or its colours.
inline void expect_rows(const VtermScreen& shown, const ExpectedScreen& expected, int first, int last) {
  for (int row = first; row <= last; ++row) {
    std::string glyphs;
    std::string attributes;
    for (int column = 1; column <= ExpectedScreen::columns; ++column) {
      glyphs += shown.glyph(row, column);
      attributes += ExpectedScreen::hex(shown.attribute(row, column));
    }
    EXPECT_EQ(glyphs, expected.row_glyphs(row)) << "glyphs of row " << row;
    EXPECT_EQ(attributes, expected.row_attributes(row)) << "colours of row " << row;
  }
}

// The whole screen, cell by cell.
inline void expect_screen(const VtermScreen& shown, const ExpectedScreen& expected) {
  expect_rows(shown, expected, 1, ExpectedScreen::rows);
}

// After the end: the error page on rows 1 to 16 as it was, and on row 17,
// where the page left the cursor, the one line of standard error, written
// after every byte that gave the terminal back.
inline void expect_error_page_and_reason(const PtyRun& run, const std::string& reason) {
  expect_rows(run.screen(), error_page(), 1, 16);
  EXPECT_EQ(run.screen().row_text(17), reason);
  expect_rows(run.screen(), ExpectedScreen(), 18, 25);
  EXPECT_EQ(run.screen().cursor_row(), 18);
  EXPECT_EQ(run.screen().cursor_column(), 1);
  const std::string& drawn = run.output();
  const std::string line = reason + "\r\n";
  ASSERT_GE(drawn.size(), line.size());
  EXPECT_EQ(drawn.substr(drawn.size() - line.size()), line);
  EXPECT_EQ(drawn.find("tarvin: "), drawn.size() - line.size()) << "the line is written once, at the end";
}

// ---------------------------------------------------------------------------
// Files.

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder for one run, removed with all it holds afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvin-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // The names of the entries, sorted.
  [[nodiscard]] std::vector<std::string> names() const {
    std::vector<std::string> result;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      result.push_back(entry.path().filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
  }

 private:
  std::filesystem::path path_;
};

// ---------------------------------------------------------------------------
// The environment of a run.

using Environment = std::vector<std::pair<std::string, std::string>>;

// The local time starts at `when` ("YYYY-MM-DD hh:mm:ss", New York time) and
// runs on from there; the monotonic clock, which times the waits, stays real.
inline Environment at_local_time(const std::string& when) {
  // A sanitized program must be told that a preloaded library before its
  // run-time is expected.
  std::string asan_options = "verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS"); given != nullptr && *given != '\0') {
    asan_options = std::string(given) + ":" + asan_options;
  }
  return {{"TZ", "America/New_York"},
          {"LD_PRELOAD", libfaketime},
          {"FAKETIME", "@" + when},
          {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
          {"ASAN_OPTIONS", asan_options}};
}

// ---------------------------------------------------------------------------
// The terminal's settings.

// The settings the operator's terminal has before the program starts: the
// kernel's defaults for a new terminal with a few of the operator's own
// choices, so that a program that put back defaults instead of what it found
// would be seen.
inline termios operator_settings() {
  int master = -1;
  int slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  termios settings{};
  ::tcgetattr(slave, &settings);
  ::close(master);
  ::close(slave);
  settings.c_cc[VERASE] = 0x08;  // Backspace erases, as on many consoles
  settings.c_cc[VTIME] = 1;
  settings.c_iflag |= IXANY;
  return settings;
}

// The settings as a terminal holds them once they are set.
inline termios as_held(const termios& settings) {
  int master = -1;
  int slave = -1;
  termios copy = settings;
  if (::openpty(&master, &slave, nullptr, &copy, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  termios held{};
  ::tcgetattr(slave, &held);
  ::close(master);
  ::close(slave);
  return held;
}

// ---------------------------------------------------------------------------
// Telling when the program waits.
//
// A key typed before a wait began does not end it, by design; so a test that
// types a key to end a wait first makes sure that the program is asleep in
// it. The kernel tells which system call a process is blocked in.

struct BlockedCall {
  long number = -1;
  std::vector<unsigned long long> arguments;
};

// The system call the process is blocked in; none while it runs.
inline std::optional<BlockedCall> blocked_call(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") {
    return std::nullopt;
  }
  BlockedCall call;
  try {
    call.number = std::stol(first);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  std::string argument;
  while (call.arguments.size() < 6 && in >> argument) {
    try {
      call.arguments.push_back(std::stoull(argument, nullptr, 16));
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (call.number < 0 || call.arguments.size() < 6) {
    return std::nullopt;
  }
  return call;
}

enum class Limit { any, none };

// Whether the process sleeps waiting for input; with Limit::none, only a wait
// without a time limit counts.
inline bool asleep_in_wait(pid_t pid, Limit limit = Limit::any) {
  const auto call = blocked_call(pid);
  if (!call) {
    return false;
  }
  const auto& argument = call->arguments;
  const bool unlimited_int_timeout = static_cast<int>(argument[2]) == -1;
  switch (call->number) {
    case SYS_ppoll: return limit == Limit::any || argument[2] == 0;
    case SYS_poll: return limit == Limit::any || unlimited_int_timeout;
    case SYS_pselect6:
    case SYS_select: return limit == Limit::any || argument[4] == 0;
    default: return false;
  }
}

// ---------------------------------------------------------------------------
// A run of the program in a terminal.

class TarvinTest : public ::testing::Test {
 protected:
  // Starts `tarvin ARGUMENTS...` in a fresh 80x25 terminal with the
  // operator's settings, in the scratch folder, at the local time `when`.
  // `typed_ahead` is typed at once, before the program has started.
  PtyRun& start(const std::vector<std::string>& arguments, const std::string& when = new_year_1996_noon,
                std::string_view typed_ahead = {}) {
    std::vector<std::string> argv = {tarvin_binary};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return start_command(argv, when, typed_ahead);
  }

  // Starts any command line in the same way (argv[0] a path).
  PtyRun& start_command(const std::vector<std::string>& argv, const std::string& when = new_year_1996_noon,
                        std::string_view typed_ahead = {}) {
    run_ = std::make_unique<PtyRun>(PtyRun::Options{.argv = argv,
                                                    .working_directory = dir_.path().string(),
                                                    .environment = at_local_time(when),
                                                    .settings = operator_settings(),
                                                    .limits = limits_});
    if (!typed_ahead.empty()) {
      run_->send(typed_ahead);
    }
    return *run_;
  }

  // Starts the command line of `options` in the same way, with its terminal
  // size, process group and environment on top of the local time.
  PtyRun& start_with(PtyRun::Options options, const std::string& when = new_year_1996_noon) {
    options.working_directory = dir_.path().string();
    Environment environment = at_local_time(when);
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    options.environment = environment;
    if (!options.settings) {
      options.settings = operator_settings();
    }
    run_ = std::make_unique<PtyRun>(std::move(options));
    return *run_;
  }

  // Waits until the program sleeps in a wait and the screen's row shows the
  // text (the output is written before every wait); says whether it did.
  bool wait_for_hold(int row, std::string_view text, Limit limit = Limit::any) {
    return waited(run_->wait_for(
        [&] {
          return asleep_in_wait(run_->pid(), limit) && run_->screen().row_text(row).find(text) != std::string::npos;
        },
        10s));
  }

  // Waits until the program sleeps in a wait, whatever is on the screen.
  bool wait_for_sleep(Limit limit = Limit::any) {
    return waited(run_->wait_for([&] { return asleep_in_wait(run_->pid(), limit); }, 10s));
  }

  // Passes on whether a wait for the program's sleep succeeded, and says so
  // when it could never have: the kernel may refuse to show a process's
  // system call under a strict ptrace policy.
  bool waited(bool succeeded) {
    if (!succeeded && !run_->exited()) {
      const std::string path = "/proc/" + std::to_string(run_->pid()) + "/syscall";
      std::ifstream probe(path);
      if (std::string word; !(probe >> word)) {
        ADD_FAILURE() << "can't read " << path << ", so a wait of the program can't be seen";
      }
    }
    return succeeded;
  }

  // Types the key and waits for the end; gives the exit status and how long
  // the program took to end after the key.
  std::pair<std::optional<PtyRun::ExitStatus>, double> end_with_key(std::string_view key) {
    const auto typed = Clock::now();
    run_->send(key);
    auto status = run_->wait_exit(5s);
    return {status, std::chrono::duration<double>(Clock::now() - typed).count()};
  }

  // The terminal's settings now are exactly those the operator had.
  void expect_settings_restored() {
    EXPECT_EQ(termios_differences(as_held(operator_settings()), run_->terminal_settings()), std::vector<std::string>{});
  }

  ScratchDir dir_;
  // Resource limits for the runs that start() makes.
  std::vector<std::pair<int, rlim_t>> limits_;
  std::unique_ptr<PtyRun> run_;
};

// How a run ended, in words, so that a wrong end reads well in a failure.
inline std::string describe(const std::optional<PtyRun::ExitStatus>& status) {
  if (!status) {
    return "still running";
  }
  if (status->signalled) {
    return "ended by signal " + std::to_string(status->signal);
  }
  return "exit status " + std::to_string(status->code);
}

// ---------------------------------------------------------------------------
// A run without any terminal: no controlling terminal, standard input from
// /dev/null, standard output to a file or a pipe, standard error to a file.

enum class StdoutTo { file, pipe };

struct DetachedRun {
  int status = -1;  // as waitpid gives it
  std::string standard_output;
  std::string standard_error;
  double seconds = 0;  // from the start to the end
};

inline DetachedRun run_detached(const std::vector<std::string>& arguments, const ScratchDir& dir,
                                const std::string& when, StdoutTo stdout_to) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> argv_texts = {tarvin_binary};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  const std::vector<char*> argv = exec_list(argv_texts);
  std::vector<std::string> environment = environment_with(at_local_time(when));
  const std::vector<char*> envp = exec_list(environment);

  // The output files live beside the scratch folder, not in it.
  const std::string out_path = dir.path().string() + ".stdout";
  const std::string err_path = dir.path().string() + ".stderr";
  const std::string work = dir.path().string();
  int pipe_ends[2] = {-1, -1};
  if (stdout_to == StdoutTo::pipe && ::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe2 failed");
  }

  DetachedRun result;
  const auto started = Clock::now();
  const pid_t test_process = ::getpid();
  ChildGuard child(::fork());
  if (child.pid() < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child.pid() == 0) {
    die_with_parent(test_process);
    ::setsid();  // no controlling terminal
    const int in = ::open("/dev/null", O_RDONLY);
    const int out =
        stdout_to == StdoutTo::pipe ? pipe_ends[1] : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(work.c_str()) != 0) {
      ::_exit(127);
    }
    reset_signals();
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  // The output is read as it comes, and a run that outlasts every hold by
  // far is killed, so that a hanging program fails the test instead of
  // hanging it.
  if (stdout_to == StdoutTo::pipe) {
    ::close(pipe_ends[1]);
  }
  const auto deadline = started + 60s;
  bool reaped = false;
  while (!reaped) {
    if (stdout_to == StdoutTo::pipe && pipe_ends[0] >= 0) {
      pollfd readable{.fd = pipe_ends[0], .events = POLLIN, .revents = 0};
      if (::poll(&readable, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
        if (got > 0) {
          result.standard_output.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
        if (got == 0 || errno != EINTR) {
          ::close(pipe_ends[0]);
          pipe_ends[0] = -1;
        }
      }
    } else {
      ::poll(nullptr, 0, 20);
    }
    if (const auto status = child.poll()) {
      result.status = *status;
      reaped = true;
    } else if (Clock::now() > deadline) {
      ADD_FAILURE() << "the program was still running after a minute";
      result.status = child.kill_and_reap();
      reaped = true;
    }
  }
  if (pipe_ends[0] >= 0) {
    char buffer[4096];
    for (ssize_t got = 0; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
      result.standard_output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
  }
  result.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (stdout_to == StdoutTo::file) {
    result.standard_output = read_file(out_path);
  }
  result.standard_error = read_file(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

// Lengths of the two holds: 182 and 273 ticks of the PC timer at 18.2065 a
// second.
inline constexpr double screen_hold_seconds = 182 / 18.2065;  // 9.9964
inline constexpr double error_hold_seconds = 273 / 18.2065;   // 14.9946
inline constexpr double hold_tolerance_seconds = 0.2;
// A wait that a key ends, ends at once: well within this, which leaves room
// for a loaded machine and a sanitized program's exit.
inline constexpr double at_once_seconds = 2.0;

}  // namespace e2e
