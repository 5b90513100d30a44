// The renderer's bytes are fed into a real terminal emulator and the
// emulator's cells are read back: glyphs, colours, blink, the cursor, the
// scroll region, and the size of what is sent.
#include "runtime/ansi_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/cp437.h"
#include "runtime/screen.h"
#include "support/pty_run.h"
#include "support/vterm_screen.h"

namespace runtime {
namespace {

// The box glyphs of the banner, for writing page-like rows in the tests.
struct BoxGlyph {
  std::string_view utf8;
  std::uint8_t byte;
};
constexpr BoxGlyph box_glyphs[] = {
    {"\u2500", 0xC4}, {"\u2502", 0xB3}, {"\u250C", 0xDA}, {"\u2510", 0xBF}, {"\u2518", 0xD9},
    {"\u2524", 0xB4}, {"\u252C", 0xC2}, {"\u2551", 0xBA}, {"\u2553", 0xD6}, {"\u2559", 0xD3},
    {"\u255F", 0xC7}, {"\u2565", 0xD2}, {"\u2568", 0xD0}, {"\u2534", 0xC1},
};

// Writes a text of ASCII and box glyphs at the model's cursor.
void write_text(Screen& screen, std::string_view utf8, std::uint8_t attribute) {
  while (!utf8.empty()) {
    std::uint8_t byte = static_cast<std::uint8_t>(utf8.front());
    std::size_t length = 1;
    for (const auto& glyph : box_glyphs) {
      if (utf8.substr(0, glyph.utf8.size()) == glyph.utf8) {
        byte = glyph.byte;
        length = glyph.utf8.size();
        break;
      }
    }
    if (length == 1 && byte >= 0x80) {
      ADD_FAILURE() << "no code page byte for the text at \"" << utf8 << "\"";
    }
    screen.put(byte, attribute);
    utf8.remove_prefix(length);
  }
}

// Every cell of the emulator against the model. A blank's blink can't be
// seen, and an erase leaves blanks that don't blink, so blink is compared on
// the other cells only.
// On an emulator smaller than the model, its top-left corner is compared;
// and no more than `rows` x `columns` of it when they are given.
testing::AssertionResult terminal_matches(const VtermScreen& terminal, const Screen& screen, int rows = Screen::rows,
                                          int columns = Screen::columns) {
  for (int row = 1; row <= std::min({Screen::rows, terminal.rows(), rows}); ++row) {
    for (int column = 1; column <= std::min({Screen::columns, terminal.columns(), columns}); ++column) {
      const Cell& cell = screen.cell(row, column);
      std::string expected;
      append_cp437_utf8(cell.character, expected);
      const int foreground = cell.attribute & 0x0F;
      const int background = (cell.attribute >> 4) & 0x07;
      const bool blink = (cell.attribute & 0x80) != 0;
      if (terminal.glyph(row, column) != expected || terminal.foreground(row, column) != foreground ||
          terminal.background(row, column) != background ||
          (cell.character != 0x20 && terminal.blink(row, column) != blink)) {
        return testing::AssertionFailure()
               << "row " << row << ", column " << column << ": model has byte " << int{cell.character} << " attribute "
               << int{cell.attribute} << ", terminal shows \"" << terminal.glyph(row, column) << "\" foreground "
               << terminal.foreground(row, column) << " background " << terminal.background(row, column) << " blink "
               << terminal.blink(row, column) << "\nterminal:\n"
               << terminal.dump();
      }
    }
  }
  return testing::AssertionSuccess();
}

class AnsiRendererTest : public testing::Test {
 protected:
  // One update, fed to the emulator; returns what was sent.
  std::string update() {
    std::string out;
    renderer_.update(screen_, out);
    terminal_.feed(out);
    return out;
  }

  std::string release() {
    std::string out;
    renderer_.release(screen_, out);
    terminal_.feed(out);
    return out;
  }

  // Fills rows 1 to 25 with a distinct text each, long enough that drawing
  // a row again costs far more than a scroll.
  void fill_rows() {
    screen_.clear(0x07);
    for (int row = 1; row <= Screen::rows; ++row) {
      screen_.place(row, 1);
      write_text(screen_, row_text(row), 0x07);
    }
  }

  static std::string row_text(int row) {
    return "row " + std::to_string(row) + " of the page, long enough to cost bytes";
  }

