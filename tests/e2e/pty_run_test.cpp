// The pseudo-terminal runner that the end-to-end tests stand on, tried with
// ordinary programs: exit codes and signals, the screen it reads back, the
// foreground and background groups, the terminal's settings, the keys left
// for the next program, a run at a chosen local time, and the environment
// handed to a program.
#include "support/pty_run.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The shell's own process group and the terminal's foreground group, from
// the kernel's record of the shell, with nothing but the shell itself.
constexpr const char* group_script =
    "read -r pid name state parent group session terminal foreground rest < /proc/$$/stat; "
    "if [ \"$group\" = \"$foreground\" ]; then echo fg; else echo bg; fi";

TEST(PtyRun, ExitCodeScreenAndEnvironment) {
  PtyRun run({.argv = {"/bin/sh", "-c", "printf 'hello %s\\n' \"$FOO\"; pwd; exit 3"},
              .working_directory = "/tmp",
              .environment = {{"FOO", "world"}}});
  const auto status = run.wait_exit(5s);
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->signalled);
  EXPECT_EQ(status->code, 3);
  EXPECT_EQ(run.screen().row_text(1), "hello world");
  EXPECT_EQ(run.screen().row_text(2), "/tmp");
  // The terminal's output processing turns each line feed into CR LF.
  EXPECT_EQ(run.output(), "hello world\r\n/tmp\r\n");
}

TEST(PtyRun, SignalledAndMissingProgram) {
  PtyRun run({.argv = {"sleep", "30"}});
  run.send_signal(SIGTERM);
  const auto status = run.wait_exit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signalled);
  EXPECT_EQ(status->signal, SIGTERM);

  PtyRun missing({.argv = {"/nonexistent/x"}});
  const auto missing_status = missing.wait_exit(5s);
  ASSERT_TRUE(missing_status);
  EXPECT_FALSE(missing_status->signalled);
  EXPECT_EQ(missing_status->code, 127);
}

TEST(PtyRun, CtrlCReachesTheForegroundOnly) {
  // The program says when it runs, so that Ctrl+C can't come before the
  // terminal is its controlling terminal.
  PtyRun run({.argv = {"/bin/sh", "-c", "echo ready; exec sleep 30"}});
  ASSERT_TRUE(run.wait_for_text(1, "ready", 5s));
  run.send("\x03");
  const auto status = run.wait_exit(5s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signalled);
  EXPECT_EQ(status->signal, SIGINT);

  PtyRun background({.argv = {"/bin/sh", "-c", "echo ready; sleep 0.5; exit 4"}, .group = PtyRun::Group::background});
  ASSERT_TRUE(background.wait_for_text(1, "ready", 5s));
  background.send("\x03");
  const auto background_status = background.wait_exit(5s);
  ASSERT_TRUE(background_status);
  EXPECT_FALSE(background_status->signalled);
  EXPECT_EQ(background_status->code, 4);
}

TEST(PtyRun, ForegroundAndBackgroundGroups) {
  PtyRun foreground({.argv = {"/bin/sh", "-c", group_script}});
  ASSERT_TRUE(foreground.wait_exit(5s));
  EXPECT_EQ(foreground.screen().row_text(1), "fg");

  PtyRun background({.argv = {"/bin/sh", "-c", group_script}, .group = PtyRun::Group::background});
  ASSERT_TRUE(background.wait_exit(5s));
  EXPECT_EQ(background.screen().row_text(1), "bg");
  EXPECT_GT(background.pid(), 0);
}

TEST(PtyRun, BackgroundProgramThatSetsTheTerminalIsStopped) {
  PtyRun background({.argv = {"/bin/sh", "-c", "stty -echo; echo done"}, .group = PtyRun::Group::background});
  // Stopped by SIGTTOU at the stty, so it neither ends nor gets to its echo.
  EXPECT_FALSE(background.wait_exit(1s));
  EXPECT_EQ(background.screen().row_text(1), "");
}

