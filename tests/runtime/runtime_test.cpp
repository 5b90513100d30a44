// The error trap and the ends of the program.
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include "fakes/expect_raises.h"
#include "fakes/fake_platform.h"

namespace {

TEST(Trap, TakesAFailureOnlyWhenArmedAndNotHandlingOrEnding) {
  runtime::Trap trap;
  EXPECT_RAISES(trap.raise_error(61), 61);
  EXPECT_FALSE(trap.enter_handler());  // no handler yet

  trap.arm_error_trap();
  EXPECT_EQ(trap.error_code(), 0);
  EXPECT_RAISES(trap.raise_error(61), 61);
  EXPECT_EQ(trap.error_code(), 61);
  EXPECT_TRUE(trap.enter_handler());
  EXPECT_RAISES(trap.raise_error(5), 5);
  EXPECT_FALSE(trap.enter_handler());  // a failure inside the handler

  trap.resume_at();
  EXPECT_EQ(trap.error_code(), 0);
  EXPECT_FALSE(trap.handler_active());
  EXPECT_RAISES(trap.raise_error(75), 75);
  EXPECT_TRUE(trap.enter_handler());  // armed again after the resume
  trap.resume_at();

  EXPECT_RAISES(trap.raise_error(runtime::error::break_request), 32768);
  EXPECT_FALSE(trap.enter_handler());  // internal codes are never trapped
}

TEST(Trap, ResumeWithoutAFailureIs20) {
  runtime::Trap trap;
  trap.arm_error_trap();
  EXPECT_RAISES(trap.resume_at(), 20);
}

TEST(Trap, NothingIsTrappedOnceTheProgramIsEnding) {
  runtime::Trap trap;
  trap.arm_error_trap();
  trap.begin_ending();
  EXPECT_RAISES(trap.raise_error(61), 61);
  EXPECT_FALSE(trap.enter_handler());
}

TEST(Messages, EachCodeHasItsMessageAndOthersAreUnprintable) {
  struct Case {
    runtime::ErrorCode code;
    std::string_view message;
  };
  const Case cases[] = {
      {5, "Illegal function call"},   {25, "Device fault"},       {52, "Bad file name or number"},
      {53, "File not found"},         {54, "Bad file mode"},      {55, "File already open"},
      {57, "Device I/O error"},       {61, "Disk full"},          {63, "Bad record number"},
      {64, "Bad file name"},          {67, "Too many files"},     {68, "Device unavailable"},
      {70, "Permission denied"},      {71, "Disk not ready"},     {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},     {0, "Unprintable error"},
      {20, "Unprintable error"},      {255, "Unprintable error"}, {32768, "Unprintable error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::message_for(c.code), c.message) << c.code;
  }
}

class EndTest : public ::testing::Test {
 protected:
  fakes::FakePlatform fake;
};

TEST_F(EndTest, TheNormalEndClosesFilesShowsNoPromptAndReturns0) {
  runtime::Runtime rt(fake.platform);
  rt.start();
  rt.open_output("HELLO1.BBS", 1);
  rt.print().select_file_channel(1);
  rt.print().print_text_eol("kept");
  EXPECT_EQ(rt.end_program(), 0);
  EXPECT_EQ(fake.file_system.files.at("/bbs/display/HELLO1.BBS").data, "kept\r\n");
  EXPECT_EQ(fake.file_system.open_handles(), 0);
  EXPECT_EQ(fake.output.written.find("Press any key"), std::string::npos);
  EXPECT_TRUE(fake.keyboard.started);
  EXPECT_TRUE(fake.keyboard.restored);
}

TEST_F(EndTest, TheFatalPathReportsOnStandardOutputAndReturns255) {
  fake.output.console = false;
  runtime::Runtime rt(fake.platform);
  rt.trap().set_phase(7);
  rt.open_output("HELLO1.BBS", 1);
  EXPECT_EQ(rt.end_fatally(61), 255);
  EXPECT_EQ(fake.output.written, "\r\nDisk full in module TARVIN at address 0000:0007\r\n");
  EXPECT_EQ(fake.file_system.open_handles(), 0);
}

TEST_F(EndTest, TheFatalReportsAddressIsInUpperCaseHexadecimal) {
  fake.output.console = false;
  runtime::Runtime rt(fake.platform);
  rt.trap().set_phase(12);
  EXPECT_EQ(rt.end_fatally(61), 255);
  EXPECT_EQ(fake.output.written, "\r\nDisk full in module TARVIN at address 0000:000C\r\n");
}

TEST_F(EndTest, ACodeWithoutAMessageIsUnprintable) {
  fake.output.console = false;
  runtime::Runtime rt(fake.platform);
  EXPECT_EQ(rt.end_fatally(20), 255);
  EXPECT_NE(fake.output.written.find("\r\nUnprintable error in module TARVIN at address "), std::string::npos);
}

TEST_F(EndTest, TheEndPromptWaitsForOneKeyWhenBothStreamsAreTheConsole) {
  runtime::Runtime rt(fake.platform);
  rt.start();
  rt.console().clear_screen();
  fake.keyboard.queue = "typed ahead";
  fake.keyboard.type_at(fake.clock.monotonic + 5'000'000'000, "k");
  EXPECT_EQ(rt.end_fatally(5), 255);
  EXPECT_EQ(fake.keyboard.discarded, "typed ahead");
  EXPECT_EQ(fake.keyboard.read, "k");
  // The report and the prompt are drawn at the cursor on the screen, each
  // after a line end.
  auto row_start = [&](int row, int length) {
    std::string text;
    for (int column = 1; column <= length; ++column) {
      text.push_back(static_cast<char>(rt.console().screen().cell(row, column).character));
    }
    return text;
  };
  EXPECT_EQ(row_start(2, 47), "Illegal function call in module TARVIN at addre");
  EXPECT_EQ(row_start(4, 33), "Press any key to return to system");
  EXPECT_TRUE(fake.keyboard.restored);
}

TEST_F(EndTest, TheEndPromptSettlesFor250MsThenTakesTheNextKey) {
  runtime::Runtime rt(fake.platform);
  rt.start();
  rt.console().clear_screen();
  const std::int64_t start = fake.clock.monotonic;
  // A key typed while the prompt settles is dropped; the next one answers.
  fake.keyboard.type_at(start + 100'000'000, "a");
  fake.keyboard.type_at(start + 1'000'000'000, "k");
  EXPECT_EQ(rt.end_fatally(5), 255);
  EXPECT_EQ(fake.keyboard.discarded, "a");
  EXPECT_EQ(fake.keyboard.read, "k");
  EXPECT_GE(fake.clock.monotonic - start, 1'000'000'000);
  EXPECT_LT(fake.clock.monotonic - start, 1'001'000'000);
}

TEST_F(EndTest, TheEndPromptEndsAtOnceWhenTheKeyboardHasGone) {
  runtime::Runtime rt(fake.platform);
  rt.start();
  rt.console().clear_screen();
  const std::int64_t start = fake.clock.monotonic;
  fake.keyboard.hang_up_at = start + 100'000'000;
  EXPECT_EQ(rt.end_fatally(5), 255);
  // The settling lasts its 250 ms; then there is no key to wait for.
  EXPECT_GE(fake.clock.monotonic - start, 250'000'000);
  EXPECT_LT(fake.clock.monotonic - start, 251'000'000);
  EXPECT_TRUE(fake.keyboard.restored);
}

TEST_F(EndTest, NoPromptWhenStandardInputIsNotTheConsole) {
  fake.keyboard.console = false;
  fake.output.console = false;
  runtime::Runtime rt(fake.platform);
  EXPECT_EQ(rt.end_fatally(5), 255);
  EXPECT_EQ(fake.output.written.find("Press any key"), std::string::npos);
}

TEST_F(EndTest, TheBreakEndDiscardsTypeAheadWritesBreakAndReturns0) {
  fake.output.console = false;
  fake.keyboard.console = false;
  fake.keyboard.queue = "xyz";
  runtime::Runtime rt(fake.platform);
  rt.open_output("HELLO1.BBS", 1);
  rt.print().select_file_channel(1);
  rt.print().print_text_eol("so far");
  EXPECT_EQ(rt.end_on_break(), 0);
  EXPECT_EQ(fake.keyboard.discarded, "xyz");
  EXPECT_EQ(fake.output.written, "*Break*");
  EXPECT_EQ(fake.file_system.files.at("/bbs/display/HELLO1.BBS").data, "so far\r\n");
}

TEST_F(EndTest, ABreakOnTheConsoleIsFollowedByThePrompt) {
  runtime::Runtime rt(fake.platform);
  rt.console().clear_screen();
  fake.keyboard.type_at(fake.clock.monotonic + 1'000'000'000, "k");
  EXPECT_EQ(rt.end_on_break(), 0);
  std::string row1;
  for (int column = 1; column <= 7; ++column) {
    row1.push_back(static_cast<char>(rt.console().screen().cell(1, column).character));
  }
  EXPECT_EQ(row1, "*Break*");
  EXPECT_EQ(rt.console().screen().cell(2, 1).character, 'P');
}

TEST_F(EndTest, AFailureWhileClosingAtTheEndTakesTheFatalPath) {
  fake.output.console = false;
  runtime::Runtime rt(fake.platform);
  rt.open_output("HELLO1.BBS", 1);
  fake.file_system.refuse(fakes::MemoryFileSystem::Call::SeekEnd, 1, runtime::Refusal::SeekFailed);
  EXPECT_EQ(rt.end_program(), 255);
  EXPECT_NE(fake.output.written.find("Bad record number in module TARVIN"), std::string::npos);
  EXPECT_EQ(fake.file_system.open_handles(), 0);
}

// After a failure has been shown, every end but the fatal path says so with
// status 1, and the line kept is that of the last failure.
TEST_F(EndTest, AFailureShownMakesEveryEndButTheFatalOne1) {
  fake.output.console = false;
  fake.keyboard.console = false;
  {
    runtime::Runtime rt(fake.platform);
    EXPECT_EQ(rt.failure_reason(), "");
    rt.note_failure("tarvin: first");
    rt.note_failure("tarvin: second");
    EXPECT_EQ(rt.failure_reason(), "tarvin: second");
    EXPECT_EQ(rt.end_program(), 1);
  }
  {
    runtime::Runtime rt(fake.platform);
    rt.note_failure("tarvin: first");
    EXPECT_EQ(rt.end_on_break(), 1);
  }
  {
    runtime::Runtime rt(fake.platform);
    rt.note_failure("tarvin: first");
    EXPECT_EQ(rt.end_fatally(5), 255);
    EXPECT_EQ(rt.failure_reason(), "tarvin: first");
  }
}

TEST(FailureLine, NamesWhatFailedWithControlBytesShownAsQuestionMarks) {
  struct Case {
    std::string_view what_failed;
    runtime::ErrorCode code;
    std::string_view line;
  };
  const Case cases[] = {
      {"HELLO1.BBS", 61, "tarvin: HELLO1.BBS: Disk full"},
      {"NOSUCH\\X.BBS", 76, "tarvin: NOSUCH\\X.BBS: Path not found"},
      {"/dev/lp0", 57, "tarvin: /dev/lp0: Device I/O error"},
      {"A B  ", 64, "tarvin: A B  : Bad file name"},
      {"\tX\x1b[31mY\x7f", 64, "tarvin: ?X?[31mY?: Bad file name"},
      {std::string_view("N\x00L", 3), 64, "tarvin: N?L: Bad file name"},
      // CP437 bytes pass as they are; a C1 control as UTF-8 sends it is one "?".
      {"\x80\x9b\xc2\x9b[2J\xc3\xa9", 76, "tarvin: \x80\x9b?[2J\xc3\xa9: Path not found"},
      {"X", 20, "tarvin: X: Unprintable error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runtime::failure_line(c.what_failed, c.code), c.line) << c.line;
  }
  EXPECT_EQ(runtime::failure_line("no output file name given"), "tarvin: no output file name given");
}

}  // namespace
