// The terminal's own conventions: with TERM unset or "dumb" the terminal
// can't be drawn on, so the page goes out as lines of text in UTF-8 with no
// escape byte at all, while a key still ends the hold; with NO_COLOR set the
// page is drawn in the terminal's own colours, every other sequence as
// always.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/e2e_fixture.h"

namespace e2e {
namespace {

struct TermCase {
  const char* name;
  Environment environment;
  std::vector<std::string> unset;
};

void PrintTo(const TermCase& test_case, std::ostream* out) { *out << test_case.name; }

const TermCase term_cases[] = {
    {"Dumb", {{"TERM", "dumb"}}, {}},
    {"Unset", {}, {"TERM"}},
    {"Empty", {{"TERM", ""}}, {}},
};

class TerminalThatCantBeDrawnOn : public TarvinTest, public ::testing::WithParamInterface<TermCase> {};

TEST_P(TerminalThatCantBeDrawnOn, GetsThePageAsLinesOfTextAndAKeyEndsTheHold) {
  PtyRun& run = start_with({.argv = {tarvin_binary, "hello1.bbs"},
                            .environment = GetParam().environment,
                            .unset_environment = GetParam().unset});
  ASSERT_TRUE(waited(run.wait_for(
      [&] { return asleep_in_wait(run.pid()) && run.output().find("@PAUSE@") != std::string::npos; }, 10s)))
      << run.output();
  // Each line and its CR LF, to which the terminal adds a CR before the LF.
  std::string page;
  for (const std::string& row : expected::screen_page_glyph_rows(new_year_1996)) {
    page += row + "\r\r\n";
  }
  EXPECT_EQ(run.output(), page);
  EXPECT_EQ(read_file(dir_ / "HELLO1.BBS"), display_file_bytes(new_year_1996));

  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_LT(seconds, at_once_seconds);
  EXPECT_EQ(run.read_by_next_program(), "q");
  EXPECT_EQ(run.output().find('\x1b'), std::string::npos) << "an escape byte was sent";
  EXPECT_EQ(run.output(), page);
  expect_settings_restored();
}

INSTANTIATE_TEST_SUITE_P(Term, TerminalThatCantBeDrawnOn, ::testing::ValuesIn(term_cases),
                         [](const auto& info) { return std::string(info.param.name); });

using NoColor = TarvinTest;

TEST_F(NoColor, DrawsThePageInTheTerminalsOwnColours) {
  PtyRun& run = start_with({.argv = {tarvin_binary, "hello1.bbs"}, .environment = {{"NO_COLOR", "1"}}});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  const ExpectedScreen page = screen_page(new_year_1996);
  for (int row = 1; row <= ExpectedScreen::rows; ++row) {
    std::string glyphs;
    for (int column = 1; column <= ExpectedScreen::columns; ++column) {
      glyphs += run.screen().glyph(row, column);
      ASSERT_EQ(run.screen().foreground(row, column), VtermScreen::not_a_pc_colour) << row << "," << column;
      ASSERT_EQ(run.screen().background(row, column), VtermScreen::not_a_pc_colour) << row << "," << column;
    }
    EXPECT_EQ(glyphs, page.row_glyphs(row)) << "glyphs of row " << row;
  }
  EXPECT_FALSE(run.screen().cursor_visible());
  EXPECT_NE(run.output().find("\x1b[1;24r"), std::string::npos) << "every other sequence as always";

  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
  EXPECT_TRUE(run.screen().cursor_visible());
  // No SGR sequence but a reset: ESC [ 0 m.
  const std::string& output = run.output();
  for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
    const std::size_t end = output.find_first_not_of("0123456789;?", at + 2);
    if (end != std::string::npos && output[end] == 'm') {
      EXPECT_EQ(output.substr(at, end + 1 - at), "\x1b[0m");
    }
  }
}

TEST_F(NoColor, SetButEmptyIsNotSet) {
  PtyRun& run = start_with({.argv = {tarvin_binary, "hello1.bbs"}, .environment = {{"NO_COLOR", ""}}});
  ASSERT_TRUE(wait_for_hold(19, "@PAUSE@")) << run.screen().dump();
  expect_screen(run.screen(), screen_page(new_year_1996));
  const auto [status, seconds] = end_with_key("q");
  EXPECT_EQ(describe(status), "exit status 0");
}

}  // namespace
}  // namespace e2e