  Screen screen_;
  AnsiRenderer renderer_;
  VtermScreen terminal_;
};

TEST(VtermScreenTest, ReadsColoursBackInPcOrder) {
  // Written by hand from the SGR standard: 31 is red, 34 blue, 33 yellow
  // (the PC's brown), 36 cyan, 9x the bright ones, 4x the backgrounds.
  struct Case {
    std::string_view sgr;
    int foreground;
    int background;
  };
  const Case cases[] = {
      {"\x1b[31;40m", 4, 0},  {"\x1b[34;40m", 1, 0}, {"\x1b[33;40m", 6, 0},  {"\x1b[36;40m", 3, 0},
      {"\x1b[32;47m", 2, 7},  {"\x1b[35;41m", 5, 4}, {"\x1b[91;44m", 12, 1}, {"\x1b[94;43m", 9, 6},
      {"\x1b[97;46m", 15, 3}, {"\x1b[90;42m", 8, 2}, {"\x1b[93;45m", 14, 5}, {"\x1b[30;40m", 0, 0},
  };
  for (const auto& c : cases) {
    VtermScreen terminal;
    terminal.feed(c.sgr);
    terminal.feed("X");
    EXPECT_EQ(terminal.foreground(1, 1), c.foreground) << c.sgr.substr(1);
    EXPECT_EQ(terminal.background(1, 1), c.background) << c.sgr.substr(1);
    EXPECT_EQ(terminal.glyph(1, 1), "X");
  }

  VtermScreen terminal;
  terminal.feed("D\x1b[5;31mB\x1b[?25l");
  EXPECT_EQ(terminal.foreground(1, 1), VtermScreen::not_a_pc_colour);
  EXPECT_EQ(terminal.background(1, 1), VtermScreen::not_a_pc_colour);
  EXPECT_EQ(terminal.attribute(1, 1), -1);
  EXPECT_FALSE(terminal.blink(1, 1));
  EXPECT_TRUE(terminal.blink(1, 2));
  EXPECT_EQ(terminal.row_text(1), "DB");
  EXPECT_EQ(terminal.cursor_column(), 3);
  EXPECT_FALSE(terminal.cursor_visible());
}

TEST_F(AnsiRendererTest, FirstUpdateHidesTheCursor) {
  EXPECT_FALSE(renderer_.taken());
  EXPECT_TRUE(terminal_.cursor_visible());
  screen_.clear(0x07);
  update();
  EXPECT_TRUE(renderer_.taken());
  EXPECT_FALSE(terminal_.cursor_visible());

  write_text(screen_, "more", 0x0C);
  update();
  EXPECT_FALSE(terminal_.cursor_visible());
  EXPECT_EQ(terminal_.answers(), "");
}

TEST_F(AnsiRendererTest, GlyphsAreTheCodePageGlyphs) {
  struct Case {
    std::uint8_t byte;
    std::string_view utf8;
  };
  const Case cases[] = {
      {0xC4, "\u2500"},  // ─
      {0xB3, "\u2502"},  // │
      {0xDA, "\u250C"},  // ┌
      {0xBF, "\u2510"},  // ┐
      {0xD9, "\u2518"},  // ┘
      {0xB4, "\u2524"},  // ┤
      {0xC2, "\u252C"},  // ┬
      {0xC1, "\u2534"},  // ┴
      {0xBA, "\u2551"},  // ║
      {0xD6, "\u2553"},  // ╓
      {0xD3, "\u2559"},  // ╙
      {0xC7, "\u255F"},  // ╟
      {0xD2, "\u2565"},  // ╥
      {0xD0, "\u2568"},  // ╨
      {0xC9, "\u2554"},  // ╔
      {0xDB, "\u2588"},  // █
      {0xB0, "\u2591"},  // ░
      {0x01, "\u263A"},  // ☺
      {0x7F, "\u2302"},  // ⌂
      {0xF9, "\u2219"},  // bullet operator
      {0xFA, "\u00B7"},  // middle dot
      {0x81, "\u00FC"},  // ü
      {0xE1, "\u00DF"},  // ß
      {0x41, "A"},
  };
  screen_.clear(0x07);
  screen_.place(3, 1);
  for (const auto& c : cases) {
    screen_.put(c.byte, 0x07);
  }
  update();
  int column = 1;
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_.glyph(3, column), c.utf8) << "byte " << int{c.byte};
    ++column;
  }
}

TEST_F(AnsiRendererTest, ColoursFollowTheAttribute) {
  // Side by side, so that every colour change is made from the one before:
  // blink going on and off again, foreground and background alone.
  struct Case {
    std::uint8_t attribute;
    int foreground;
    int background;
    bool blink;
  };
  const Case cases[] = {
      {0x07, 7, 0, false}, {0x0C, 12, 0, false}, {0x0F, 15, 0, false}, {0x09, 9, 0, false},  {0x08, 8, 0, false},
      {0x8F, 15, 0, true}, {0x1E, 14, 1, false}, {0x4E, 14, 4, false}, {0x61, 1, 6, false},  {0x3A, 10, 3, false},
      {0x25, 5, 2, false}, {0x70, 0, 7, false},  {0x8F, 15, 0, true},  {0x0F, 15, 0, false}, {0x8C, 12, 0, true},
      {0x8C, 12, 0, true}, {0xCC, 12, 4, true},  {0x0C, 12, 0, false}, {0x07, 7, 0, false},
  };
  screen_.clear(0x07);
  screen_.place(5, 1);
  for (const auto& c : cases) {
    screen_.put('X', c.attribute);
  }
  update();
  int column = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(column));
    EXPECT_EQ(terminal_.foreground(5, column), c.foreground);
    EXPECT_EQ(terminal_.background(5, column), c.background);
    EXPECT_EQ(terminal_.blink(5, column), c.blink);
    EXPECT_FALSE(terminal_.bold(5, column));
    ++column;
  }
}

