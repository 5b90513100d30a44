// Whole runs on the fake platform: what the console shows, what the file
// system holds, how long the final wait lasts, and the exit status, on the
// normal path, the error page, the break and the fatal path.
#include "bulletin/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_platform.h"
#include "screen_rows.h"
#include "support/expected_pages.h"

namespace {

using expected::row_text;
using Call = fakes::MemoryFileSystem::Call;

const char* const display_path = "/bbs/display/HELLO1.BBS";

// 182 and 273 ticks of the PC timer (65536 / 1193182 s each), with room for
// the few microseconds that the fake clock moves on every reading.
constexpr std::int64_t ten_seconds_low_ns = 9'996'400'000;
constexpr std::int64_t ten_seconds_high_ns = 9'996'500'000;
constexpr std::int64_t fifteen_seconds_low_ns = 14'994'600'000;
constexpr std::int64_t fifteen_seconds_high_ns = 14'994'700'000;

// A printer that takes `limit` bytes and then can't be written any more.
class LimitedPrinter : public runtime::PrinterDevice {
 public:
  std::string printed;
  std::size_t limit = SIZE_MAX;

  bool write(std::string_view bytes) override {
    if (printed.size() + bytes.size() > limit) {
      return false;
    }
    printed += bytes;
    return true;
  }
};

// One run's fake machine, started as TARVIN hello1.bbs on 1 January 1996 at
// noon in /bbs/display.
struct Session {
  fakes::FakePlatform fake;
  LimitedPrinter printer;
  runtime::Platform platform{.clock = fake.clock,
                             .keyboard = fake.keyboard,
                             .standard_output = fake.output,
                             .screen_device = fake.screen,
                             .file_system = fake.file_system,
                             .printer = printer,
                             .command_line = " hello1.bbs"};
  std::unique_ptr<runtime::Runtime> services;
  std::int64_t started_ns = fake.clock.monotonic;

  // The whole program.
  int run_program() {
    started_ns = fake.clock.monotonic;
    return bulletin::run_program(platform);
  }
  // The main line on services kept for the test, so that the screen model
  // can be read afterwards.
  int run_main_line() {
    started_ns = fake.clock.monotonic;
    services = std::make_unique<runtime::Runtime>(platform);
    services->start();
    return bulletin::run_main_line(*services);
  }
  [[nodiscard]] const runtime::Screen& screen() const { return services->console().screen(); }

  // A moment of the monotonic clock, seconds from the start of the run.
  [[nodiscard]] std::int64_t at(double seconds) const { return started_ns + static_cast<std::int64_t>(seconds * 1e9); }
  [[nodiscard]] std::int64_t elapsed_ns() const { return fake.clock.monotonic - started_ns; }

  // The operator presses Ctrl+Break.
  void break_at(double seconds) {
    runtime::Requests requests;
    requests.break_request = true;
    fake.keyboard.request_at(at(seconds), requests);
  }
  // The operator presses Ctrl+PrtSc before the run begins.
  void echo_from_start() {
    runtime::Requests requests;
    requests.echo_toggle = true;
    fake.keyboard.request_at(fake.clock.monotonic, requests);
  }
};

class RunTest : public ::testing::Test, protected Session {
 protected:
  // What the default run (1 January 1996) writes, and the error page, each
  // with CR LF line ends.
  const std::string page_1996 = expected::screen_page_bytes(expected::new_year_1996);
  const std::string file_1996 = expected::display_file_bytes(expected::new_year_1996);
  const std::string error_page = expected::error_page_bytes();
};

constexpr std::string_view prompt = "Press any key to return to system";

void expect_screen_page_on(const runtime::Screen& screen) {
  const std::vector<std::string> rows = expected::screen_page_rows(expected::new_year_1996);
  for (int row = 1; row <= 19; ++row) {
    EXPECT_EQ(row_text(screen, row), rows[row - 1].substr(0, rows[row - 1].find_last_not_of(' ') + 1)) << "row " << row;
  }
  for (int row = 20; row <= 25; ++row) {
    EXPECT_EQ(row_text(screen, row), "") << "row " << row;
  }
}

void expect_error_page_on(const runtime::Screen& screen) {
  const std::vector<std::string> rows = expected::error_page_rows();
  EXPECT_EQ(row_text(screen, 1), "");
  for (int row = 2; row <= 16; ++row) {
    EXPECT_EQ(row_text(screen, row), rows[row - 2]) << "row " << row;
  }
  for (int row = 17; row <= 25; ++row) {
    EXPECT_EQ(row_text(screen, row), "") << "row " << row;
  }
  EXPECT_EQ(screen.cursor_row(), 17);
  EXPECT_EQ(screen.cursor_column(), 1);
}

// ---- The normal run -------------------------------------------------------

TEST_F(RunTest, AValidNameWritesTheDisplayFileAndHoldsThePageTenSeconds) {
  EXPECT_EQ(run_program(), 0);
  ASSERT_EQ(fake.file_system.files.size(), 1U);
  ASSERT_TRUE(fake.file_system.files.contains(display_path));
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996);
  EXPECT_EQ(fake.file_system.open_handles(), 0);
  EXPECT_GE(elapsed_ns(), ten_seconds_low_ns);
  EXPECT_LT(elapsed_ns(), ten_seconds_high_ns);
  EXPECT_EQ(fake.clock.local_readings, 1);
  EXPECT_TRUE(fake.keyboard.started);
  EXPECT_TRUE(fake.keyboard.restored);
  EXPECT_EQ(fake.keyboard.read, "");
}