TEST(PtyRun, SettingsAndTypeahead) {
  PtyRun fresh({.argv = {"true"}});
  ASSERT_TRUE(fresh.wait_exit(5s));
  const termios defaults = fresh.terminal_settings();

  PtyRun run({.argv = {"/bin/sh", "-c", "stty -icanon -echo min 1; sleep 1; echo ok"}});
  ASSERT_TRUE(run.wait_for([&] { return !(run.terminal_settings().c_lflag & ICANON); }, 3s));
  const termios during = run.terminal_settings();
  run.send("ab\x1b[A");
  run.pump(100);
  EXPECT_EQ(run.queued_input(), 5u);
  ASSERT_TRUE(run.wait_exit(5s));
  EXPECT_EQ(run.screen().row_text(1), "ok");

  // stty changed exactly the two local flags; VMIN was 1 already.
  ASSERT_EQ(defaults.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  char flags[64];
  std::snprintf(flags, sizeof flags, "c_lflag: 0x%x vs 0x%x (ICANON ECHO)", defaults.c_lflag, during.c_lflag);
  EXPECT_EQ(termios_differences(defaults, during), std::vector<std::string>{flags});
  EXPECT_EQ(during.c_lflag, defaults.c_lflag & ~static_cast<tcflag_t>(ICANON | ECHO));

  EXPECT_EQ(run.read_by_next_program(), "ab\x1b[A");
  EXPECT_EQ(run.read_by_next_program(), "");
  EXPECT_EQ(termios_differences(during, run.terminal_settings()), std::vector<std::string>{});
}

TEST(PtyRun, TypeaheadInCanonicalMode) {
  PtyRun run({.argv = {"sleep", "0.3"}});
  run.send("xyz");
  ASSERT_TRUE(run.wait_exit(5s));
  EXPECT_EQ(run.screen().row_text(1), "xyz");  // echoed by the terminal
  EXPECT_EQ(run.queued_input(), 0u);           // no complete line yet
  EXPECT_EQ(run.read_by_next_program(), "xyz");
  EXPECT_TRUE(run.terminal_settings().c_lflag & ICANON);
}

TEST(PtyRun, KillsTheProgramOnDestruction) {
  pid_t foreground_pid = 0;
  {
    PtyRun run({.argv = {"sleep", "30"}});
    foreground_pid = run.pid();
    EXPECT_EQ(::kill(foreground_pid, 0), 0);
  }
  EXPECT_NE(::kill(foreground_pid, 0), 0);

  pid_t background_pid = 0;
  {
    PtyRun run({.argv = {"sleep", "30"}, .group = PtyRun::Group::background});
    background_pid = run.pid();
    EXPECT_EQ(::kill(background_pid, 0), 0);
  }
  // The stand-in shell reaped the program before it ended itself.
  EXPECT_NE(::kill(background_pid, 0), 0);
}

TEST(PtyRun, RunsAtAChosenLocalTime) {
  PtyRun run({.argv = {"date", "+%Y-%m-%d %H:%M"},
              .environment = {{"TZ", "America/New_York"},
                              {"LD_PRELOAD", "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"},
                              {"FAKETIME", "@1996-01-01 12:00:00"},
                              {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}}});
  ASSERT_TRUE(run.wait_exit(5s));
  EXPECT_EQ(run.screen().row_text(1), "1996-01-01 12:00");
}

TEST(EnvironmentWith, KeepsTheTestProcessVariablesAndTheLastOverrideWins) {
  ASSERT_EQ(::setenv("TARVIN_PTY_RUN_KEPT", "kept", 1), 0);
  ASSERT_EQ(::setenv("TARVIN_PTY_RUN_REPLACED", "old", 1), 0);
  const std::vector<std::string> texts =
      environment_with({{"TARVIN_PTY_RUN_REPLACED", "first"}, {"TARVIN_PTY_RUN_REPLACED", "last"}});
  ::unsetenv("TARVIN_PTY_RUN_KEPT");
  ::unsetenv("TARVIN_PTY_RUN_REPLACED");

  EXPECT_EQ(std::count(texts.begin(), texts.end(), "TARVIN_PTY_RUN_KEPT=kept"), 1);
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                          [](const std::string& text) { return text.starts_with("TARVIN_PTY_RUN_REPLACED="); }),
            1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "TARVIN_PTY_RUN_REPLACED=last"), 1);
}

}  // namespace
