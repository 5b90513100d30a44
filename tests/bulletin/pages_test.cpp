// The three pages on fake run-time services: the screen page and the error
// page read back from the screen model cell by cell, the display file byte
// for byte from the in-memory file system.
#include "bulletin/pages.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fakes/expect_raises.h"
#include "fakes/fake_platform.h"
#include "screen_rows.h"
#include "support/expected_pages.h"

namespace {

using expected::expect_blank_rows;
using expected::expect_row;
using expected::row_text;

constexpr std::uint8_t light_grey = 0x07;
constexpr std::uint8_t dark_grey = 0x08;
constexpr std::uint8_t light_blue = 0x09;
constexpr std::uint8_t light_red = 0x0C;
constexpr std::uint8_t bright_white = 0x0F;

const char* const display_path = "/bbs/display/HELLO1.BBS";

class PagesTest : public ::testing::Test {
 protected:
  // The run-time services are made on first use, so that a test can first
  // say whether standard output is the console.
  runtime::Runtime& rt() {
    if (!runtime_) {
      runtime_ = std::make_unique<runtime::Runtime>(fake.platform);
      runtime_->start();
    }
    return *runtime_;
  }
  const runtime::Screen& screen() { return rt().console().screen(); }

  // Writes the display file through file number 1, as the run does.
  std::string display_file(const bulletin::DayCounts& counts) {
    rt().open_output("HELLO1.BBS", bulletin::display_file_number);
    bulletin::write_display_file(rt(), counts);
    rt().close_output(std::array{bulletin::display_file_number});
    return fake.file_system.files.at(display_path).data;
  }

  // A failure that the armed trap takes, as the main line's catch sees it.
  void fail_into_handler(runtime::ErrorCode code) {
    rt().trap().arm_error_trap();
    try {
      rt().trap().raise_error(code);
    } catch (const runtime::RunError&) {
      ASSERT_TRUE(rt().trap().enter_handler());
    }
  }

  fakes::FakePlatform fake;

 private:
  std::unique_ptr<runtime::Runtime> runtime_;
};

std::vector<std::string> split_lines(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = file.find("\r\n"); end != std::string::npos; end = file.find("\r\n", start)) {
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, file.size()) << "bytes after the last line end";
  return lines;
}

// ---- Screen page ----------------------------------------------------------

TEST_F(PagesTest, ScreenPageCellByCell) {
  bulletin::prepare_screen(rt());
  bulletin::show_screen_page(rt(), {1077, 1096, 383});
  const std::vector<std::string> rows = expected::screen_page_rows(expected::new_year_1996);
  const runtime::Screen& s = screen();
  // A banner row with its eight-blank indent, in code page 437 bytes.
  const auto banner_row = [](const std::string& glyphs) { return expected::cp437(expected::indent + glyphs); };

  expect_row(s, 1, {});
  expect_row(s, 2, {{banner_row(expected::w1_1), light_red}, {banner_row(expected::w2_1), bright_white}});
  expect_row(s, 3, {{banner_row(expected::w1_2), light_red}, {banner_row(expected::w2_2), bright_white}});
  expect_row(s, 4, {{banner_row(expected::w1_3), light_red}, {banner_row(expected::w2_3), bright_white}});
  for (int row = 5; row <= 9; ++row) {
    expect_row(s, row, {{rows[row - 1], light_blue}});
  }
  expect_row(s, 10, {{" ", light_blue}});
  expect_row(s, 11, {{"         Day 1077 of the hostage crisis for the middle class.", bright_white}});
  expect_row(s, 12, {});
  expect_row(s, 13, {{"         Day 1096 for the RICH and the DEAD due to retro active taxes", bright_white}});
  expect_row(s, 14, {});
  expect_row(s, 15, {{"         and 383 days left of the hostage crisis for us all!", bright_white}});
  expect_row(s, 16, {{" ", bright_white}});
  expect_row(s, 17, {{"      " + expected::credit(), dark_grey}});
  expect_row(s, 18, {});
  expect_row(s, 19, {{"@PAUSE@", light_grey}});
  expect_blank_rows(s, 20, 25, light_grey);

  EXPECT_EQ(row_text(s, 11).size(), 61U);
  EXPECT_EQ(row_text(s, 17).size(), 71U);
  EXPECT_EQ(s.cursor_row(), 20);
  EXPECT_EQ(s.cursor_column(), 1);
  EXPECT_EQ(rt().console().attribute(), light_grey);
}