TEST_F(RunTest, AValidNameLeavesTheScreenPageOnTheConsoleWithoutAPrompt) {
  EXPECT_EQ(run_main_line(), 0);
  expect_screen_page_on(screen());
  EXPECT_EQ(screen().cursor_row(), 20);
  EXPECT_EQ(screen().cursor_column(), 1);
}

TEST_F(RunTest, OnAStandardOutputThatIsNotTheConsoleThePageIsItsBytesAndLineEnds) {
  fake.output.console = false;
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.output.written, page_1996);
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996);
}

TEST_F(RunTest, AKeyTypedDuringTheHoldEndsItAndStaysQueued) {
  fake.keyboard.type_at(at(3.0), "x");
  EXPECT_EQ(run_program(), 0);
  EXPECT_GE(elapsed_ns(), 3'000'000'000);
  EXPECT_LT(elapsed_ns(), 3'001'000'000);
  EXPECT_EQ(fake.keyboard.queue, "x");
  EXPECT_EQ(fake.keyboard.read, "");
  EXPECT_EQ(fake.keyboard.discarded, "");
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996);
}

TEST_F(RunTest, AKeyTypedBeforeTheHoldDoesNotEndIt) {
  fake.keyboard.type_at(fake.clock.monotonic, "y");
  EXPECT_EQ(run_program(), 0);
  EXPECT_GE(elapsed_ns(), ten_seconds_low_ns);
  EXPECT_LT(elapsed_ns(), ten_seconds_high_ns);
  EXPECT_EQ(fake.keyboard.queue, "y");
}

TEST_F(RunTest, TheNameIsTheTailWithoutItsLeadingAndTrailingBlanksInUpperCase) {
  const char* const tails[] = {" hello1.bbs", "hello1.bbs   ", "   HELLO1.BBS", " Hello1.Bbs"};
  for (const char* tail : tails) {
    SCOPED_TRACE(std::string("tail \"") + tail + "\"");
    Session session;
    session.platform.command_line = tail;
    EXPECT_EQ(session.run_program(), 0);
    ASSERT_EQ(session.fake.file_system.files.size(), 1U);
    ASSERT_TRUE(session.fake.file_system.files.contains(display_path));
    EXPECT_EQ(session.fake.file_system.files.at(display_path).data, file_1996);
  }
}

TEST_F(RunTest, AnExistingLongerFileHoldsExactlyTheNewPage) {
  fake.file_system.files[display_path] = {std::string(3000, 'x'), false};
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996);
}

TEST_F(RunTest, TwoRunsOnTheSameDayWriteTheSameFile) {
  Session morning;
  morning.fake.clock.now = {1996, 1, 1, 0, 0, 0};
  Session evening;
  evening.fake.clock.now = {1996, 1, 1, 23, 57, 11};
  EXPECT_EQ(morning.run_program(), 0);
  EXPECT_EQ(evening.run_program(), 0);
  EXPECT_EQ(morning.fake.file_system.files.at(display_path).data, file_1996);
  EXPECT_EQ(evening.fake.file_system.files.at(display_path).data, file_1996);
}

// ---- The error page -------------------------------------------------------

