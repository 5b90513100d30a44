// What the bulletin's pages must hold, written out by hand once for the
// tests of the pages on fake run-time services and for the end-to-end runs
// of the real program: the banner rows as the banner looks, in Unicode
// box-drawing glyphs, with a table of the fourteen glyphs' code page 437
// bytes; the captions and the counters; the rows of the screen page, the
// lines of the display file and the rows of the error page.
//
// Nothing here is taken from the program's own constants except the credit
// line, whose wording the program is free to choose.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/texts.h"

namespace expected {

inline const std::string indent(8, ' ');

// The glyph part of each banner row, after its eight-blank indent.
// Word 1, AMERICA.
inline const std::string w1_1 = "╓──┐ ╓─╥─┐ ╥──┐ ╥──┐ ─╥─ ╓──┐ ╓──┐";
inline const std::string w1_2 = "╟──┤ ║ ║ │ ╟─   ╟─┬┘  ║  ║    ╟──┤";
inline const std::string w1_3 = "╨  ┴ ╨ ╨ ┴ ╨──┘ ╨ ┴  ─╨─ ╙──┘ ╨  ┴";
// Word 2, HELD.
inline const std::string w2_1 = "╥  ┬ ╥──┐ ╥    ╥──┐";
inline const std::string w2_2 = "╟──┤ ╟─   ║    ║  │";
inline const std::string w2_3 = "╨  ┴ ╨──┘ ╨──┘ ╨──┘";
// Word 3, HOSTAGE.
inline const std::string w3_1 = "╥     ┬  ╓─────┐  ╓─────┐  ╓──╥──┐  ╓─────┐  ╓──────  ╥─────┐";
inline const std::string w3_2 = "║     │  ║     │  ║           ║     ║     │  ║        ║";
inline const std::string w3_3 = "╟─────┤  ║     │  ╙─────┐     ║     ╟─────┤  ║   ┌─┐  ╟──";
inline const std::string w3_4 = "║     │  ║     │        │     ║     ║     │  ║     │  ║";
inline const std::string w3_5 = "╨     ┴  ╙─────┘  ╙─────┘     ╨     ╨     ┴  ╙─────┘  ╨─────┘";
inline const std::string word_1[3] = {w1_1, w1_2, w1_3};
inline const std::string word_2[3] = {w2_1, w2_2, w2_3};
inline const std::string word_3[5] = {w3_1, w3_2, w3_3, w3_4, w3_5};

// The fourteen banner glyphs and their code page 437 bytes.
inline const std::map<std::string, char> banner_glyph_bytes = {
    {"─", '\xC4'}, {"│", '\xB3'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"┘", '\xD9'}, {"┤", '\xB4'}, {"┬", '\xC2'},
    {"║", '\xBA'}, {"╓", '\xD6'}, {"╙", '\xD3'}, {"╟", '\xC7'}, {"╥", '\xD2'}, {"╨", '\xD0'}, {"┴", '\xC1'},
};

// The UTF-8 text split into its characters, one per screen cell.
inline std::vector<std::string> characters(std::string_view utf8) {
  std::vector<std::string> result;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    result.emplace_back(utf8.substr(at, length));
    at += length;
  }
  return result;
}

// The text as code page 437 bytes: ASCII as it is, the banner glyphs by the
// table. Any other character is a mistake in the test.
inline std::string cp437(std::string_view utf8) {
  std::string bytes;
  for (const std::string& character : characters(utf8)) {
    if (character.size() == 1) {
      bytes += character;
    } else {
      bytes += banner_glyph_bytes.at(character);
    }
  }
  return bytes;
}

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

// Each line in code page 437 bytes.
inline std::vector<std::string> in_cp437(std::vector<std::string> lines) {
  for (std::string& line : lines) {
    line = cp437(line);
  }
  return lines;
}

// The screen page's rows 1 to 19 as they look, in UTF-8.
inline std::vector<std::string> screen_page_glyph_rows(const CounterTexts& counts) {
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

// The screen page's rows 1 to 19, as the bytes that stand on them.
inline std::vector<std::string> screen_page_rows(const CounterTexts& counts) {
  return in_cp437(screen_page_glyph_rows(counts));
}

// The twenty lines of the display file, without their line ends.
inline std::vector<std::string> display_file_lines(const CounterTexts& counts) {
  return in_cp437({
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
  });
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

// The display file's bytes.
inline std::string display_file_bytes(const CounterTexts& counts) { return with_line_ends(display_file_lines(counts)); }

// What the screen page's print statements write when standard output is
// not the console.
inline std::string screen_page_bytes(const CounterTexts& counts) { return with_line_ends(screen_page_rows(counts)); }

// What the error page's print statements write when standard output is not
// the console.
inline std::string error_page_bytes() { return with_line_ends(error_page_rows()); }

}  // namespace expected
