// The screen page: the banner in its three colours, the counters with their
// captions, the credit line and the "@PAUSE@" marker, on rows 1 to 19.
#include <string>

#include "bulletin/pages.h"
#include "bulletin/texts.h"

namespace bulletin {

void prepare_screen(runtime::Runtime& rt) { rt.console().clear_screen(); }

void show_screen_page(runtime::Runtime& rt, const DayCounts& counts) {
  runtime::Console& console = rt.console();
  runtime::PrintStatements& print = rt.print();
  console.clear_screen();

  console.line_check();
  print.print_text_eol("");
  for (std::size_t row = 0; row < banner_word_1.size(); ++row) {
    // One line: word 1's row, then word 2's beside it in its own colour.
    console.line_check();
    console.set_colour(word_1_colour, page_background);
    print.print_text(banner_word_1[row]);
    console.set_colour(word_2_colour, page_background);
    print.print_text_eol(banner_word_2[row]);
  }
  console.set_colour(word_3_colour, page_background);
  for (std::string_view row : banner_word_3) {
    console.line_check();
    print.print_text_eol(row);
  }
  console.line_check();
  print.print_text_eol(" ");

  console.set_colour(counter_colour, page_background);
  auto counter_line = [&](std::string_view label, float value, std::string_view caption) {
    console.line_check();
    print.print_text(label);
    print.print_count(value);
    print.print_text_eol(caption);
  };
  auto plain_line = [&](std::string_view text) {
    console.line_check();
    print.print_text_eol(text);
  };
  // A line with its colour change is one line: the check comes first, so a
  // break there is written in the colour that was current.
  auto coloured_line = [&](int colour, std::string_view text) {
    console.line_check();
    console.set_colour(colour, page_background);
    print.print_text_eol(text);
  };
  counter_line(screen_label_day, counts.middle_class_day, caption_middle);
  plain_line("");
  counter_line(screen_label_day, counts.rich_and_dead_day, caption_rich);
  plain_line("");
  counter_line(screen_label_and, counts.days_left, caption_left);
  plain_line(" ");
  coloured_line(credit_colour, std::string(credit_indent) + std::string(credit_text));
  plain_line("");
  coloured_line(pause_colour, pause_marker);
}

void hold_screen_page(runtime::Runtime& rt) { rt.console().wait_seconds_or_key(screen_page_hold_seconds); }

}  // namespace bulletin