TEST_F(RunTest, NoNameShowsTheScreenPageThenTheErrorPageAndCreatesNothing) {
  platform.command_line = "";
  fake.output.console = false;
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.output.written, page_1996 + error_page);
  EXPECT_TRUE(fake.file_system.files.empty());
  EXPECT_GE(elapsed_ns(), fifteen_seconds_low_ns);
  EXPECT_LT(elapsed_ns(), fifteen_seconds_high_ns);
  EXPECT_EQ(fake.keyboard.read, "");
}

TEST_F(RunTest, AKeyTypedDuringTheErrorPageHoldEndsIt) {
  platform.command_line = "";
  fake.keyboard.type_at(at(4.0), "z");
  EXPECT_EQ(run_main_line(), 0);
  expect_error_page_on(screen());
  EXPECT_GE(elapsed_ns(), 4'000'000'000);
  EXPECT_LT(elapsed_ns(), 4'001'000'000);
  EXPECT_EQ(fake.keyboard.queue, "z");
}

TEST_F(RunTest, UnusableNamesShowTheErrorPageAndCreateNothing) {
  // No name, a name that breaks the DOS rules, a directory that isn't
  // there, a wildcard, a tab that is part of the name.
  const char* const tails[] = {
      "", "   ", " BULLETIN12.BBS", " \\NODIR\\HELLO1.BBS", " nodir/hello1.bbs", " *.BBS", " \thello1.bbs",
  };
  for (const char* tail : tails) {
    SCOPED_TRACE(std::string("tail \"") + tail + "\"");
    Session session;
    session.platform.command_line = tail;
    EXPECT_EQ(session.run_main_line(), 0);
    expect_error_page_on(session.screen());
    EXPECT_TRUE(session.fake.file_system.files.empty());
    EXPECT_EQ(session.fake.file_system.open_handles(), 0);
    EXPECT_GE(session.elapsed_ns(), fifteen_seconds_low_ns);
    EXPECT_LT(session.elapsed_ns(), fifteen_seconds_high_ns);
  }
}

TEST_F(RunTest, AReadOnlyFileIsLeftUnchanged) {
  fake.file_system.files[display_path] = {"yesterday's page", true};
  EXPECT_EQ(run_main_line(), 0);
  expect_error_page_on(screen());
  EXPECT_EQ(fake.file_system.files.at(display_path).data, "yesterday's page");
  EXPECT_TRUE(fake.file_system.files.at(display_path).read_only);
  EXPECT_EQ(fake.file_system.open_handles(), 0);
}

TEST_F(RunTest, AClockYearOf2079ShowsOnlyTheErrorPageAndWritesNoFile) {
  fake.clock.now = {2079, 1, 1, 0, 0, 0};
  fake.output.console = false;
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.output.written, error_page);
  EXPECT_TRUE(fake.file_system.files.empty());
  EXPECT_TRUE(fake.file_system.calls.empty());
  EXPECT_GE(elapsed_ns(), fifteen_seconds_low_ns);
  EXPECT_LT(elapsed_ns(), fifteen_seconds_high_ns);
}

TEST_F(RunTest, AClockYearOf2079LeavesTheErrorPageInLightGrey) {
  fake.clock.now = {2079, 1, 1, 0, 0, 0};
  EXPECT_EQ(run_main_line(), 0);
  expect_error_page_on(screen());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen().cell(row, column).attribute, 0x07) << row << "," << column;
    }
  }
}

TEST_F(RunTest, AFullDiskClosesTheFileAtOnceAndTheEndLeavesItAlone) {
  fake.file_system.space = 100;
  EXPECT_EQ(run_main_line(), 0);
  expect_error_page_on(screen());
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996.substr(0, 100));
  EXPECT_EQ(fake.file_system.open_handles(), 0);
  const std::vector<Call> calls = {Call::Open, Call::Lock, Call::Cut, Call::Write, Call::Close};
  EXPECT_EQ(fake.file_system.calls, calls);
}

TEST_F(RunTest, ARefusedWriteLeavesTheFileOpenUntilTheEndClosesIt) {
  fake.file_system.files[display_path] = {"yesterday's page", false};
  fake.file_system.refuse(Call::Write, 1, runtime::Refusal::Locked);
  EXPECT_EQ(run_main_line(), 0);
  expect_error_page_on(screen());
  // The old contents went at the write-out; nothing reached the disk.
  EXPECT_EQ(fake.file_system.files.at(display_path).data, "");
  EXPECT_EQ(fake.file_system.open_handles(), 0);
  ASSERT_FALSE(fake.file_system.calls.empty());
  EXPECT_EQ(fake.file_system.calls.back(), Call::Close);
}