TEST_F(AnsiRendererTest, ClearPaintsEveryCellInItsAttribute) {
  const std::uint8_t attributes[] = {0x07, 0x1E, 0x4F, 0x8C};
  for (const std::uint8_t attribute : attributes) {
    SCOPED_TRACE("attribute " + std::to_string(attribute));
    fill_rows();
    update();
    screen_.clear(attribute);
    update();
    for (int row = 1; row <= Screen::rows; ++row) {
      for (int column = 1; column <= Screen::columns; ++column) {
        ASSERT_EQ(terminal_.glyph(row, column), " ") << row << "," << column;
        // Explicit colours, not the terminal's defaults: 7 on 0 is 7 on 0
        // on a light-themed terminal too.
        ASSERT_EQ(terminal_.foreground(row, column), attribute & 0x0F) << row << "," << column;
        ASSERT_EQ(terminal_.background(row, column), (attribute >> 4) & 0x07) << row << "," << column;
      }
    }
  }
}

TEST_F(AnsiRendererTest, ReleaseShowsTheCursorWhereTheModelHasIt) {
  struct Case {
    int row;
    int column;
    int written;  // characters written from there
    int terminal_row;
    int terminal_column;
  };
  const Case cases[] = {
      {7, 33, 0, 7, 33},   {1, 1, 0, 1, 1},
      {25, 80, 0, 25, 80}, {9, 1, 80, 9, 80},  // column 81 after the eightieth character
      {24, 79, 1, 24, 80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + " column " + std::to_string(c.column));
    Screen screen;
    AnsiRenderer renderer;
    VtermScreen terminal;
    screen.clear(0x07);
    screen.place(c.row, c.column);
    for (int i = 0; i < c.written; ++i) {
      screen.put('x', 0x0F);
    }
    std::string out;
    renderer.update(screen, out);
    renderer.release(screen, out);
    terminal.feed(out);
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.cursor_row(), c.terminal_row);
    EXPECT_EQ(terminal.cursor_column(), c.terminal_column);
  }
}

TEST_F(AnsiRendererTest, ReleaseGivesBackTheWholeScreenAndTheColours) {
  fill_rows();
  screen_.place(3, 1);
  write_text(screen_, "blinking", 0x8C);
  update();
  release();
  EXPECT_EQ(terminal_.row_text(3).substr(0, 8), "blinking");

  // Whatever comes next is in the terminal's own colours, and a line feed on
  // row 25 scrolls the whole screen again.
  terminal_.feed("\x1b[25;1HZ\n");
  EXPECT_EQ(terminal_.foreground(24, 1), VtermScreen::not_a_pc_colour);
  EXPECT_EQ(terminal_.background(24, 1), VtermScreen::not_a_pc_colour);
  EXPECT_FALSE(terminal_.blink(24, 1));
  EXPECT_EQ(terminal_.row_text(1), row_text(2));
  EXPECT_EQ(terminal_.row_text(24).substr(0, 1), "Z");
}

TEST_F(AnsiRendererTest, ReleaseWithoutTakingSendsNothing) {
  write_text(screen_, "never shown", 0x07);
  EXPECT_EQ(release(), "");
  EXPECT_FALSE(renderer_.taken());
}

TEST_F(AnsiRendererTest, NothingChangedNothingSent) {
  fill_rows();
  update();
  EXPECT_EQ(update(), "");
  screen_.place(4, 10);  // a cursor move alone changes no cell
  EXPECT_EQ(update(), "");
}

TEST_F(AnsiRendererTest, ScrollMovesTheWindowAndLeavesRow25) {
  struct Case {
    int line_ends;
  };
  const Case cases[] = {{1}, {3}, {23}, {24}, {30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.line_ends) + " line ends");
    AnsiRenderer renderer;
    VtermScreen terminal;
    std::string out;
    screen_ = Screen{};
    fill_rows();
    renderer.update(screen_, out);
    terminal.feed(out);

    screen_.place(24, 1);
    for (int i = 0; i < c.line_ends; ++i) {
      screen_.line_end(0x07);
    }
    out.clear();
    renderer.update(screen_, out);
    terminal.feed(out);
    EXPECT_TRUE(terminal_matches(terminal, screen_));
    EXPECT_EQ(terminal.row_text(25), row_text(25));
    for (int row = 1; row + c.line_ends <= 24; ++row) {
      EXPECT_EQ(terminal.row_text(row), row_text(row + c.line_ends));
    }
    if (c.line_ends == 1) {
      // One scroll and one blank row; drawing the 23 rows that moved again
      // would take over 1000 bytes.
      EXPECT_LT(out.size(), 120u);
    }
  }
}

