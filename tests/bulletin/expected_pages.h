// What the bulletin's pages must hold, written out by hand for the tests:
// the banner rows as code page 437 bytes (box-drawing glyphs as their single
// bytes, so 0xD6 is the glyph with a double down-stroke and a single
// right-stroke), the lines of the screen page, the display file and the
// error page, and helpers to read the screen model back.
//
// Nothing here is taken from the program's own constants except the credit
// line, whose wording the program is free to choose.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/texts.h"
#include "runtime/screen.h"

namespace expected {

inline const std::string indent(8, ' ');

// The glyph part of each banner row, after its eight-blank indent.
// Word 1, AMERICA.
inline const std::string w1_1 =
    "\xD6\xC4\xC4\xBF \xD6\xC4\xD2\xC4\xBF \xD2\xC4\xC4\xBF \xD2\xC4\xC4\xBF \xC4\xD2\xC4 \xD6\xC4\xC4\xBF "
    "\xD6\xC4\xC4\xBF";
inline const std::string w1_2 =
    "\xC7\xC4\xC4\xB4 \xBA \xBA \xB3 \xC7\xC4   \xC7\xC4\xC2\xD9  \xBA  \xBA    \xC7\xC4\xC4\xB4";
inline const std::string w1_3 =
    "\xD0  \xC1 \xD0 \xD0 \xC1 \xD0\xC4\xC4\xD9 \xD0 \xC1  \xC4\xD0\xC4 \xD3\xC4\xC4\xD9 \xD0  \xC1";
// Word 2, HELD.
inline const std::string w2_1 = "\xD2  \xC2 \xD2\xC4\xC4\xBF \xD2    \xD2\xC4\xC4\xBF";
inline const std::string w2_2 = "\xC7\xC4\xC4\xB4 \xC7\xC4   \xBA    \xBA  \xB3";
inline const std::string w2_3 = "\xD0  \xC1 \xD0\xC4\xC4\xD9 \xD0\xC4\xC4\xD9 \xD0\xC4\xC4\xD9";
// Word 3, HOSTAGE.
inline const std::string w3_1 =
    "\xD2     \xC2  \xD6\xC4\xC4\xC4\xC4\xC4\xBF  \xD6\xC4\xC4\xC4\xC4\xC4\xBF  \xD6\xC4\xC4\xD2\xC4\xC4\xBF  "
    "\xD6\xC4\xC4\xC4\xC4\xC4\xBF  \xD6\xC4\xC4\xC4\xC4\xC4\xC4  \xD2\xC4\xC4\xC4\xC4\xC4\xBF";
inline const std::string w3_2 = "\xBA     \xB3  \xBA     \xB3  \xBA           \xBA     \xBA     \xB3  \xBA        \xBA";
inline const std::string w3_3 =
    "\xC7\xC4\xC4\xC4\xC4\xC4\xB4  \xBA     \xB3  \xD3\xC4\xC4\xC4\xC4\xC4\xBF     \xBA     "
    "\xC7\xC4\xC4\xC4\xC4\xC4\xB4  \xBA   \xDA\xC4\xBF  \xC7\xC4\xC4";
inline const std::string w3_4 =
    "\xBA     \xB3  \xBA     \xB3        \xB3     \xBA     \xBA     \xB3  \xBA     \xB3  \xBA";
inline const std::string w3_5 =
    "\xD0     \xC1  \xD3\xC4\xC4\xC4\xC4\xC4\xD9  \xD3\xC4\xC4\xC4\xC4\xC4\xD9     \xD0     \xD0     \xC1  "
    "\xD3\xC4\xC4\xC4\xC4\xC4\xD9  \xD0\xC4\xC4\xC4\xC4\xC4\xD9";

inline const std::string caption_middle = "of the hostage crisis for the middle class.";
inline const std::string caption_rich = "for the RICH and the DEAD due to retro active taxes";
inline const std::string caption_left = "days left of the hostage crisis for us all!";

inline std::string credit() { return std::string(bulletin::credit_text); }

// The three counters as the number print form shows them: sign position,
// digits, one trailing blank.
struct CounterTexts {
  std::string middle_class_day;
  std::string rich_and_dead_day;
  std::string days_left;
};

// The counters of 1 January 1996: 1077, 1096 and 383.
inline const CounterTexts new_year_1996{" 1077 ", " 1096 ", " 383 "};

// The screen page's rows 1 to 19, as the characters that stand on them.
inline std::vector<std::string> screen_page_rows(const CounterTexts& counts) {
  return {
      "",
      indent + w1_1 + indent + w2_1,
      indent + w1_2 + indent + w2_2,
      indent + w1_3 + indent + w2_3,
      indent + w3_1,
      indent + w3_2,
      indent + w3_3,
      indent + w3_4,
      indent + w3_5,
      " ",
      "         Day" + counts.middle_class_day + caption_middle,
      "",
      "         Day" + counts.rich_and_dead_day + caption_rich,
      "",
      "         and" + counts.days_left + caption_left,
      " ",
      "      " + credit(),
      "",
      "@PAUSE@",
  };
}

// The twenty lines of the display file, without their line ends.
inline std::vector<std::string> display_file_lines(const CounterTexts& counts) {
  return {
      "@CLS@",
      " ",
      indent + "@0C@" + w1_1 + indent + "@0F@" + w2_1,
      indent + "@0C@" + w1_2 + indent + "@0F@" + w2_2,
      indent + "@0C@" + w1_3 + indent + "@0F@" + w2_3,
      indent + "@09@" + w3_1,
      indent + "@09@" + w3_2,
      indent + "@09@" + w3_3,
      indent + "@09@" + w3_4,
      indent + "@09@" + w3_5,
      "",
      "        @0F@Day" + counts.middle_class_day + caption_middle,
      " ",
      "        @0F@Day" + counts.rich_and_dead_day + caption_rich,
      " ",
      "        @0F@and" + counts.days_left + caption_left,
      " ",
      "      @08@" + credit(),
      " ",
      "@07@@PAUSE@",
  };
}

// The error page's rows 2 to 16.
inline std::vector<std::string> error_page_rows() {
  return {
      "ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR ERROR",
      "",
      std::string(18, ' ') + "NO OUTPUT FILE SPECIFIED ON COMMAND LINE!",
      "",
      std::string(25, ' ') + "PLEASE CORRECT AND RESTART!",
      "",
      "CORRECT COMMAND LINE SYNTAX IS...",
      "",
      std::string(22, ' ') + "C:\\WC30\\DISPLAY>TARVIN HELLOx.BBS",
      "",
      std::string(38, ' ') + "or",
      "",
      std::string(22, ' ') + "C:\\WC30\\BULLETIN>TARVIN BULLxx.BBS",
      "",
      std::string(14, ' ') + "YOU MAY USE ANY LEGAL DOS FILENAME ON THE COMMAND LINE.",
  };
}

// Lines each followed by CR LF, as a file or a redirected standard output
// holds them.
inline std::string with_line_ends(const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += "\r\n";
  }
  return joined;
}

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
