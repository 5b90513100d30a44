// Signals that end a run (SIGUSR1, SIGALRM, the real-time ones ...) arrive
// during the hold: the terminal is given back exactly as `stty -g` showed it
// before the run, the cursor shown and the scroll region reset, and then the
// run ends by the signal. A signal that was ignored when the run started
// stays ignored.
#include <signal.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

struct SignalCase {
  const char* name;
  int signal;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SignalCase& test_case, std::ostream* out) { *out << test_case.name; }

// The terminal's settings are recorded by the shell on the same terminal
// just before it becomes the program.
std::string recorded_then(const std::string& command) { return "stty -g >stty.before && exec " + command; }

class EndingSignalDuringTheHold : public TarvinTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(EndingSignalDuringTheHold, GivesTheTerminalBackThenEndsByTheSignal) {
  PtyRun& run = start_command({"/bin/sh", "-c", recorded_then(tarvin_binary + " hello1.bbs")});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  EXPECT_FALSE(run.screen().cursor_visible());
  const std::size_t drawn = run.output().size();

  run.send_signal(GetParam().signal);
  EXPECT_EQ(describe(run.wait_exit(5s)), "ended by signal " + std::to_string(GetParam().signal));
  EXPECT_EQ(run.stty_settings(), read_file(dir_ / "stty.before"));
  expect_settings_restored();
  EXPECT_TRUE(run.screen().cursor_visible());
  EXPECT_NE(run.output().find("\x1b[r", drawn), std::string::npos) << "the scroll region was not reset";
  expect_screen(run.screen(), screen_page(new_year_1996));
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalDuringTheHold,
                         ::testing::Values(SignalCase{"Usr1", SIGUSR1}, SignalCase{"Usr2", SIGUSR2},
                                           SignalCase{"Alrm", SIGALRM}, SignalCase{"Vtalrm", SIGVTALRM},
                                           SignalCase{"Prof", SIGPROF}, SignalCase{"Io", SIGIO},
                                           SignalCase{"Pwr", SIGPWR}, SignalCase{"Stkflt", SIGSTKFLT},
                                           SignalCase{"RtMin", SIGRTMIN}, SignalCase{"RtMax", SIGRTMAX}),
                         [](const auto& info) { return std::string(info.param.name); });

using IgnoredSignal = TarvinTest;

TEST_F(IgnoredSignal, StaysIgnoredAndTheHoldGoesOn) {
  PtyRun& run = start_command({"/bin/sh", "-c", "trap '' USR1 ALRM; exec " + tarvin_binary + " hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  run.send_signal(SIGUSR1);
  run.send_signal(SIGALRM);
  EXPECT_FALSE(run.wait_exit(500ms)) << "the run ended on a signal it was started to ignore";
  ASSERT_TRUE(wait_for_sleep()) << "the run should still hold the page";
  const auto [status, seconds] = end_with_key("k");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "k");
  expect_settings_restored();
}

}  // namespace
}  // namespace e2e