TEST_F(AnsiRendererTest, ClearAfterScrollsIsOneErase) {
  fill_rows();
  update();
  screen_.place(24, 1);
  screen_.line_end(0x07);
  screen_.line_end(0x07);
  screen_.clear(0x1E);
  write_text(screen_, "after", 0x1E);
  const std::string out = update();
  EXPECT_TRUE(terminal_matches(terminal_, screen_));
  EXPECT_EQ(out.find('\n'), std::string::npos) << "no scroll before the erase";
  EXPECT_LT(out.size(), 40u);
  EXPECT_EQ(update(), "") << "the scrolls before the clear are done with";
}

TEST_F(AnsiRendererTest, OneCharacterChangeSendsOnlyThatCharacter) {
  fill_rows();
  update();
  screen_.place(11, 20);
  screen_.put(0xDB, 0x0C);
  const std::string out = update();
  // At most a cursor position (8 bytes), a colour change (11) and the glyph
  // (3); a redraw of the row alone would take over 40.
  EXPECT_LE(out.size(), 22u);
  EXPECT_EQ(terminal_.glyph(11, 20), "\u2588");
  EXPECT_TRUE(terminal_matches(terminal_, screen_));
}

// The page as the program shows it: the banner in three colours, the
// counters, the credit line and the pause marker.
struct PageLine {
  std::string_view text;
  std::uint8_t attribute;
  std::string_view more = {};  // a second piece on the same line
  std::uint8_t more_attribute = 0;
};

const PageLine page_lines[] = {
    {"", 0x07},
    {"        ╓──┐ ╓─╥─┐ ╥──┐ ╥──┐ ─╥─ ╓──┐ ╓──┐", 0x0C, "        ╥  ┬ ╥──┐ ╥    ╥──┐", 0x0F},
    {"        ╟──┤ ║ ║ │ ╟─   ╟─┬┘  ║  ║    ╟──┤", 0x0C, "        ╟──┤ ╟─   ║    ║  │", 0x0F},
    {"        ╨  ┴ ╨ ╨ ┴ ╨──┘ ╨ ┴  ─╨─ ╙──┘ ╨  ┴", 0x0C, "        ╨  ┴ ╨──┘ ╨──┘ ╨──┘", 0x0F},
    {"        ╥     ┬  ╓─────┐  ╓─────┐  ╓──╥──┐  ╓─────┐  ╓──────  ╥─────┐", 0x09},
    {"        ║     │  ║     │  ║           ║     ║     │  ║        ║", 0x09},
    {"        ╟─────┤  ║     │  ╙─────┐     ║     ╟─────┤  ║   ┌─┐  ╟──", 0x09},
    {"        ║     │  ║     │        │     ║     ║     │  ║     │  ║", 0x09},
    {"        ╨     ┴  ╙─────┘  ╙─────┘     ╨     ╨     ┴  ╙─────┘  ╨─────┘", 0x09},
    {" ", 0x09},
    {"         Day 1460 of the hostage crisis for the middle class.", 0x0F},
    {"", 0x0F},
    {"         Day 1479 for the RICH and the DEAD due to retro active taxes", 0x0F},
    {"", 0x0F},
    {"         and 19 days left of the hostage crisis for us all!", 0x0F},
    {" ", 0x0F},
    {"      Written by the sysop of the Night Owl BBS, Springfield 555-0199", 0x08},
    {"", 0x08},
    {"@PAUSE@", 0x07},
};

void draw_page(Screen& screen) {
  screen.clear(0x07);
  for (const auto& line : page_lines) {
    write_text(screen, line.text, line.attribute);
    write_text(screen, line.more, line.more_attribute);
    screen.line_end(line.attribute);
  }
}

