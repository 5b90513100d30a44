// The error page in a terminal: every failure shows the same words, light
// grey on black, cell by cell; the run ends with status 0 on a key, or after
// the fifteen-second hold; no file is made and an existing one is left alone.
#include <sys/stat.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

enum class Before { screen_page, nothing };

struct FailureCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* local_time;
  const char* existing_name;  // a read-only file there before the run, or none
  Before shown_before;        // what the error page replaces
};

// Test names and failure messages show the case by its name.
void PrintTo(const FailureCase& test_case, std::ostream* out) { *out << test_case.name; }

const FailureCase failure_cases[] = {
    {"NoName", {}, "1996-01-01 12:00:00", nullptr, Before::screen_page},
    {"InsertedDotMakesASecondDot", {"BULLETIN12.BBS"}, "1996-01-01 12:00:00", nullptr, Before::screen_page},
    {"MissingDirectory", {"NOWHERE\\X.BBS"}, "1996-01-01 12:00:00", nullptr, Before::screen_page},
    {"ReadOnlyFile", {"ro.bbs"}, "1996-01-01 12:00:00", "RO.BBS", Before::screen_page},
    {"ClockYear2079", {"HELLO1.BBS"}, "2079-06-01 12:00:00", nullptr, Before::nothing},
};

const std::string old_contents = "an old page\r\n";

class ErrorPageFor : public TarvinTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ErrorPageFor, ShowsTheSyntaxAndEndsOnAKey) {
  const FailureCase& failure = GetParam();
  if (failure.existing_name != nullptr) {
    write_file(dir_ / failure.existing_name, old_contents);
    ASSERT_EQ(::chmod((dir_ / failure.existing_name).c_str(), 0444), 0);
  }
  PtyRun& run = start(failure.arguments, failure.local_time);
  ASSERT_TRUE(wait_for_hold(16, "YOU MAY USE ANY LEGAL DOS FILENAME")) << run.screen().dump();

  expect_screen(run.screen(), error_page());
  EXPECT_FALSE(run.screen().cursor_visible());
  const std::string& drawn = run.output();
  const auto error_at = drawn.find("ERROR ERROR");
  ASSERT_NE(error_at, std::string::npos);
  if (failure.shown_before == Before::screen_page) {
    // The whole screen page reached the terminal before the error page.
    EXPECT_LT(drawn.find("╓──┐ ╓─╥─┐"), error_at);
    EXPECT_LT(drawn.find("@PAUSE@"), error_at);
  } else {
    for (const auto& [glyph, byte] : banner_glyph_bytes) {
      EXPECT_EQ(drawn.find(glyph), std::string::npos) << glyph << " was drawn";
    }
    EXPECT_EQ(drawn.find("@PAUSE@"), std::string::npos);
    EXPECT_EQ(drawn.find("Day"), std::string::npos);
  }

  const auto [status, seconds] = end_with_key("k");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "k");
  expect_screen(run.screen(), error_page());
  EXPECT_TRUE(run.screen().cursor_visible());
  EXPECT_EQ(run.screen().cursor_row(), 17);
  EXPECT_EQ(run.screen().cursor_column(), 1);
  expect_settings_restored();

  if (failure.existing_name == nullptr) {
    EXPECT_EQ(dir_.names(), std::vector<std::string>{});
  } else {
    EXPECT_EQ(dir_.names(), std::vector<std::string>{failure.existing_name});
    EXPECT_EQ(read_file(dir_ / failure.existing_name), old_contents);
    struct stat file {};
    ASSERT_EQ(::stat((dir_ / failure.existing_name).c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 07777, 0444u);
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, ErrorPageFor, ::testing::ValuesIn(failure_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using ErrorPageHold = TarvinTest;

// With no key pressed during it, the hold lasts its 273 timer ticks; a key
// typed before the program started does not end it and is left for the next
// program.
TEST_F(ErrorPageHold, LastsFifteenSecondsAndIgnoresAKeyTypedBefore) {
  PtyRun& run = start({"BULLETIN12.BBS"}, new_year_1996_noon, "x");
  ASSERT_TRUE(wait_for_hold(16, "YOU MAY USE ANY LEGAL DOS FILENAME")) << run.screen().dump();
  const auto began = Clock::now();
  const auto status = run.wait_exit(20s);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_NEAR(seconds, error_hold_seconds, hold_tolerance_seconds);
  EXPECT_EQ(run.read_by_next_program(), "x");
  expect_screen(run.screen(), error_page());
  expect_settings_restored();
}

}  // namespace
}  // namespace e2e
