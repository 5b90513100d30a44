// The display file: the same page for the BBS, with @-codes where the
// screen page sets colours, "@CLS@" first and "@PAUSE@" last. Its spacer
// lines differ from the screen page's; the BBS shows the file as it stands,
// so they are kept as they are.
#include <string>

#include "bulletin/pages.h"
#include "bulletin/texts.h"

namespace bulletin {
namespace {

constexpr std::string_view code_light_red = "@0C@";
constexpr std::string_view code_bright_white = "@0F@";
constexpr std::string_view code_light_blue = "@09@";
constexpr std::string_view code_dark_grey = "@08@";
constexpr std::string_view code_light_grey = "@07@";
constexpr std::string_view clear_code = "@CLS@";

// A banner row with its colour code between the indent and the glyph part.
std::string coloured_row(std::string_view code, std::string_view row) {
  return std::string(row.substr(0, banner_indent)) + std::string(code) + std::string(glyph_part(row));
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
    line(coloured_row(code_light_red, banner_word_1[row]) + coloured_row(code_bright_white, banner_word_2[row]));
  }
  for (std::string_view row : banner_word_3) {
    line(coloured_row(code_light_blue, row));
  }
  line("");
  counter_line(file_label_day, counts.middle_class_day, caption_middle);
  line(" ");
  counter_line(file_label_day, counts.rich_and_dead_day, caption_rich);
  line(" ");
  counter_line(file_label_and, counts.days_left, caption_left);
  line(" ");
  line(std::string(credit_indent) + std::string(code_dark_grey) + std::string(credit_text));
  line(" ");
  line(std::string(code_light_grey) + std::string(pause_marker));
}

}  // namespace bulletin