TEST_F(RunTest, AFailureAtTheCloseShowsTheErrorPageWithTheFileWrittenAndClosed) {
  fake.file_system.refuse(Call::SeekEnd, 1, runtime::Refusal::SeekFailed);
  fake.output.console = false;
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.output.written, page_1996 + error_page);
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996);
  EXPECT_EQ(fake.file_system.open_handles(), 0);
}

// ---- The break ------------------------------------------------------------

TEST_F(RunTest, ABreakDuringTheHoldEndsWithThePromptWhichWaitsForAKey) {
  break_at(2.0);
  fake.keyboard.type_at(at(5.0), "k");
  EXPECT_EQ(run_program(), 0);
  EXPECT_GE(elapsed_ns(), 5'000'000'000);
  EXPECT_EQ(fake.keyboard.read, "k");
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996);
  EXPECT_EQ(fake.file_system.open_handles(), 0);
  EXPECT_TRUE(fake.keyboard.restored);
}

TEST_F(RunTest, ABreakShowsBreakAtTheCursorAndThePromptBelow) {
  fake.keyboard.type_at(fake.clock.monotonic, "a");  // typed ahead, discarded by the break
  break_at(2.0);
  fake.keyboard.type_at(at(5.0), "k");
  EXPECT_THROW((void)run_main_line(), runtime::BreakEnd);
  EXPECT_EQ(services->end_on_break(), 0);
  EXPECT_EQ(row_text(screen(), 19), "@PAUSE@");
  EXPECT_EQ(row_text(screen(), 20), "*Break*");
  EXPECT_EQ(row_text(screen(), 21), prompt);
  EXPECT_EQ(fake.keyboard.discarded, "a");
  EXPECT_EQ(fake.keyboard.read, "k");
}

TEST_F(RunTest, ABreakWithStandardOutputNotTheConsoleWritesBreakAndNoPrompt) {
  fake.output.console = false;
  fake.keyboard.type_at(fake.clock.monotonic, "a");
  break_at(2.0);
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.output.written, page_1996 + "*Break*");
  EXPECT_GE(elapsed_ns(), 2'000'000'000);
  EXPECT_LT(elapsed_ns(), 2'001'000'000);
  EXPECT_EQ(fake.keyboard.discarded, "a");
  EXPECT_EQ(fake.keyboard.queue, "");
  EXPECT_EQ(fake.keyboard.read, "");
}

TEST_F(RunTest, ABreakWithStandardInputNotTheConsoleShowsNoPrompt) {
  fake.keyboard.console = false;
  break_at(2.0);
  EXPECT_THROW((void)run_main_line(), runtime::BreakEnd);
  EXPECT_EQ(services->end_on_break(), 0);
  EXPECT_EQ(row_text(screen(), 20), "*Break*");
  EXPECT_EQ(row_text(screen(), 21), "");
  EXPECT_EQ(fake.keyboard.read, "");
}

TEST_F(RunTest, ABreakTypedBeforeTheRunEndsItAtTheFirstCheck) {
  fake.output.console = false;
  break_at(0.0);
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.output.written, "*Break*");
  EXPECT_TRUE(fake.file_system.files.empty());
  EXPECT_EQ(fake.clock.local_readings, 0);
}

