// The display file: the same page for the BBS, with a colour code where the
// screen page sets colours, a clear first and a pause last. Its spacer lines
// differ from the screen page's; the BBS shows the file as it stands, so
// they are kept as they are.
//
// The codes come from the dialect's row of one table; the writer is the
// same for every dialect, so the twenty lines, their text, their order and
// their line ends are the same in all of them. A dialect without a code for
// something (no pause in ANSI, nothing at all in plain text) leaves it out.
#include <array>
#include <string>

#include "bulletin/pages.h"
#include "bulletin/texts.h"

namespace bulletin {
namespace {

// The codes of one dialect. Every colour on the page stands on the page's
// black background, so a colour code is made from the foreground alone.
struct DialectCodes {
  Dialect dialect;
  std::string_view clear;
  std::string (*colour)(int foreground);
  std::string_view pause;
};

// "@0C@": "@", the background and the foreground as hexadecimal digits, "@".
std::string at_colour(int foreground) {
  const std::array<char, 4> code = colour_code(foreground);
  return {code.data(), code.size()};
}

// "ESC[0;1;31;40m": attributes reset, bold for a bright foreground, the
// ANSI colour (which counts red as 1 and blue as 4, the other way round from
// the PC), black background.
std::string ansi_colour(int foreground) {
  constexpr std::string_view ansi_digit_of_pc = "04261537";
  std::string code = "\x1B[0;";
  if (foreground >= 8) {
    code += "1;";
  }
  code += '3';
  code += ansi_digit_of_pc[static_cast<std::size_t>(foreground % 8)];
  code += ";40m";
  return code;
}

// "|12|16": the foreground as two decimal digits, then 16, the black
// background.
std::string pipe_colour(int foreground) {
  std::string code = "|";
  code += static_cast<char>('0' + foreground / 10);
  code += static_cast<char>('0' + foreground % 10);
  code += "|16";
  return code;
}

// Ctrl-A N (normal), Ctrl-A H (high intensity) for a bright foreground,
// Ctrl-A and the colour's letter, Ctrl-A 0 (black background).
std::string ctrl_a_colour(int foreground) {
  constexpr std::string_view letter_of_pc = "KBGCRMYW";
  std::string code = "\x01N";
  if (foreground >= 8) {
    code += "\x01H";
  }
  code += '\x01';
  code += letter_of_pc[static_cast<std::size_t>(foreground % 8)];
  code += '\x01';
  code += '0';
  return code;
}

std::string no_colour(int /*foreground*/) { return {}; }

// One row per dialect, in the order of Dialect.
constexpr std::array<DialectCodes, 5> dialect_codes = {{
    {.dialect = Dialect::At, .clear = "@CLS@", .colour = at_colour, .pause = pause_marker},
    {.dialect = Dialect::Ansi, .clear = "\x1B[0m\x1B[2J\x1B[1;1H", .colour = ansi_colour, .pause = ""},
    {.dialect = Dialect::Pipe, .clear = "|CL", .colour = pipe_colour, .pause = "|PA"},
    {.dialect = Dialect::CtrlA, .clear = "\x01L", .colour = ctrl_a_colour, .pause = "\x01P"},
    {.dialect = Dialect::Plain, .clear = "", .colour = no_colour, .pause = ""},
}};

consteval bool rows_in_order() {
  for (std::size_t i = 0; i < dialect_codes.size(); ++i) {
    if (static_cast<std::size_t>(dialect_codes[i].dialect) != i) {
      return false;
    }
  }
  return true;
}
static_assert(rows_in_order(), "dialect_codes is indexed by Dialect");

}  // namespace

void write_display_file(runtime::Runtime& rt, const DayCounts& counts, Dialect dialect) {
  const DialectCodes& codes = dialect_codes.at(static_cast<std::size_t>(dialect));
  runtime::Console& console = rt.console();
  runtime::PrintStatements& print = rt.print();
  auto line = [&](std::string_view text) {
    console.line_check();
    print.select_file_channel(display_file_number);
    print.print_text_eol(text);
  };
  auto counter_line = [&](std::string_view word, float value, std::string_view caption) {
    console.line_check();
    print.select_file_channel(display_file_number);
    print.print_text(std::string(file_label_indent) + codes.colour(counter_colour) + std::string(word));
    print.print_count(value);
    print.print_text_eol(caption);
  };
  // A banner row with its colour code between the indent and the glyph part.
  auto coloured_row = [&](int foreground, std::string_view row) {
    return std::string(row.substr(0, banner_indent)) + codes.colour(foreground) + std::string(glyph_part(row));
  };

  line(codes.clear);
  line(" ");
  for (std::size_t row = 0; row < banner_word_1.size(); ++row) {
    line(coloured_row(word_1_colour, banner_word_1[row]) + coloured_row(word_2_colour, banner_word_2[row]));
  }
  for (std::string_view row : banner_word_3) {
    line(coloured_row(word_3_colour, row));
  }
  line("");
  counter_line(label_word_day, counts.middle_class_day, caption_middle);
  line(" ");
  counter_line(label_word_day, counts.rich_and_dead_day, caption_rich);
  line(" ");
  counter_line(label_word_and, counts.days_left, caption_left);
  line(" ");
  line(std::string(credit_indent) + codes.colour(credit_colour) + std::string(credit_text));
  line(" ");
  line(codes.colour(pause_colour) + std::string(codes.pause));
}

}  // namespace bulletin
