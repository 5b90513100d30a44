// Runs whose standard output is not the terminal: the pages' print
// statements write their code page 437 bytes and CR LF to standard output,
// nothing is drawn, and the display file is the same. Without any terminal
// the holds run their full length; the run ends with status 0, or with 1 and
// the reason on standard error after the error page.
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

std::string describe_wait_status(int status) {
  if (WIFSIGNALED(status)) {
    return "ended by signal " + std::to_string(WTERMSIG(status));
  }
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

TEST(NoTerminal, PageGoesToStandardOutputAndTheHoldRunsOut) {
  const ScratchDir dir;
  const DetachedRun run = run_detached({"hello1.bbs"}, dir, new_year_1996_noon, StdoutTo::file);
  EXPECT_EQ(describe_wait_status(run.status), "exit status 0");
  EXPECT_NEAR(run.seconds, screen_hold_seconds, hold_tolerance_seconds);
  EXPECT_EQ(run.standard_output, screen_page_bytes(new_year_1996));
  EXPECT_EQ(run.standard_output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"HELLO1.BBS"});
  EXPECT_EQ(read_file(dir / "HELLO1.BBS"), display_file_bytes(new_year_1996));
}

TEST(NoTerminal, NoNameGivesBothPagesOnStandardOutputAndTheErrorHoldRunsOut) {
  const ScratchDir dir;
  const DetachedRun run = run_detached({}, dir, new_year_1996_noon, StdoutTo::pipe);
  EXPECT_EQ(describe_wait_status(run.status), "exit status 1");
  EXPECT_NEAR(run.seconds, error_hold_seconds, hold_tolerance_seconds);
  EXPECT_EQ(run.standard_output, screen_page_bytes(new_year_1996) + error_page_bytes());
  EXPECT_EQ(run.standard_output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.standard_error, "tarvin: no output file name given\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// Standard input is the terminal and standard output a file, as
// `tarvin hello1.bbs > page.txt` typed at a shell prompt: the keyboard is the
// console's, the screen is not.
class StdoutToFile : public TarvinTest {
 protected:
  PtyRun& start_redirected() {
    return start_command({"/bin/sh", "-c", "exec \"$0\" hello1.bbs > page.txt", tarvin_binary});
  }
  // The run is in its hold once the file has been written and the program
  // sleeps.
  bool wait_for_redirected_hold() {
    return run_->wait_for(
        [&] {
          return asleep_in_wait(run_->pid()) && read_file(dir_ / "HELLO1.BBS") == display_file_bytes(new_year_1996);
        },
        10s);
  }
};

TEST_F(StdoutToFile, KeyEndsTheHoldAndNothingIsDrawn) {
  PtyRun& run = start_redirected();
  ASSERT_TRUE(wait_for_redirected_hold()) << read_file(dir_ / "page.txt");
  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "q");
  EXPECT_EQ(read_file(dir_ / "page.txt"), screen_page_bytes(new_year_1996));
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"HELLO1.BBS", "page.txt"}));
  expect_settings_restored();
}

// "*Break*" goes to standard output; the end prompt needs the console's
// screen as well as its keyboard, so there is none.
TEST_F(StdoutToFile, BreakWritesBreakWithoutThePrompt) {
  PtyRun& run = start_redirected();
  ASSERT_TRUE(wait_for_redirected_hold()) << read_file(dir_ / "page.txt");
  const auto [status, seconds] = end_with_key("\x03");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(read_file(dir_ / "page.txt"), screen_page_bytes(new_year_1996) + "*Break*");
  EXPECT_EQ(run.output(), "");
  EXPECT_EQ(run.read_by_next_program(), "");
  expect_settings_restored();
}

}  // namespace
}  // namespace e2e
