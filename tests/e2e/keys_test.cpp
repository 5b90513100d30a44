// The operator's keys during the ten-second hold of the screen page: any key
// ends it at once and stays for the next program, keys typed before it don't
// end it, Ctrl+C breaks off the run with "*Break*" and the end prompt, Ctrl+S
// holds the run until the next key, Ctrl+P ends the hold without reaching the
// type-ahead, and SIGTERM ends the run with the terminal given back.
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

struct KeyCase {
  const char* name;
  const char* bytes;
};

// Test names and failure messages show the case by its name.
void PrintTo(const KeyCase& test_case, std::ostream* out) { *out << test_case.name; }

// Ctrl+Z and Ctrl+\ are ordinary keys during the run, not signals.
const KeyCase key_cases[] = {
    {"Letter", "z"},
    {"CursorUp", "\x1b[A"},
    {"CtrlZ", "\x1a"},
    {"CtrlBackslash", "\x1c"},
};

class KeyDuringHold : public TarvinTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyDuringHold, EndsItAtOnceAndIsReadByTheNextProgram) {
  PtyRun& run = start({"hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  const auto [status, seconds] = end_with_key(GetParam().bytes);
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.output().find("tarvin: "), std::string::npos) << "a line on standard error";
  EXPECT_EQ(run.read_by_next_program(), GetParam().bytes);
  expect_screen(run.screen(), screen_page(new_year_1996));
  expect_settings_restored();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDuringHold, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using ScreenPageHold = TarvinTest;

// With no key pressed during it, the hold lasts its 182 timer ticks; a key
// typed before the program started does not end it and is left for the next
// program.
TEST_F(ScreenPageHold, LastsTenSecondsAndIgnoresAKeyTypedBefore) {
  PtyRun& run = start({"hello1.bbs"}, new_year_1996_noon, "x");
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  const auto began = Clock::now();
  const auto status = run.wait_exit(15s);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_NEAR(seconds, screen_hold_seconds, hold_tolerance_seconds);
  EXPECT_EQ(run.read_by_next_program(), "x");
  expect_screen(run.screen(), screen_page(new_year_1996));
  EXPECT_TRUE(run.screen().cursor_visible());
  expect_settings_restored();
}

using Break = TarvinTest;

TEST_F(Break, DuringTheHoldShowsBreakAndThePromptThatAKeyAnswers) {
  PtyRun& run = start({"hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  run.send("\x03");
  // "*Break*" at the cursor, which the page left at row 20, column 1; the
  // prompt on the next row; then the program waits for a key, with no limit.
  ASSERT_TRUE(wait_for_hold(21, "Press any key to return to system", Limit::none)) << run.screen().dump();
  EXPECT_EQ(run.screen().row_text(20), "*Break*");
  EXPECT_EQ(run.screen().row_text(21), "Press any key to return to system");
  expect_rows(run.screen(), screen_page(new_year_1996), 1, 19);
  EXPECT_EQ(dir_.names(), std::vector<std::string>{"HELLO1.BBS"});
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));

  const auto [status, seconds] = end_with_key("a");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.output().find("tarvin: "), std::string::npos) << "a line on standard error";
  // The key answered the prompt; neither it nor Ctrl+C is left over.
  EXPECT_EQ(run.read_by_next_program(), "");
  EXPECT_TRUE(run.screen().cursor_visible());
  expect_settings_restored();
}

struct PauseCase {
  const char* name;
  const char* typed_ahead;  // before the program started
  const char* left_over;    // what the next program reads
};

// Test names and failure messages show the case by its name.
void PrintTo(const PauseCase& test_case, std::ostream* out) { *out << test_case.name; }

// The key that ends a pause is swallowed only when nothing was queued as the
// pause began.
const PauseCase pause_cases[] = {
    {"NothingTypedAhead", "", ""},
    {"KeyTypedAhead", "x", "xk"},
};

class PauseDuringHold : public TarvinTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(PauseDuringHold, HoldsTheRunUntilTheNextKey) {
  const PauseCase& pause = GetParam();
  PtyRun& run = start({"hello1.bbs"}, new_year_1996_noon, pause.typed_ahead);
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  run.send("\x13");
  // Ctrl+S ends the wait, and the run is held instead of ending.
  EXPECT_FALSE(run.wait_exit(500ms));
  ASSERT_TRUE(wait_for_sleep()) << "the paused run should sleep";
  const auto [status, seconds] = end_with_key("k");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), pause.left_over);
  expect_screen(run.screen(), screen_page(new_year_1996));
  EXPECT_TRUE(run.screen().cursor_visible());
  expect_settings_restored();
}

INSTANTIATE_TEST_SUITE_P(TypedAhead, PauseDuringHold, ::testing::ValuesIn(pause_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using PrinterEcho = TarvinTest;

// Ctrl+P is the echo-toggle request: like every request it ends the wait at
// once, and it never lands in the type-ahead. Nothing is printed after the
// hold, so the echo has nothing to send to the printer.
TEST_F(PrinterEcho, ToggleEndsTheHoldAndNeverReachesTheNextProgram) {
  PtyRun& run = start({"hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  const auto [status, seconds] = end_with_key("\x10");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "");
  expect_screen(run.screen(), screen_page(new_year_1996));
  expect_settings_restored();
}

using TermSignal = TarvinTest;

TEST_F(TermSignal, DuringTheHoldEndsTheRunByTheSignalWithTheTerminalGivenBack) {
  PtyRun& run = start({"hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  run.send_signal(SIGTERM);
  EXPECT_EQ(describe(run.wait_exit(5s)), "ended by signal " + std::to_string(SIGTERM));
  expect_screen(run.screen(), screen_page(new_year_1996));
  EXPECT_TRUE(run.screen().cursor_visible());
  expect_settings_restored();
}

}  // namespace
}  // namespace e2e
