// Terminals of other sizes: the size comes from the kernel; a terminal
// smaller than the page shows its top-left corner cell for cell, with
// automatic margins off during the run and on again after it; a resize
// during the hold draws the whole page again for the new size.
#include <string>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

// The terminal's top-left rows x columns against the expected screen's,
// cell by cell, each row that differs reported once.
void expect_corner(const VtermScreen& shown, const ExpectedScreen& expected, int rows, int columns) {
  for (int row = 1; row <= rows; ++row) {
    std::string glyphs;
    std::string attributes;
    for (int column = 1; column <= columns; ++column) {
      glyphs += shown.glyph(row, column);
      attributes += ExpectedScreen::hex(shown.attribute(row, column));
    }
    const std::string expected_glyphs = expected.row_glyphs(row);
    std::string expected_attributes = expected.row_attributes(row).substr(0, 2 * columns);
    std::size_t end = 0;
    for (int column = 0; column < columns; ++column) {
      end += expected::characters(std::string_view(expected_glyphs).substr(end)).front().size();
    }
    EXPECT_EQ(glyphs, expected_glyphs.substr(0, end)) << "glyphs of row " << row;
    EXPECT_EQ(attributes, expected_attributes) << "colours of row " << row;
  }
}

using SmallTerminal = TarvinTest;

TEST_F(SmallTerminal, ShowsTheTopLeftCornerOfThePageAndGetsItsMarginsBack) {
  PtyRun& run = start_with({.argv = {tarvin_binary, "hello1.bbs"}, .rows = 20, .columns = 40});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  expect_corner(run.screen(), screen_page(new_year_1996), 20, 40);
  EXPECT_FALSE(run.screen().cursor_visible());
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));
  // The scroll region ends at the terminal's last row.
  EXPECT_NE(run.output().find("\x1b[1;20r"), std::string::npos);
  EXPECT_EQ(run.output().find("\x1b[1;24r"), std::string::npos);

  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  expect_corner(run.screen(), screen_page(new_year_1996), 20, 40);
  EXPECT_TRUE(run.screen().cursor_visible());
  EXPECT_EQ(run.screen().cursor_row(), 20);
  EXPECT_EQ(run.screen().cursor_column(), 1);
  expect_settings_restored();

  // What the next program writes in the last column wraps again.
  VtermScreen after(20, 40);
  after.feed(run.output());
  after.feed("\x1b[1;40HXY");
  EXPECT_EQ(after.glyph(1, 40), "X");
  EXPECT_EQ(after.glyph(2, 1), "Y");
}

TEST_F(SmallTerminal, AResizeDuringTheHoldDrawsTheWholePageAgain) {
  PtyRun& run = start_with({.argv = {tarvin_binary, "hello1.bbs"}, .rows = 20, .columns = 40});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  const std::size_t before = run.output().size();
  run.resize(25, 80);
  const ExpectedScreen page = screen_page(new_year_1996);
  ASSERT_TRUE(run.wait_for(
      [&] {
        return asleep_in_wait(run.pid()) && run.output().size() > before &&
               run.screen().row_text(2) == expected::indent + expected::w1_1 + expected::indent + expected::w2_1;
      },
      5s))
      << run.screen().dump();
  EXPECT_FALSE(run.exited()) << "drawn again during the hold";
  expect_screen(run.screen(), page);
  EXPECT_FALSE(run.screen().cursor_visible());
  EXPECT_NE(run.output().find("\x1b[1;24r", before), std::string::npos);

  // And back to a smaller size.
  run.resize(12, 30);
  ASSERT_TRUE(run.wait_for([&] { return run.output().find("\x1b[1;12r", before) != std::string::npos; }, 5s));
  ASSERT_TRUE(wait_for_sleep());
  expect_corner(run.screen(), page, 12, 30);

  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  expect_settings_restored();
}

}  // namespace
}  // namespace e2e
