// A terminal that hangs up under a run that ignores SIGHUP (nohup, a door
// launcher): the keyboard has gone. Nothing spins: the hold sleeps out its
// time, the end prompt and a pause end at once, and the run ends normally.
// The CPU the program uses from the hang-up to its end is measured by the
// kernel (/proc, then wait4).
#include <signal.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

enum class Where { hold, end_prompt, pause };

struct HangUpCase {
  const char* name;
  Where where;
  double at_most_seconds;  // from the hang-up to the end
};

// Test names and failure messages show the case by its name.
void PrintTo(const HangUpCase& test_case, std::ostream* out) { *out << test_case.name; }

const HangUpCase hang_up_cases[] = {
    // Hung up at least 0.1 s into the hold: the rest of it, and no more.
    {"DuringTheHold", Where::hold, screen_hold_seconds - 0.1 + hold_tolerance_seconds},
    {"AtTheEndPrompt", Where::end_prompt, at_once_seconds},
    {"DuringAPause", Where::pause, at_once_seconds},
};

// The most CPU the rest of a run may cost: a sleeping program costs next to
// nothing, a spinning one a whole core.
constexpr double cpu_bound_seconds = 0.050;

class HangUp : public TarvinTest, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(HangUp, CostsNoCpuAndTheRunEndsNormally) {
  const HangUpCase& hang_up = GetParam();
  PtyRun& run = start_command({"/bin/sh", "-c", "trap '' HUP; exec " + tarvin_binary + " hello1.bbs"});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  switch (hang_up.where) {
    case Where::hold: run.pump(100); break;
    case Where::end_prompt:
      run.send("\x03");
      ASSERT_TRUE(wait_for_hold(21, "Press any key to return to system", Limit::none)) << run.screen().dump();
      break;
    case Where::pause:
      run.send("\x13");
      ASSERT_FALSE(run.wait_exit(300ms));
      ASSERT_TRUE(wait_for_sleep(Limit::none)) << "the paused run should sleep";
      break;
  }
  const double cpu_before = run.cpu_seconds();
  const auto hung_up = Clock::now();
  run.hang_up();

  const auto status = run.wait_exit(20s);
  const double seconds = std::chrono::duration<double>(Clock::now() - hung_up).count();
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, hang_up.at_most_seconds);
  const double cpu = run.cpu_seconds() - cpu_before;
  EXPECT_LT(cpu, cpu_bound_seconds) << "seconds of CPU after the hang-up";
  // The page was written before the hold.
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));
}

INSTANTIATE_TEST_SUITE_P(Where, HangUp, ::testing::ValuesIn(hang_up_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