TEST_F(RunTest, APauseHoldsTheRunUntilAKeyWhichIsSwallowed) {
  runtime::Requests pause;
  pause.pause = true;
  fake.keyboard.request_at(fake.clock.monotonic, pause);
  fake.keyboard.type_at(at(2.0), "p");
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.keyboard.read, "p");
  EXPECT_EQ(fake.keyboard.queue, "");
  EXPECT_GE(elapsed_ns(), 2'000'000'000 + ten_seconds_low_ns);
  EXPECT_LT(elapsed_ns(), 2'000'000'000 + ten_seconds_high_ns);
  EXPECT_EQ(fake.file_system.files.at(display_path).data, file_1996);
}

TEST_F(RunTest, ABreakDuringTheErrorPageHoldClosesTheFileLeftOpen) {
  fake.file_system.refuse(Call::Write, 1, runtime::Refusal::DeviceIo);
  fake.output.console = false;
  break_at(3.0);
  EXPECT_EQ(run_program(), 0);
  EXPECT_EQ(fake.output.written, page_1996 + error_page + "*Break*");
  EXPECT_EQ(fake.file_system.open_handles(), 0);
}

// ---- The fatal path -------------------------------------------------------

constexpr std::string_view fatal_start = "\r\nDevice I/O error in module TARVIN at address ";

// The report's place of failure: something, on the one line.
void expect_fatal_report_after(const std::string& written, const std::string& before) {
  ASSERT_GE(written.size(), before.size() + fatal_start.size() + 2);
  EXPECT_EQ(written.substr(0, before.size()), before);
  EXPECT_EQ(written.substr(before.size(), fatal_start.size()), fatal_start);
  const std::string place = written.substr(before.size() + fatal_start.size());
  ASSERT_GE(place.size(), 3U);
  EXPECT_EQ(place.substr(place.size() - 2), "\r\n");
  EXPECT_EQ(place.substr(0, place.size() - 2).find_first_of("\r\n"), std::string::npos) << place;
}

TEST_F(RunTest, AFailureWhileTheErrorPageIsShownTakesTheFatalPath) {
  // The printer takes the screen page and fails at the error page's first
  // character.
  platform.command_line = "";
  fake.output.console = false;
  echo_from_start();
  printer.limit = page_1996.size();
  EXPECT_EQ(run_program(), 255);
  EXPECT_EQ(printer.printed, page_1996);
  expect_fatal_report_after(fake.output.written, page_1996);
  EXPECT_TRUE(fake.file_system.files.empty());
  EXPECT_EQ(fake.keyboard.read, "");
  EXPECT_TRUE(fake.keyboard.restored);
}

TEST_F(RunTest, TheFatalPathClosesTheFileLeftOpen) {
  // A refused write leaves the file open and leads to the error page, whose
  // first character then fails at the printer.
  fake.file_system.refuse(Call::Write, 1, runtime::Refusal::Locked);
  fake.output.console = false;
  echo_from_start();
  printer.limit = page_1996.size();
  EXPECT_EQ(run_program(), 255);
  expect_fatal_report_after(fake.output.written, page_1996);
  EXPECT_EQ(fake.file_system.open_handles(), 0);
  EXPECT_EQ(fake.file_system.files.at(display_path).data, "");
}

TEST_F(RunTest, AFailureWhileTheFileIsClosedAtTheEndTakesTheFatalPath) {
  // The refused write leaves the file open; the end's close then fails.
  fake.file_system.refuse(Call::Write, 1, runtime::Refusal::Locked);
  fake.file_system.refuse(Call::SeekEnd, 1, runtime::Refusal::SeekFailed);
  fake.output.console = false;
  EXPECT_EQ(run_program(), 255);
  const std::string before = page_1996 + error_page + "\r\nBad record number in module TARVIN at address ";
  EXPECT_EQ(fake.output.written.substr(0, before.size()), before);
  EXPECT_EQ(fake.output.written.substr(fake.output.written.size() - 2), "\r\n");
  EXPECT_EQ(fake.file_system.open_handles(), 0);
}

TEST_F(RunTest, TheFatalPathOnTheConsoleShowsThePromptAndWaitsForAKey) {
  platform.command_line = "";
  echo_from_start();
  printer.limit = page_1996.size();
  fake.keyboard.type_at(at(1.0), "k");
  EXPECT_EQ(run_program(), 255);
  EXPECT_EQ(fake.keyboard.read, "k");
  EXPECT_GE(elapsed_ns(), 1'000'000'000);
}

TEST_F(RunTest, TheFatalReportAndThePromptStandOnTheConsole) {
  platform.command_line = "";
  echo_from_start();
  printer.limit = page_1996.size();
  fake.keyboard.type_at(at(1.0), "k");
  runtime::ErrorCode code = 0;
  try {
    (void)run_main_line();
    ADD_FAILURE() << "the main line ended normally";
  } catch (const runtime::RunError& failure) {
    code = failure.code();
  }
  EXPECT_EQ(code, 57);
  EXPECT_EQ(services->end_fatally(code), 255);
  // The error page had been cleared and the cursor placed on row 2 when its
  // first character failed; the report begins with a line end there.
  EXPECT_EQ(row_text(screen(), 2), "");
  const std::string report = row_text(screen(), 3);
  EXPECT_EQ(report.substr(0, fatal_start.size() - 2), fatal_start.substr(2));
  EXPECT_EQ(row_text(screen(), 4), "");
  EXPECT_EQ(row_text(screen(), 5), prompt);
  EXPECT_EQ(fake.keyboard.read, "k");
}

}  // namespace
