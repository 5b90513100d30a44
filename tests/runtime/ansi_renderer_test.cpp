// The renderer's bytes are fed into a real terminal emulator and the
// emulator's cells are read back: glyphs, colours, blink, the cursor, the
// scroll region, and the size of what is sent.
#include "runtime/ansi_renderer.h"

#include <gtest/gtest.h>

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
testing::AssertionResult terminal_matches(const VtermScreen& terminal, const Screen& screen) {
  for (int row = 1; row <= Screen::rows; ++row) {
    for (int column = 1; column <= Screen::columns; ++column) {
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

}  // namespace
}  // namespace runtime
