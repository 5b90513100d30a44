// The display file: the same page for the BBS, with @-codes where the
// screen page sets colours, "@CLS@" first and "@PAUSE@" last. Its spacer
// lines differ from the screen page's; the BBS shows the file as it stands,
// so they are kept as they are.
#include <array>
#include <string>

#include "bulletin/pages.h"
#include "bulletin/texts.h"

namespace bulletin {
namespace {

constexpr std::string_view clear_code = "@CLS@";

std::string code_for(int foreground) {
  const std::array<char, 4> code = colour_code(foreground);
  return std::string(code.data(), code.size());
}

// A banner row with its colour code between the indent and the glyph part.
std::string coloured_row(int foreground, std::string_view row) {
  return std::string(row.substr(0, banner_indent)) + code_for(foreground) + std::string(glyph_part(row));
}

}  // namespace

void write_display_file(runtime::Runtime& rt, const DayCounts& counts) {
  runtime::Console& console = rt.console();
  runtime::PrintStatements& print = rt.print();
  auto line = [&](std::string_view text) {
    console.line_check();
    print.select_file_channel(display_file_number);
    print.print_text_eol(text);
  };
  auto counter_line = [&](std::string_view label, float value, std::string_view caption) {
    console.line_check();
    print.select_file_channel(display_file_number);
    print.print_text(label);
    print.print_count(value);
    print.print_text_eol(caption);
  };

  line(clear_code);
  line(" ");
  for (std::size_t row = 0; row < banner_word_1.size(); ++row) {
    line(coloured_row(word_1_colour, banner_word_1[row]) + coloured_row(word_2_colour, banner_word_2[row]));
  }
  for (std::string_view row : banner_word_3) {
    line(coloured_row(word_3_colour, row));
  }
  line("");
  counter_line(file_label_day, counts.middle_class_day, caption_middle);
  line(" ");
  counter_line(file_label_day, counts.rich_and_dead_day, caption_rich);
  line(" ");
  counter_line(file_label_and, counts.days_left, caption_left);
  line(" ");
  line(std::string(credit_indent) + code_for(credit_colour) + std::string(credit_text));
  line(" ");
  line(code_for(pause_colour) + std::string(pause_marker));
}

}  // namespace bulletin
