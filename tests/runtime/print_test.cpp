// The print statements: the fitting rule on the console, the bytes of the
// file channel, and the channel going back to the console.
#include "runtime/print.h"

#include <gtest/gtest.h>

#include <array>

#include "fakes/expect_raises.h"
#include "fakes/fake_platform.h"
#include "runtime/runtime.h"

namespace {

constexpr const char* hello = "/bbs/display/HELLO1.BBS";

class PrintTest : public ::testing::Test {
 protected:
  fakes::FakePlatform fake;
  runtime::Runtime rt{fake.platform};
  runtime::PrintStatements& print = rt.print();
  const runtime::Screen& screen = rt.console().screen();

  void close_file() { rt.close_output(std::array{1}); }
};

TEST_F(PrintTest, AnItemThatWouldRunPastColumn80StartsOnTheNextRow) {
  struct Case {
    int column;
    std::string item;
    int start_row;
    int start_column;
  };
  const Case cases[] = {
      {70, std::string(11, 'i'), 3, 70},  // ends exactly in column 80: fits
      {71, std::string(11, 'i'), 4, 1},
      {75, " 1460 ", 3, 75},
      {76, " 1460 ", 4, 1},
      {80, "", 3, 80},                  // an empty item always fits
      {1, std::string(90, 'l'), 3, 1},  // longer than a row from column 1: no line end first
  };
  for (const Case& c : cases) {
    fakes::FakePlatform local;
    runtime::Runtime local_rt(local.platform);
    local_rt.console().clear_screen();
    local_rt.console().place_cursor(3, c.column);
    local_rt.print().print_text(c.item);
    const runtime::Screen& s = local_rt.console().screen();
    if (!c.item.empty()) {
      EXPECT_EQ(s.cell(c.start_row, c.start_column).character, c.item[0]) << c.column << " " << c.item;
      const int before = c.start_column == 1 ? 0 : c.start_column - 1;
      if (before > 0) {
        EXPECT_EQ(s.cell(c.start_row, before).character, ' ');
      }
    }
    if (c.start_row == 4) {
      EXPECT_EQ(s.cell(3, c.column).character, ' ');
    }
  }
}

TEST_F(PrintTest, ACountItemIsPlacedAsOneItem) {
  rt.console().clear_screen();
  rt.console().place_cursor(1, 76);
  print.print_count(1460.0F);
  EXPECT_EQ(screen.cell(2, 1).character, ' ');
  EXPECT_EQ(screen.cell(2, 2).character, '1');
  EXPECT_EQ(screen.cursor_column(), 7);
}

TEST_F(PrintTest, EightyBytesThenALineEndLeaveNoEmptyRow) {
  rt.console().clear_screen();
  print.print_text_eol(std::string(80, 'e'));
  print.print_text_eol("next");
  EXPECT_EQ(screen.cell(2, 1).character, 'n');
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST_F(PrintTest, EmptyAndBlankLinesOnTheConsole) {
  rt.console().clear_screen();
  print.print_text_eol("");
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 1);
  rt.console().set_colour(9, 0);
  print.print_text_eol(" ");
  EXPECT_EQ(screen.cell(2, 1), (runtime::Cell{' ', 0x09}));
  EXPECT_EQ(screen.cursor_row(), 3);
}

TEST_F(PrintTest, TheFileChannelWritesExactlyTheItemsAndCrLf) {
  rt.open_output("HELLO1.BBS", 1);
  print.select_file_channel(1);
  print.print_text("        @0F@and");
  print.print_count(-5.0F);
  print.print_text_eol("caption");
  print.select_file_channel(1);
  print.print_text_eol("");
  print.select_file_channel(1);
  print.print_text_eol(" ");
  const std::string long_line(200, '\xC4');
  print.select_file_channel(1);
  print.print_text_eol(long_line);
  close_file();
  EXPECT_EQ(fake.file_system.files.at(hello).data, "        @0F@and-5 caption\r\n\r\n \r\n" + long_line + "\r\n");
}

TEST_F(PrintTest, AfterAFileStatementTheNextStatementGoesToTheConsole) {
  rt.console().clear_screen();
  rt.open_output("HELLO1.BBS", 1);
  print.select_file_channel(1);
  print.print_text_eol("to the file");
  EXPECT_TRUE(print.on_console());
  print.print_text_eol("to the screen");
  close_file();
  EXPECT_EQ(fake.file_system.files.at(hello).data, "to the file\r\n");
  EXPECT_EQ(screen.cell(1, 1).character, 't');
}

TEST_F(PrintTest, AFailureInTheMiddleOfAFileStatementReturnsTheChannelToTheConsole) {
  rt.open_output("HELLO1.BBS", 1);
  fake.file_system.refuse(fakes::MemoryFileSystem::Call::Write, 1, runtime::Refusal::Locked);
  print.select_file_channel(1);
  EXPECT_RAISES(print.print_text(std::string(600, 'f')), 70);
  EXPECT_TRUE(print.on_console());
  rt.console().clear_screen();
  print.print_text_eol("error page");
  EXPECT_EQ(screen.cell(1, 1).character, 'e');
}

TEST_F(PrintTest, SelectingAFileThatIsNotOpenIs52) {
  for (int number : {0, 1, 2, 256, -1}) {
    EXPECT_RAISES(print.select_file_channel(number), 52);
    EXPECT_TRUE(print.on_console());
  }
}

TEST(PrintRedirected, TheColumnCountsBytesSinceTheLastLineEnd) {
  fakes::FakePlatform fake;
  fake.output.console = false;
  runtime::Runtime rt(fake.platform);
  rt.print().print_text(std::string(70, 'a'));
  rt.print().print_text(std::string(11, 'b'));  // columns 71 to 81: moved to a new line
  rt.print().print_text_eol(std::string(5, 'c'));
  rt.console().flush();
  EXPECT_EQ(fake.output.written, std::string(70, 'a') + "\r\n" + std::string(11, 'b') + "ccccc\r\n");
}

}  // namespace
