// Runs that are not, or not always, in the terminal's foreground: started in
// the background the program sends the terminal nothing at all and writes
// its file as usual; stopped (Ctrl+Z, SIGTSTP, SIGTTIN, SIGTTOU) while the
// keyboard is not taken it gives the screen back first, and continued in
// the foreground it draws the whole page again.
#include <signal.h>

#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The process's state letter from /proc (R, S, T for stopped, ...).
char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const std::size_t name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() ? '?' : line[name_end + 2];
}

using Background = TarvinTest;

TEST_F(Background, SendsTheTerminalNothingAndWritesTheFile) {
  // With TOSTOP a background program that wrote to the terminal would be
  // stopped, and this run would never end.
  termios settings = operator_settings();
  settings.c_lflag |= TOSTOP;
  PtyRun& run =
      start_with({.argv = {tarvin_binary, "hello1.bbs"}, .settings = settings, .group = PtyRun::Group::background});
  const auto status = run.wait_exit(std::chrono::seconds(20));
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_EQ(run.output(), "") << "no screen byte in the background";
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));
  EXPECT_TRUE(run.screen().cursor_visible());
  EXPECT_EQ(termios_differences(as_held(settings), run.terminal_settings()), std::vector<std::string>{});
}

struct StopCase {
  const char* name;
  const char* key;  // typed at the terminal, or
  int signal;       // sent to the program
};

void PrintTo(const StopCase& test_case, std::ostream* out) { *out << test_case.name; }

const StopCase stop_cases[] = {
    {"CtrlZ", "\x1a", 0},
    {"Sigtstp", nullptr, SIGTSTP},
    {"Sigttin", nullptr, SIGTTIN},
    {"Sigttou", nullptr, SIGTTOU},
};

class Stop : public TarvinTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stop, GivesTheScreenBackAndAContinueDrawsThePageAgain) {
  // Standard input is not the terminal, so the keyboard is not taken and
  // Ctrl+Z is the terminal's stop key, as a job-control shell runs it.
  PtyRun& run = start_with(
      {.argv = {"/bin/sh", "-c", "exec " + tarvin_binary + " HELLO1.BBS </dev/null"}, .group = PtyRun::Group::job});
  ASSERT_TRUE(run.wait_for_text(19, "@PAUSE@", 10s)) << run.screen().dump();
  ASSERT_TRUE(run.wait_for([&] { return read_file(dir_ / "HELLO1.BBS").size() >= 900; }, 10s));
  ASSERT_TRUE(wait_for_sleep());
  const ExpectedScreen page = screen_page(new_year_1996);
  EXPECT_FALSE(run.screen().cursor_visible());

  if (GetParam().key != nullptr) {
    run.send(GetParam().key);
  } else {
    run.send_signal(GetParam().signal);
  }
  ASSERT_TRUE(run.wait_for([&] { return process_state(run.pid()) == 'T'; }, 5s)) << "not stopped";
  run.pump(50);
  EXPECT_TRUE(run.screen().cursor_visible()) << "the screen is given back before the stop";
  EXPECT_NE(run.output().rfind("\x1b[r"), std::string::npos);
  EXPECT_GT(run.output().rfind("\x1b[?7h"), run.output().rfind("\x1b[?7l"));
  // The page stays (the terminal may have echoed "^Z" where its cursor
  // stood, after the page's last row).
  expect_rows(run.screen(), page, 1, 18);

  const std::size_t stopped_at = run.output().size();
  run.send_signal(SIGCONT);
  ASSERT_TRUE(run.wait_for(
      [&] { return run.output().size() > stopped_at && run.output().find("@PAUSE@", stopped_at) != std::string::npos; },
      5s));
  ASSERT_TRUE(wait_for_sleep());
  EXPECT_FALSE(run.exited());
  // The whole page, from what was sent after the continue alone.
  VtermScreen redrawn;
  redrawn.feed(run.output().substr(stopped_at));
  expect_screen(redrawn, page);
  EXPECT_FALSE(redrawn.cursor_visible());
  expect_screen(run.screen(), page);
  EXPECT_FALSE(run.screen().cursor_visible());

  run.send_signal(SIGTERM);
  EXPECT_EQ(describe(run.wait_exit(5s)), "ended by signal " + std::to_string(SIGTERM));
  EXPECT_TRUE(run.screen().cursor_visible());
  expect_settings_restored();
}

using StopFromOutside = TarvinTest;

TEST_F(StopFromOutside, AContinueDrawsThePageAgainAndPutsTheRunsModeBack) {
  // SIGSTOP can't be caught: the screen stays taken while the shell puts
  // its own terminal mode back; the continue brings both back.
  PtyRun& run = start({"hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  const termios run_mode = run.terminal_settings();
  run.send_signal(SIGSTOP);
  ASSERT_TRUE(run.wait_for([&] { return process_state(run.pid()) == 'T'; }, 5s)) << "not stopped";
  run.set_terminal_settings(operator_settings());

  const std::size_t stopped_at = run.output().size();
  run.send_signal(SIGCONT);
  ASSERT_TRUE(run.wait_for(
      [&] { return asleep_in_wait(run.pid()) && run.output().find("@PAUSE@", stopped_at) != std::string::npos; }, 5s));
  VtermScreen redrawn;
  redrawn.feed(run.output().substr(stopped_at));
  expect_screen(redrawn, screen_page(new_year_1996));
  EXPECT_EQ(termios_differences(run_mode, run.terminal_settings()), std::vector<std::string>{});

  // One key, no line end: only the run's mode sees it at once.
  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "q");
  expect_settings_restored();
}

INSTANTIATE_TEST_SUITE_P(Stops, Stop, ::testing::ValuesIn(stop_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