TEST_F(PagesTest, ScreenPageCountersAtTheEdges) {
  struct Case {
    bulletin::DayCounts counts;
    int row;
    const char* text;
  };
  const Case cases[] = {
      // A negative count puts its minus sign directly after the label.
      {{1465, 1484, -5}, 15, "         and-5 days left of the hostage crisis for us all!"},
      {{0, 19, 1460}, 11, "         Day 0 of the hostage crisis for the middle class."},
      {{0, 19, 1460}, 13, "         Day 19 for the RICH and the DEAD due to retro active taxes"},
      // Seven digits still fit on one row.
      {{9999999, 9999999, -9999999}, 13, "         Day 9999999 for the RICH and the DEAD due to retro active taxes"},
      {{9999999, 9999999, -9999999}, 15, "         and-9999999 days left of the hostage crisis for us all!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bulletin::show_screen_page(rt(), c.counts);
    expect_row(screen(), c.row, {{c.text, bright_white}});
    EXPECT_EQ(screen().cursor_row(), 20);
    EXPECT_EQ(screen().cursor_column(), 1);
    EXPECT_EQ(screen().scroll_count(), 0U);
  }
}

TEST_F(PagesTest, ScreenPageReplacesWhatTheScreenHeld) {
  rt().console().place_cursor(22, 5);
  rt().print().print_text_eol("left over");
  bulletin::prepare_screen(rt());
  expect_blank_rows(screen(), 1, 25, light_grey);
  EXPECT_EQ(screen().cursor_row(), 1);
  EXPECT_EQ(screen().cursor_column(), 1);

  rt().console().place_cursor(22, 5);
  rt().print().print_text_eol("left over");
  bulletin::show_screen_page(rt(), {1077, 1096, 383});
  expect_blank_rows(screen(), 20, 25, light_grey);
  EXPECT_EQ(row_text(screen(), 19), "@PAUSE@");
}

// A printer that presses Ctrl+Break once it has printed a number of line
// ends: the break is then taken at the next line's check.
class BreakingPrinter : public runtime::PrinterDevice {
 public:
  BreakingPrinter(fakes::FakeKeyboard& keyboard, int line_ends) : keyboard_(keyboard), left_(line_ends) {}
  bool write(std::string_view bytes) override {
    if (bytes == "\r\n" && --left_ == 0) {
      keyboard_.pending.break_request = true;
    }
    return true;
  }
  [[nodiscard]] std::string_view name() const override { return "PRN"; }

 private:
  fakes::FakeKeyboard& keyboard_;
  int left_;
};

// The check of a line comes before the line's colour change, so a break
// there writes "*Break*" in the colour that was current.
TEST(ScreenPageBreak, IsTakenBeforeTheColourChangeOfItsLine) {
  struct Case {
    const char* line;
    int line_ends_before;  // printed when the break comes
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"the first banner row", 1, light_grey},
      {"the credit line", 16, bright_white},
      {"the @PAUSE@ line", 18, dark_grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    fakes::FakePlatform fake;
    fake.keyboard.console = false;  // no end prompt after the break
    BreakingPrinter printer(fake.keyboard, c.line_ends_before);
    runtime::Platform platform{fake.clock, fake.keyboard, fake.output, fake.screen, fake.file_system, printer, ""};
    runtime::Runtime rt(platform);
    rt.start();
    fake.keyboard.pending.echo_toggle = true;  // taken at the page's first check
    EXPECT_THROW(bulletin::show_screen_page(rt, {1077, 1096, 383}), runtime::BreakEnd);
    EXPECT_EQ(rt.end_on_break(), 0);
    const int row = 1 + c.line_ends_before;
    expect_row(rt.console().screen(), row, {{"*Break*", c.attribute}}, light_grey);
  }
}

TEST_F(PagesTest, ScreenPageOnAStandardOutputThatIsNotTheConsoleIsItsBytesAndLineEnds) {
  fake.output.console = false;
  bulletin::show_screen_page(rt(), {1077, 1096, 383});
  rt().console().flush();
  EXPECT_EQ(fake.output.written, expected::screen_page_bytes(expected::new_year_1996));
}

// ---- Display file ---------------------------------------------------------

TEST_F(PagesTest, DisplayFileByteForByte) {
  const std::string file = display_file({1077, 1096, 383});
  EXPECT_EQ(file, expected::display_file_bytes(expected::new_year_1996));
  EXPECT_EQ(file.size(), 915U);
}

TEST_F(PagesTest, DisplayFileLineLengths) {
  const std::vector<std::string> lines = split_lines(display_file({1077, 1096, 383}));
  const std::size_t lengths[] = {5, 1, 77, 77, 77, 73, 67, 69, 67, 73, 0, 64, 1, 72, 1, 63, 1, 75, 1, 11};
  ASSERT_EQ(lines.size(), std::size(lengths));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), lengths[i]) << "line " << i + 1;
    EXPECT_EQ(lines[i].find_first_of("\r\n\x1A"), std::string::npos) << "line " << i + 1;
  }
  EXPECT_EQ(lines[11], "        @0F@Day 1077 of the hostage crisis for the middle class.");
  EXPECT_EQ(lines[13], "        @0F@Day 1096 for the RICH and the DEAD due to retro active taxes");
  EXPECT_EQ(lines[15], "        @0F@and 383 days left of the hostage crisis for us all!");
}