// The model's row as the terminal should show it, trailing blanks trimmed.
std::string row_text_of(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= Screen::columns; ++column) {
    append_cp437_utf8(screen.cell(row, column).character, text);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The UTF-8 bytes of the page's visible characters, trailing blanks left
// out, and two bytes for each line end.
std::size_t page_text_bytes() {
  std::size_t bytes = 0;
  for (const auto& line : page_lines) {
    std::string text = std::string(line.text) + std::string(line.more);
    text.erase(text.find_last_not_of(' ') + 1);
    bytes += text.size() + 2;
  }
  return bytes;
}

TEST_F(AnsiRendererTest, PageIsSmall) {
  // Taking the terminal over, the clear and the page in one update; then the
  // page again after another clear, as the program draws it the second time.
  draw_page(screen_);
  const std::string first = update();
  EXPECT_TRUE(terminal_matches(terminal_, screen_));
  screen_.clear(0x07);
  update();
  draw_page(screen_);
  const std::string again = update();
  EXPECT_TRUE(terminal_matches(terminal_, screen_));

  const std::size_t text_bytes = page_text_bytes();
  RecordProperty("page_text_bytes", static_cast<int>(text_bytes));
  RecordProperty("first_update_bytes", static_cast<int>(first.size()));
  RecordProperty("redraw_bytes", static_cast<int>(again.size()));
  EXPECT_LE(first.size() * 2, text_bytes * 3);
  EXPECT_LE(again.size() * 2, text_bytes * 3);
}

TEST_F(AnsiRendererTest, RandomOperationsKeepTheTerminalEqualToTheModel) {
  // Runs of few distinct bytes leave cells unchanged between changed ones,
  // which is where skipping and re-sending cells can go wrong.
  const std::uint8_t attributes[] = {0x07, 0x0C, 0x0F, 0x09, 0x08, 0x8F, 0x1E, 0x70};
  const std::uint8_t few_bytes[] = {' ', 'A', 0xC4, 0xBA};
  const unsigned seeds[] = {1, 2, 3, 1993, 1997};
  for (const unsigned seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    auto attribute = [&]() -> std::uint8_t {
      return pick(0, 9) == 0 ? static_cast<std::uint8_t>(pick(0, 255))
                             : attributes[pick(0, static_cast<int>(std::size(attributes)) - 1)];
    };
    Screen screen;
    AnsiRenderer renderer;
    VtermScreen terminal;
    for (int round = 0; round < 250; ++round) {
      const int operations = pick(1, 6);
      for (int i = 0; i < operations; ++i) {
        const int kind = pick(0, 99);
        if (kind < 3) {
          screen.clear(attribute());
        } else if (kind < 18) {
          screen.place(pick(1, Screen::rows), pick(1, Screen::columns));
        } else if (kind < 70) {
          const bool any_byte = pick(0, 1) == 0;
          const std::uint8_t a = attribute();
          for (int n = pick(1, 120); n > 0; --n) {
            screen.put(any_byte ? static_cast<std::uint8_t>(pick(0, 255))
                                : few_bytes[pick(0, static_cast<int>(std::size(few_bytes)) - 1)],
                       a);
          }
        } else if (kind < 92) {
          screen.line_end(attribute());
        } else {
          screen.carriage_return();
        }
      }
      std::string out;
      renderer.update(screen, out);
      terminal.feed(out);
      ASSERT_TRUE(terminal_matches(terminal, screen)) << "after round " << round;
      ASSERT_FALSE(terminal.cursor_visible());
    }
    EXPECT_EQ(terminal.answers(), "");
  }
}

TEST_F(AnsiRendererTest, OutputHoldsThroughTheTerminalsOutputProcessing) {
  // The pty's default output processing turns each line feed into CR LF;
  // the scrolls must land the same either way. cat stands in for the
  // program, writing the renderer's bytes to a real pseudo-terminal.
  fill_rows();
  std::string out;
  renderer_.update(screen_, out);
  screen_.place(24, 40);
  for (int i = 0; i < 3; ++i) {
    screen_.line_end(0x07);
    write_text(screen_, "scrolled in " + std::to_string(i), 0x0C);
  }
  renderer_.update(screen_, out);
  screen_.place(25, 80);
  screen_.put('!', 0x0F);
  renderer_.update(screen_, out);

  const std::string path = testing::TempDir() + "ansi_renderer_output.bin";
  std::ofstream(path, std::ios::binary) << out;
  PtyRun run({.argv = {"cat", path}});
  const auto status = run.wait_exit(std::chrono::seconds(10));
  std::remove(path.c_str());
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (PtyRun::ExitStatus{.signalled = false, .code = 0, .signal = 0}));
  EXPECT_TRUE(terminal_matches(run.screen(), screen_));
  EXPECT_EQ(run.screen().row_text(24), "scrolled in 2");
}

// ---------------------------------------------------------------------------
// Terminals of other sizes, and the terminal's conventions.

// Every cell of the emulator outside the model's top-left `rows` x
// `columns` is blank: nothing was written past the terminal's edges.
testing::AssertionResult blank_outside(const VtermScreen& terminal, int rows, int columns) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      if ((row > rows || column > columns) && terminal.glyph(row, column) != " ") {
        return testing::AssertionFailure() << "row " << row << ", column " << column << " shows \""
                                           << terminal.glyph(row, column) << "\"\nterminal:\n"
                                           << terminal.dump();
      }
    }
  }
  return testing::AssertionSuccess();
}

// The parameter lists of the SGR sequences (ESC [ ... m) in the bytes.
std::vector<std::string> sgr_parameters(std::string_view bytes) {
  std::vector<std::string> found;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    const std::size_t end = bytes.find_first_not_of("0123456789;?", at + 2);
    if (end != std::string_view::npos && bytes[end] == 'm') {
      found.emplace_back(bytes.substr(at + 2, end - at - 2));
    }
  }
  return found;
}

