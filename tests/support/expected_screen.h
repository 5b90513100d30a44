// The screens the program must show, cell by cell: each cell's glyph
// (UTF-8) and PC attribute, for the tests that read a real screen back (a
// terminal emulator on Linux, a console on Windows).
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected_pages.h"

namespace expected {

class ExpectedScreen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;

  // A cleared screen: blanks, light grey on black.
  ExpectedScreen() : glyphs_(rows * columns, " "), attributes_(rows * columns, 0x07) {}

  // Puts the text's characters from the cell on, in the attribute.
  ExpectedScreen& paint(int row, int column, std::string_view utf8, int attribute) {
    for (const std::string& character : expected::characters(utf8)) {
      const std::size_t cell = index(row, column++);
      glyphs_[cell] = character;
      attributes_[cell] = attribute;
    }
    return *this;
  }

  [[nodiscard]] const std::string& glyph(int row, int column) const { return glyphs_[index(row, column)]; }
  [[nodiscard]] int attribute(int row, int column) const { return attributes_[index(row, column)]; }

  [[nodiscard]] std::string row_glyphs(int row) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      text += glyphs_[index(row, column)];
    }
    return text;
  }

  // The row's attributes as two hexadecimal digits a cell.
  [[nodiscard]] std::string row_attributes(int row) const {
    std::string text;
    for (int column = 1; column <= columns; ++column) {
      text += hex(attributes_[index(row, column)]);
    }
    return text;
  }

  static std::string hex(int attribute) {
    if (attribute < 0) {
      return "--";
    }
    constexpr std::string_view digits = "0123456789ABCDEF";
    return {digits[(attribute >> 4) & 0xF], digits[attribute & 0xF]};
  }

 private:
  static std::size_t index(int row, int column) {
    if (row < 1 || row > rows || column < 1 || column > columns) {
      throw std::out_of_range("a cell off the screen");
    }
    return static_cast<std::size_t>((row - 1) * columns + (column - 1));
  }

  std::vector<std::string> glyphs_;
  std::vector<int> attributes_;
};

// The screen page with the counters, on rows 1 to 19.
inline ExpectedScreen screen_page(const CounterTexts& counters) {
  ExpectedScreen screen;
  for (int row = 0; row < 3; ++row) {
    screen.paint(2 + row, 1, expected::indent + expected::word_1[row], 0x0C);
    screen.paint(2 + row, 43, expected::indent + expected::word_2[row], 0x0F);
  }
  for (int row = 0; row < 5; ++row) {
    screen.paint(5 + row, 1, expected::indent + expected::word_3[row], 0x09);
  }
  screen.paint(10, 1, " ", 0x09);
  screen.paint(11, 1, "         Day" + counters.middle_class_day + expected::caption_middle, 0x0F);
  screen.paint(13, 1, "         Day" + counters.rich_and_dead_day + expected::caption_rich, 0x0F);
  screen.paint(15, 1, "         and" + counters.days_left + expected::caption_left, 0x0F);
  screen.paint(16, 1, " ", 0x0F);
  screen.paint(17, 1, "      " + expected::credit(), 0x08);
  screen.paint(19, 1, "@PAUSE@", 0x07);
  return screen;
}

// The error page, light grey on black, on rows 2 to 16.
inline ExpectedScreen error_page() {
  const std::vector<std::string> rows = expected::error_page_rows();
  ExpectedScreen screen;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    screen.paint(2 + static_cast<int>(row), 1, rows[row], 0x07);
  }
  return screen;
}

}  // namespace expected