TEST_F(PagesTest, DisplayFileWithANegativeDaysLeft) {
  const std::vector<std::string> lines = split_lines(display_file({1462, 1481, -2}));
  ASSERT_EQ(lines.size(), 20U);
  EXPECT_EQ(lines[11], "        @0F@Day 1462 of the hostage crisis for the middle class.");
  EXPECT_EQ(lines[13], "        @0F@Day 1481 for the RICH and the DEAD due to retro active taxes");
  EXPECT_EQ(lines[15], "        @0F@and-2 days left of the hostage crisis for us all!");
}

TEST_F(PagesTest, DisplayFileReachesTheFileSystemInTwoWrites) {
  const std::string file = display_file({1077, 1096, 383});
  const std::vector<std::size_t> sizes = {512, 915 - 512};
  EXPECT_EQ(fake.file_system.write_sizes, sizes);
  EXPECT_EQ(fake.file_system.open_handles(), 0);
}

TEST_F(PagesTest, DisplayFileLeavesTheScreenAlone) {
  bulletin::prepare_screen(rt());
  (void)display_file({1077, 1096, 383});
  expect_blank_rows(screen(), 1, 25, light_grey);
  EXPECT_EQ(screen().cursor_row(), 1);
  EXPECT_EQ(screen().cursor_column(), 1);
}

// ---- Error page -----------------------------------------------------------

void expect_error_page(const runtime::Screen& s, std::uint8_t attribute) {
  const std::vector<std::string> rows = expected::error_page_rows();
  const std::size_t lengths[] = {77, 0, 59, 0, 52, 0, 33, 0, 55, 0, 40, 0, 56, 0, 69};
  expect_row(s, 1, {}, attribute);
  for (int row = 2; row <= 16; ++row) {
    expect_row(s, row, {{rows[row - 2], attribute}}, attribute);
    EXPECT_EQ(row_text(s, row).size(), lengths[row - 2]) << "row " << row;
  }
  expect_blank_rows(s, 17, 25, attribute);
  EXPECT_EQ(s.cursor_row(), 17);
  EXPECT_EQ(s.cursor_column(), 1);
}

TEST_F(PagesTest, ErrorPageAfterTheScreenPageIsLightGreyOnBlack) {
  bulletin::prepare_screen(rt());
  bulletin::show_screen_page(rt(), {1077, 1096, 383});
  fail_into_handler(52);
  bulletin::show_error_page(rt());
  expect_error_page(screen(), light_grey);

  // The page resumes the run: the failure is over and the trap is armed.
  EXPECT_FALSE(rt().trap().handler_active());
  EXPECT_EQ(rt().trap().error_code(), 0);
  EXPECT_TRUE(rt().trap().armed());
}

TEST_F(PagesTest, ErrorPageIsDrawnInTheColoursCurrentAtTheFailure) {
  bulletin::prepare_screen(rt());
  rt().console().set_colour(15, 1);
  rt().print().print_text("half a banner row");
  fail_into_handler(61);
  bulletin::show_error_page(rt());
  expect_error_page(screen(), 0x1F);
}

TEST_F(PagesTest, ErrorPageAfterAFailureInTheMiddleOfAFileLineIsOnTheConsole) {
  bulletin::prepare_screen(rt());
  rt().open_output("HELLO1.BBS", bulletin::display_file_number);
  rt().print().select_file_channel(bulletin::display_file_number);
  rt().print().print_text("@CLS@");
  fail_into_handler(75);
  bulletin::show_error_page(rt());
  expect_error_page(screen(), light_grey);

  rt().close_output(std::array{bulletin::display_file_number});
  EXPECT_EQ(fake.file_system.files.at(display_path).data, "@CLS@");
}

TEST_F(PagesTest, AFailureWhileTheErrorPageIsShownIsNotCaughtByIt) {
  // Printer echo on, and a printer that can't be written.
  fake.keyboard.pending.echo_toggle = true;
  fake.printer.fail = true;
  fail_into_handler(52);
  EXPECT_RAISES(bulletin::show_error_page(rt()), 57);
  EXPECT_TRUE(rt().trap().handler_active());
  EXPECT_FALSE(rt().trap().enter_handler());
}

}  // namespace