// The bytes without their escape sequences (ESC [ parameters final byte).
std::string without_sequences(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\x1b' && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      at = bytes.find_first_not_of("0123456789;?", at + 2);
      if (at == std::string_view::npos) {
        break;
      }
      continue;
    }
    text += bytes[at];
  }
  return text;
}

// Each byte from 0x80 up as its code page 437 glyph in UTF-8, as a caller's
// terminal set to that code page shows it; ASCII, and so every escape
// sequence, as it is.
std::string cp437_bytes_as_utf8(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      append_cp437_utf8(byte, utf8);
    }
  }
  return utf8;
}

struct TerminalSize {
  int rows;
  int columns;
};

TEST(AnsiRendererSize, ASmallerTerminalShowsTheTopLeftCornerAndNothingPastItsEdges) {
  // Each size is drawn on an emulator of that size, which must show the
  // model's top-left corner, and on a larger one, which must show the same
  // corner and nothing else: no glyph past the last column (no wrap) and no
  // scroll past the last row.
  const TerminalSize sizes[] = {{20, 40}, {24, 80}, {25, 79}, {10, 90}, {23, 1}, {2, 80}, {1, 1}};
  const std::uint8_t attributes[] = {0x07, 0x0C, 0x0F, 0x09, 0x8F, 0x1E};
  for (const TerminalSize size : sizes) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    std::mt19937 random(static_cast<unsigned>(size.rows * 100 + size.columns));
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Screen screen;
    AnsiRenderer renderer;
    renderer.resize(size.rows, size.columns);
    VtermScreen exact(size.rows, size.columns);
    VtermScreen larger(30, 100);
    for (int round = 0; round < 120; ++round) {
      const int kind = pick(0, 9);
      const std::uint8_t attribute = attributes[pick(0, static_cast<int>(std::size(attributes)) - 1)];
      if (kind == 0) {
        screen.clear(attribute);
      } else if (kind < 4) {
        // Whole rows, so that the last column of every width is written.
        screen.place(pick(1, Screen::rows), 1);
        for (int n = 0; n < Screen::columns; ++n) {
          screen.put(static_cast<std::uint8_t>('A' + (round + n) % 26), attribute);
        }
      } else if (kind < 7) {
        screen.place(pick(1, Screen::rows), pick(1, Screen::columns));
        for (int n = pick(1, 30); n > 0; --n) {
          screen.put(pick(0, 1) == 0 ? 0xC4 : static_cast<std::uint8_t>(pick('a', 'z')), attribute);
        }
      } else {
        screen.place(pick(20, 25), pick(1, Screen::columns));
        for (int n = pick(1, 3); n > 0; --n) {
          screen.line_end(attribute);
        }
      }
      std::string out;
      renderer.update(screen, out);
      exact.feed(out);
      larger.feed(out);
      ASSERT_TRUE(terminal_matches(exact, screen)) << "after round " << round;
      ASSERT_TRUE(terminal_matches(larger, screen, size.rows, size.columns)) << "after round " << round;
      ASSERT_TRUE(blank_outside(larger, size.rows, size.columns)) << "after round " << round;
    }
    std::string out;
    renderer.release(screen, out);
    exact.feed(out);
    EXPECT_TRUE(exact.cursor_visible());
    EXPECT_EQ(exact.cursor_row(), std::min(screen.cursor_row(), size.rows));
    EXPECT_EQ(exact.cursor_column(), std::min({screen.cursor_column(), Screen::columns, size.columns}));
  }
}

TEST(AnsiRendererSize, AutomaticMarginsAreOffWhileTakenAndOnAgainAfterTheRelease) {
  Screen screen;
  AnsiRenderer renderer;
  VtermScreen terminal;
  screen.clear(0x07);
  std::string out;
  renderer.update(screen, out);
  terminal.feed(out);
  // Two glyphs from the last column: with margins off the second lands on
  // the first, and nothing wraps onto the next row.
  terminal.feed("\x1b[3;80HXY");
  EXPECT_EQ(terminal.glyph(3, 80), "Y");
  EXPECT_EQ(terminal.row_text(4), "");

  std::string restore;
  renderer.release(screen, restore);
  terminal.feed(restore);
  terminal.feed("\x1b[5;80HXY");
  EXPECT_EQ(terminal.glyph(5, 80), "X");
  EXPECT_EQ(terminal.row_text(6), "Y");
}

TEST(AnsiRendererSize, AnUnknownSizeIsEightyByTwentyFive) {
  const struct {
    int rows;
    int columns;
    TerminalSize taken;
  } cases[] = {{0, 0, {25, 80}}, {0, 132, {25, 80}}, {50, 0, {25, 80}}, {-1, 80, {25, 80}}, {50, 132, {50, 132}}};
  for (const auto& c : cases) {
    AnsiRenderer renderer;
    renderer.resize(c.rows, c.columns);
    EXPECT_EQ(renderer.rows(), c.taken.rows) << c.rows << "x" << c.columns;
    EXPECT_EQ(renderer.columns(), c.taken.columns) << c.rows << "x" << c.columns;
  }
}

