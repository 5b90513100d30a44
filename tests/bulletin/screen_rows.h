// Helpers that read the screen model back for the tests of the pages: a
// row's text, and a row checked cell by cell in its attributes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "runtime/screen.h"

namespace expected {

// The characters of a screen row, trailing blanks dropped.
inline std::string row_text(const runtime::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= runtime::Screen::columns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column).character));
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A run of characters on a row in one attribute.
struct Span {
  std::string text;
  std::uint8_t attribute = 0x07;
};

// Checks a whole row cell by cell: the spans from column 1 on, then blanks
// in `rest` up to column 80.
inline void expect_row(const runtime::Screen& screen, int row, std::initializer_list<Span> spans,
                       std::uint8_t rest = 0x07) {
  int column = 1;
  for (const Span& span : spans) {
    for (char c : span.text) {
      ASSERT_LE(column, runtime::Screen::columns) << "row " << row << " runs past column 80";
      const runtime::Cell& cell = screen.cell(row, column);
      EXPECT_EQ(cell.character, static_cast<std::uint8_t>(c)) << "row " << row << ", column " << column;
      EXPECT_EQ(cell.attribute, span.attribute) << "row " << row << ", column " << column;
      ++column;
    }
  }
  for (; column <= runtime::Screen::columns; ++column) {
    const runtime::Cell& cell = screen.cell(row, column);
    EXPECT_EQ(cell.character, 0x20) << "row " << row << ", column " << column;
    EXPECT_EQ(cell.attribute, rest) << "row " << row << ", column " << column;
  }
}

// Every cell of the rows from `first` to `last` is a blank in the attribute.
inline void expect_blank_rows(const runtime::Screen& screen, int first, int last, std::uint8_t attribute) {
  for (int row = first; row <= last; ++row) {
    expect_row(screen, row, {}, attribute);
  }
}

}  // namespace expected
