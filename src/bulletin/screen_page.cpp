// The screen page: the banner in its three colours, the counters with their
// captions, the credit line and the "@PAUSE@" marker, on rows 1 to 19.
#include <string>

#include "bulletin/pages.h"
#include "bulletin/texts.h"

namespace bulletin {
namespace {

constexpr int black = 0;
constexpr int light_grey = 7;
constexpr int dark_grey = 8;
constexpr int light_blue = 9;
constexpr int light_red = 12;
constexpr int bright_white = 15;

}  // namespace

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
    console.set_colour(light_red, black);
    print.print_text(banner_word_1[row]);
    console.set_colour(bright_white, black);
    print.print_text_eol(banner_word_2[row]);
  }
  console.set_colour(light_blue, black);
  for (std::string_view row : banner_word_3) {
    console.line_check();
    print.print_text_eol(row);
  }
  console.line_check();
  print.print_text_eol(" ");

  console.set_colour(bright_white, black);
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
  counter_line(screen_label_day, counts.middle_class_day, caption_middle);
  plain_line("");
  counter_line(screen_label_day, counts.rich_and_dead_day, caption_rich);
  plain_line("");
  counter_line(screen_label_and, counts.days_left, caption_left);
  plain_line(" ");
  console.set_colour(dark_grey, black);
  plain_line(std::string(credit_indent) + std::string(credit_text));
  plain_line("");
  console.set_colour(light_grey, black);
  plain_line(pause_marker);
}

void hold_screen_page(runtime::Runtime& rt) { rt.console().wait_seconds_or_key(screen_page_hold_seconds); }

}  // namespace bulletin