TEST_F(AnsiRendererTest, AResizeDrawsTheWholeScreenAgainForTheNewSize) {
  const TerminalSize steps[] = {{20, 40}, {25, 80}, {12, 60}, {40, 120}, {25, 80}};
  draw_page(screen_);
  screen_.place(25, 1);
  write_text(screen_, "row 25 stays where it is", 0x0F);
  VtermScreen terminal(steps[0].rows, steps[0].columns);
  for (const TerminalSize size : steps) {
    SCOPED_TRACE(std::to_string(size.rows) + "x" + std::to_string(size.columns));
    renderer_.resize(size.rows, size.columns);
    terminal.resize(size.rows, size.columns);
    std::string out;
    renderer_.update(screen_, out);
    terminal.feed(out);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "drawn again from an erase";
    EXPECT_TRUE(terminal_matches(terminal, screen_));
    EXPECT_TRUE(blank_outside(terminal, Screen::rows, Screen::columns));
    EXPECT_FALSE(terminal.cursor_visible());
  }
}

TEST_F(AnsiRendererTest, ARedrawTakesTheTerminalOverAgainAndDrawsEverything) {
  draw_page(screen_);
  update();
  // What a shell writes while the program is stopped: its own prompt, the
  // cursor shown, the scroll region and the margins reset.
  terminal_.feed("\x1b[r\x1b[?7h\x1b[?25h\x1b[0m\x1b[2J\x1b[Huser@bbs:~$ fg\r\n");
  EXPECT_TRUE(update().empty()) << "the renderer can't know what happened";
  renderer_.redraw();
  const std::string out = update();
  EXPECT_EQ(out.substr(0, 6), "\x1b[?25l");
  EXPECT_TRUE(terminal_matches(terminal_, screen_));
  EXPECT_FALSE(terminal_.cursor_visible());
  // The margins are off again.
  terminal_.feed("\x1b[3;80HXY");
  EXPECT_EQ(terminal_.row_text(4), row_text_of(screen_, 4));
}

TEST(AnsiRendererNoColour, SendsNoColourButKeepsGlyphsAndBlink) {
  Screen screen;
  AnsiRenderer renderer({.charset = Charset::Utf8, .colour = false});
  VtermScreen terminal;
  draw_page(screen);
  screen.place(21, 1);
  write_text(screen, "blinks", 0x8C);
  write_text(screen, " on blue", 0x1F);
  std::string out;
  renderer.update(screen, out);
  screen.clear(0x4E);
  write_text(screen, "after a clear in yellow on red", 0x4E);
  renderer.update(screen, out);
  renderer.release(screen, out);
  terminal.feed(out);
  for (const std::string& parameters : sgr_parameters(out)) {
    EXPECT_TRUE(parameters == "0" || parameters == "5" || parameters == "0;5") << "ESC[" << parameters << "m";
  }
  EXPECT_EQ(terminal.row_text(1), "after a clear in yellow on red");
  EXPECT_EQ(terminal.foreground(1, 1), VtermScreen::not_a_pc_colour);
  EXPECT_EQ(terminal.background(1, 1), VtermScreen::not_a_pc_colour);

  // Blink still shows, and the page's glyphs are all there.
  Screen page;
  AnsiRenderer page_renderer({.charset = Charset::Utf8, .colour = false});
  VtermScreen page_terminal;
  draw_page(page);
  page.place(21, 1);
  write_text(page, "blinks", 0x8C);
  write_text(page, " plain", 0x0C);
  std::string page_out;
  page_renderer.update(page, page_out);
  page_terminal.feed(page_out);
  for (int row = 1; row <= Screen::rows; ++row) {
    EXPECT_EQ(page_terminal.row_text(row), row_text_of(page, row)) << "row " << row;
    for (int column = 1; column <= Screen::columns; ++column) {
      ASSERT_EQ(page_terminal.foreground(row, column), VtermScreen::not_a_pc_colour) << row << "," << column;
    }
  }
  EXPECT_TRUE(page_terminal.blink(21, 1));
  EXPECT_FALSE(page_terminal.blink(21, 8));
}

