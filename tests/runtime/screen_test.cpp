// The screen model: clear, writing, the wrap at column 81, the scroll of
// rows 1 to 24 with row 25 left alone.
#include "runtime/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string row_text(const runtime::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= runtime::Screen::columns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).character));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void put_text(runtime::Screen& screen, const std::string& text, std::uint8_t attribute) {
  for (char c : text) {
    screen.put(static_cast<std::uint8_t>(c), attribute);
  }
}

TEST(Screen, ClearBlanksAllCellsInTheAttributeAndHomesTheCursor) {
  runtime::Screen screen;
  put_text(screen, "junk", 0x4E);
  screen.place(25, 7);
  screen.put('x', 0x1F);
  screen.clear(0x07);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(screen.cell(row, column), (runtime::Cell{0x20, 0x07})) << row << "," << column;
    }
  }
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
}

TEST(Screen, EightyCharactersLeaveColumn81AndALineEndGoesToTheNextRow) {
  runtime::Screen screen;
  screen.clear(0x07);
  screen.place(3, 1);
  put_text(screen, std::string(80, 'A'), 0x0C);
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 81);
  screen.line_end(0x07);
  EXPECT_EQ(screen.cursor_row(), 4);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(row_text(screen, 4), "");
}

TEST(Screen, ACharacterInColumn81WrapsToTheNextRowFirst) {
  runtime::Screen screen;
  screen.clear(0x07);
  put_text(screen, std::string(80, 'A') + "B", 0x07);
  EXPECT_EQ(screen.cell(2, 1).character, 'B');
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 2);
}

TEST(Screen, ALineEndOnRow24ScrollsTheWindowAndLeavesRow25) {
  runtime::Screen screen;
  screen.clear(0x07);
  for (int row = 1; row <= 25; ++row) {
    screen.place(row, 1);
    put_text(screen, "row " + std::to_string(row), 0x07);
  }
  screen.place(24, 10);
  screen.line_end(0x1E);
  EXPECT_EQ(row_text(screen, 1), "row 2");
  EXPECT_EQ(row_text(screen, 23), "row 24");
  EXPECT_EQ(row_text(screen, 24), "");
  EXPECT_EQ(screen.cell(24, 1).attribute, 0x1E);  // blanked in the current attribute
  EXPECT_EQ(row_text(screen, 25), "row 25");
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.scroll_count(), 1U);

  // From row 25 a line end scrolls the window too, and row 25 stays.
  screen.place(25, 3);
  screen.line_end(0x07);
  EXPECT_EQ(row_text(screen, 1), "row 3");
  EXPECT_EQ(row_text(screen, 25), "row 25");
  EXPECT_EQ(screen.cursor_row(), 24);
}

TEST(Screen, WritingKeepsTheAttributesOfEarlierCells) {
  runtime::Screen screen;
  screen.clear(0x07);
  put_text(screen, "ab", 0x07);
  put_text(screen, "cd", 0x0C);
  EXPECT_EQ(screen.cell(1, 2).attribute, 0x07);
  EXPECT_EQ(screen.cell(1, 3).attribute, 0x0C);
}

}  // namespace