TEST(AnsiRendererCp437, ColoursInTheFormBbsTerminalsRead) {
  // From light grey on black, only what changes; a bright foreground is
  // bold with 30 to 37; bold or blink going off is a reset.
  const struct {
    std::uint8_t attribute;
    std::string_view sgr;
  } steps[] = {
      {0x0C, "\x1b[1;31m"},       // light red
      {0x0F, "\x1b[37m"},         // bright white: still bold
      {0x09, "\x1b[34m"},         // light blue
      {0x08, "\x1b[30m"},         // dark grey: bold black
      {0x07, "\x1b[0;37;40m"},    // light grey: bold off
      {0x0E, "\x1b[1;33m"},       // yellow: bold on, brown
      {0x1E, "\x1b[44m"},         // yellow on blue
      {0x9E, "\x1b[5m"},          // blinking
      {0x1E, "\x1b[0;1;33;44m"},  // blink off
      {0x42, "\x1b[0;32;41m"},    // green on red
  };
  Screen screen;
  AnsiRenderer renderer({.charset = Charset::Cp437, .colour = true});
  std::string out;
  renderer.update(screen, out);  // the model's blanks, light grey on black
  EXPECT_NE(out.find("\x1b[0;37;40m"), std::string::npos) << testing::PrintToString(out);
  for (const auto& step : steps) {
    screen.place(2, 1);
    screen.put('X', step.attribute);
    std::string changed;
    renderer.update(screen, changed);
    EXPECT_NE(changed.find(step.sgr), std::string::npos)
        << "attribute " << int{step.attribute} << ": " << testing::PrintToString(changed);
    for (const std::string& parameters : sgr_parameters(changed)) {
      EXPECT_EQ(parameters.find('9'), std::string::npos) << "ESC[" << parameters << "m";
    }
  }
}

TEST(AnsiRendererCp437, EveryGlyphIsItsOneByteAndAControlByteIsABlank) {
  Screen screen;
  screen.clear(0x07);
  write_text(screen, "╓─┐A", 0x0C);
  screen.place(2, 1);
  for (const std::uint8_t byte : {0x01, 0x1B, 0x0D, 0x0A, 0x7F, 0xDB}) {
    screen.put(byte, 0x07);
  }
  AnsiRenderer renderer({.charset = Charset::Cp437, .colour = true});
  std::string out;
  renderer.update(screen, out);
  EXPECT_EQ(without_sequences(out),
            "\xD6\xC4\xBF"
            "A     \xDB");
}

// A screen of every colour and every glyph the renderer can show as one
// byte, beside the page: what a door's caller sees.
void draw_every_colour_and_glyph(Screen& screen) {
  draw_page(screen);
  screen.place(20, 1);
  for (int attribute = 0; attribute < 256; attribute += 2) {
    screen.put(static_cast<std::uint8_t>(0xB0 + attribute % 3), static_cast<std::uint8_t>(attribute + 1));
  }
  screen.place(22, 1);
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte != 0x7F) {
      screen.put(static_cast<std::uint8_t>(byte), static_cast<std::uint8_t>(byte % 16));
    }
  }
}

TEST(AnsiRendererCp437, ReadsBackAsTheSameGlyphsAndColoursAsTheUtf8Rendering) {
  Screen screen;
  draw_every_colour_and_glyph(screen);
  AnsiRenderer utf8_renderer;
  AnsiRenderer cp437_renderer({.charset = Charset::Cp437, .colour = true});
  std::string utf8_out;
  std::string cp437_out;
  utf8_renderer.update(screen, utf8_out);
  cp437_renderer.update(screen, cp437_out);

  VtermScreen utf8_terminal;
  utf8_terminal.feed(utf8_out);
  VtermScreen cp437_terminal;
  cp437_terminal.set_bold_is_bright(true);
  cp437_terminal.feed(cp437_bytes_as_utf8(cp437_out));
  ASSERT_TRUE(terminal_matches(utf8_terminal, screen));
  for (int row = 1; row <= Screen::rows; ++row) {
    for (int column = 1; column <= Screen::columns; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      ASSERT_EQ(cp437_terminal.glyph(row, column), utf8_terminal.glyph(row, column));
      ASSERT_EQ(cp437_terminal.foreground(row, column), utf8_terminal.foreground(row, column));
      ASSERT_EQ(cp437_terminal.background(row, column), utf8_terminal.background(row, column));
      if (screen.cell(row, column).character != ' ') {
        ASSERT_EQ(cp437_terminal.blink(row, column), utf8_terminal.blink(row, column));
      }
    }
  }
  // One byte a glyph: what is left without the sequences holds no UTF-8.
  for (const char c : without_sequences(cp437_out)) {
    ASSERT_TRUE(static_cast<std::uint8_t>(c) >= 0x20 && c != '\x7f') << int{static_cast<std::uint8_t>(c)};
  }
  EXPECT_LT(cp437_out.size(), utf8_out.size());
  for (const std::string& parameters : sgr_parameters(cp437_out)) {
    std::size_t at = 0;
    while (at < parameters.size()) {
      const std::size_t end = std::min(parameters.find(';', at), parameters.size());
      const int value = std::stoi(parameters.substr(at, end - at));
      EXPECT_TRUE(value <= 1 || value == 5 || (value >= 30 && value <= 37) || (value >= 40 && value <= 47))
          << "ESC[" << parameters << "m";
      at = end + 1;
    }
  }
}

}  // namespace
}  // namespace runtime
