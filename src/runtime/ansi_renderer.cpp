// Turns the screen model into ANSI/VT bytes for the terminal, sending only
// what changed since the last update.
//
// Every escape sequence this file sends, with its meaning:
//
// ESC [ ? 25 l          Hide the cursor, from the first update to the release.
// ESC [ ? 25 h          Show the cursor again, at the release.
// ESC [ ? 7 l           Automatic margins off: a glyph in the last column never
//                       wraps, so nothing lands past the edge of a terminal
//                       smaller than the page.
// ESC [ ? 7 h           Automatic margins on again, at the release.
// ESC [ 1 ; 24 r        Scroll region rows 1 to 24, the text window, so that row
//                       25 never scrolls (on a terminal of fewer rows: rows 1
//                       to its last). It also homes the cursor to 1,1.
// ESC [ r               Scroll region back to the whole screen (homes the cursor).
// ESC [ 2 J             Erase the whole screen in the current background colour.
// ESC [ H               Cursor to row 1, column 1.
// ESC [ row H           Cursor to the row, column 1.
// ESC [ row ; column H  Cursor to the row and column.
// ESC [ C               Cursor one column to the right.
// ESC [ count C         Cursor that many columns to the right; it stops at the
//                       right edge and never scrolls.
// ESC [ 0 ; 5 ; fg ; bg m
// ESC [ 0 ; fg ; bg m   Reset every attribute, then blink (attribute bit 7 set),
//                       the foreground and the background. Sent when the
//                       terminal's colours are not known or blink goes off.
// ESC [ part ; ... m    Only what changes, in this order: 5 (blink on), the
//                       foreground, the background.
// ESC [ 0 m             Reset the colours to the terminal's own, at the release.
// LF                    On the scroll region's last row: scroll the region up by
//                       one row; the cursor stays on that row.
//
// Foregrounds in PC order 0 to 7 are SGR 30, 34, 32, 36, 31, 35, 33, 37, and
// 8 to 15 the bright 90, 94, 92, 96, 91, 95, 93, 97; backgrounds 0 to 7 are
// 40, 44, 42, 46, 41, 45, 43, 47. The PC counts blue as 1 and red as 4, the
// terminal the other way round.
//
// For a code page 437 terminal (a BBS caller's) the bright foregrounds 8 to
// 15 are bold (SGR 1) with 30 to 37 instead, since such terminals know no
// 90 to 97: ESC [ 0 ; 1 ; 5 ; fg ; bg m in full, a 1 among the parts when
// bold comes on, and a reset when bold or blink goes off. Without colours
// (NO_COLOR) only blink is sent: ESC [ 5 m, or a reset ESC [ 0 m.
//
// The renderer never relies on the terminal's automatic wrap: after a glyph
// in the last column the terminal's cursor position counts as unknown and
// the next glyph is always placed with a cursor move first. That also keeps
// a glyph in the bottom right corner from ever being followed by a wrap.
#include "runtime/ansi_renderer.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

#include "runtime/cp437.h"

namespace runtime {
namespace {

constexpr std::string_view hide_cursor = "\x1b[?25l";
constexpr std::string_view show_cursor = "\x1b[?25h";
constexpr std::string_view autowrap_off = "\x1b[?7l";
constexpr std::string_view autowrap_on = "\x1b[?7h";
constexpr std::string_view reset_scroll_region = "\x1b[r";
constexpr std::string_view erase_screen = "\x1b[2J";
constexpr std::string_view reset_colours = "\x1b[0m";

constexpr int foreground_sgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int background_sgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};
constexpr int blink_sgr = 5;
constexpr int bold_sgr = 1;
constexpr std::uint8_t blink_bit = 0x80;
constexpr std::uint8_t bright_bit = 0x08;

constexpr int cell_count = Screen::rows * Screen::columns;
constexpr int index_of(int row, int column) { return (row - 1) * Screen::columns + (column - 1); }

int background_of(int attribute) { return background_sgr[(attribute >> 4) & 0x07]; }
bool blinks(int attribute) { return (attribute & blink_bit) != 0; }

void append_number(std::string& out, int value) {
  char digits[12];
  auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), value);
  (void)error;  // an int always fits
  out.append(digits, end);
}

int decimal_length(int value) {
  int length = 1;
  while (value >= 10) {
    value /= 10;
    ++length;
  }
  return length;
}

// The cursor position, in its shortest form.
void append_cursor_position(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    append_number(out, row);
    if (column != 1) {
      out += ';';
      append_number(out, column);
    }
  }
  out += 'H';
}

int cursor_position_length(int row, int column) {
  if (row == 1 && column == 1) {
    return 3;
  }
  int length = 3 + decimal_length(row);
  if (column != 1) {
    length += 1 + decimal_length(column);
  }
  return length;
}

void append_cursor_forward(std::string& out, int count) {
  out += "\x1b[";
  if (count != 1) {
    append_number(out, count);
  }
  out += 'C';
}

int cursor_forward_length(int count) { return count == 1 ? 3 : 3 + decimal_length(count); }

int utf8_length(std::uint8_t character) {
  const char32_t code_point = cp437_code_point(character);
  if (code_point < 0x80) {
    return 1;
  }
  return code_point < 0x800 ? 2 : 3;
}

// How the colours are sent: the SGR parts of an attribute.
struct ColourForm {
  bool colour = true;
  bool bold_for_bright = false;

  [[nodiscard]] int foreground(int attribute) const {
    const int index = attribute & 0x0F;
    return bold_for_bright ? foreground_sgr[index & 0x07] : foreground_sgr[index];
  }
  [[nodiscard]] bool bold(int attribute) const { return bold_for_bright && (attribute & bright_bit) != 0; }
  // What of the attribute the terminal is made to show; attributes that
  // give the same value look the same.
  [[nodiscard]] int shown(int attribute) const { return colour ? attribute : attribute & blink_bit; }
};

// The colours of `attribute`, given that the terminal shows `previous` (-1:
// not known). Blink and bold can only be switched off by a reset, which is
// also the only safe start when the terminal's attributes are not known.
void append_colours(std::string& out, const ColourForm& form, int attribute, int previous) {
  out += "\x1b[";
  if (previous < 0 || (blinks(previous) && !blinks(attribute)) || (form.bold(previous) && !form.bold(attribute))) {
    out += '0';
    if (form.bold(attribute)) {
      out += ';';
      append_number(out, bold_sgr);
    }
    if (blinks(attribute)) {
      out += ';';
      append_number(out, blink_sgr);
    }
    if (form.colour) {
      out += ';';
      append_number(out, form.foreground(attribute));
      out += ';';
      append_number(out, background_of(attribute));
    }
    out += 'm';
    return;
  }
  bool first = true;
  auto part = [&](int value) {
    if (!first) {
      out += ';';
    }
    append_number(out, value);
    first = false;
  };
  if (form.bold(attribute) && !form.bold(previous)) {
    part(bold_sgr);
  }
  if (blinks(attribute) && !blinks(previous)) {
    part(blink_sgr);
  }
  if (form.colour && form.foreground(attribute) != form.foreground(previous)) {
    part(form.foreground(attribute));
  }
  if (form.colour && background_of(attribute) != background_of(previous)) {
    part(background_of(attribute));
  }
  out += 'm';
}

}  // namespace

void AnsiRenderer::update(const Screen& screen, std::string& out) {
  if (!taken_) {
    out += hide_cursor;
    out += autowrap_off;
    taken_ = true;
    if (window_bottom() >= 2) {
      out += "\x1b[1;";
      append_number(out, window_bottom());
      out += 'r';
      terminal_row_ = 1;
      terminal_column_ = 1;
    }
    // Nothing of the terminal is known yet, so there is nothing to scroll.
    scrolls_seen_ = screen.scroll_count();
  }

  if (erase_due_ || screen.clear_count() != clears_seen_) {
    // The cells changed since the clear are sent by the diff below, so the
    // scrolls since then need no scroll of their own. A terminal drawn
    // again from scratch is erased in the last clear's colours, as the
    // clear left it.
    const std::uint8_t attribute = screen.last_clear_attribute();
    set_colours(attribute, out);
    out += erase_screen;
    shown_.fill(Cell{0x20, attribute});
    known_.fill(true);
    erase_due_ = false;
    clears_seen_ = screen.clear_count();
    scrolls_seen_ = screen.scroll_count();
  } else if (screen.scroll_count() != scrolls_seen_) {
    const std::uint64_t pending = screen.scroll_count() - scrolls_seen_;
    scroll_window(static_cast<int>(std::min<std::uint64_t>(pending, static_cast<std::uint64_t>(window_bottom()))), out);
    scrolls_seen_ = screen.scroll_count();
  }

  const ColourForm form{.colour = options_.colour, .bold_for_bright = options_.charset == Charset::Cp437};
  const int last_row = std::min(Screen::rows, rows_);
  const int last_column = std::min(Screen::columns, columns_);
  for (int row = 1; row <= last_row; ++row) {
    for (int column = 1; column <= last_column; ++column) {
      const int index = index_of(row, column);
      const Cell& cell = screen.cell(row, column);
      if (known_[index] && form.shown(shown_[index].attribute) == form.shown(cell.attribute) &&
          shown_[index].character == cell.character) {
        continue;
      }
      move_to(screen, row, column, out);
      set_colours(cell.attribute, out);
      append_glyph(cell.character, out);
      shown_[index] = cell;
      known_[index] = true;
      if (column < last_column) {
        terminal_column_ = column + 1;
      } else {
        terminal_row_ = 0;  // at the edge: never relied upon
      }
    }
  }
}

void AnsiRenderer::release(const Screen& screen, std::string& out) const {
  if (!taken_) {
    return;
  }
  out += reset_scroll_region;
  out += autowrap_on;
  append_cursor_position(out, std::min(screen.cursor_row(), rows_),
                         std::min({screen.cursor_column(), Screen::columns, columns_}));
  out += reset_colours;
  out += show_cursor;
}

void AnsiRenderer::resize(int rows, int columns) {
  if (rows <= 0 || columns <= 0) {
    rows = Screen::rows;
    columns = Screen::columns;
  }
  rows_ = rows;
  columns_ = columns;
  if (taken_) {
    redraw();
  }
}

void AnsiRenderer::redraw() {
  taken_ = false;
  erase_due_ = true;
  known_.fill(false);
  terminal_row_ = 0;
  terminal_column_ = 0;
  terminal_attribute_ = -1;
}

int AnsiRenderer::window_bottom() const { return std::min(Screen::window_bottom, rows_); }

void AnsiRenderer::scroll_window(int count, std::string& out) {
  // Column 1 first, so that the line feeds leave the cursor on the last row
  // of the region, column 1, whether or not the terminal's output
  // processing adds a carriage return to each of them.
  const int bottom = window_bottom();
  if (bottom < 2) {
    // A terminal of one row has no scroll region to scroll: its row is
    // drawn again.
    std::fill(known_.begin(), known_.begin() + Screen::columns, false);
    return;
  }
  if (terminal_row_ != bottom || terminal_column_ != 1) {
    append_cursor_position(out, bottom, 1);
    terminal_row_ = bottom;
    terminal_column_ = 1;
  }
  out.append(static_cast<std::size_t>(count), '\n');

  // The rows that scrolled in are blank in whatever colours the terminal
  // uses for them; they count as unknown and are drawn again.
  const int kept = (bottom - count) * Screen::columns;
  const int window_end = bottom * Screen::columns;
  const int shift = count * Screen::columns;
  std::copy(shown_.begin() + shift, shown_.begin() + window_end, shown_.begin());
  std::copy(known_.begin() + shift, known_.begin() + window_end, known_.begin());
  std::fill(known_.begin() + kept, known_.begin() + window_end, false);
}

void AnsiRenderer::append_glyph(std::uint8_t character, std::string& out) const {
  if (options_.charset == Charset::Utf8) {
    append_cp437_utf8(character, out);
    return;
  }
  // A control byte would be acted on by the terminal, not shown.
  out.push_back(character < 0x20 || character == 0x7F ? ' ' : static_cast<char>(character));
}

int AnsiRenderer::glyph_length(std::uint8_t character) const {
  return options_.charset == Charset::Utf8 ? utf8_length(character) : 1;
}

void AnsiRenderer::move_to(const Screen& screen, int row, int column, std::string& out) {
  if (terminal_row_ == row && terminal_column_ == column) {
    return;
  }
  const int jump = cursor_position_length(row, column);
  if (terminal_row_ == row && terminal_column_ < column) {
    const int gap = column - terminal_column_;
    const int forward = cursor_forward_length(gap);
    // The cells in between already show what the model holds; sending them
    // again is cheaper than a cursor move when they are few and need no
    // colour change.
    int resend = 0;
    for (int c = terminal_column_; c < column && resend < std::min(jump, forward); ++c) {
      const int index = index_of(row, c);
      const Cell& cell = screen.cell(row, c);
      if (!known_[index] || !(shown_[index] == cell) || cell.attribute != terminal_attribute_) {
        resend = cell_count;  // not possible
        break;
      }
      resend += glyph_length(cell.character);
    }
    if (resend < std::min(jump, forward)) {
      for (int c = terminal_column_; c < column; ++c) {
        append_glyph(screen.cell(row, c).character, out);
      }
      terminal_column_ = column;
      return;
    }
    if (forward < jump) {
      append_cursor_forward(out, gap);
      terminal_column_ = column;
      return;
    }
  }
  append_cursor_position(out, row, column);
  terminal_row_ = row;
  terminal_column_ = column;
}

void AnsiRenderer::set_colours(std::uint8_t attribute, std::string& out) {
  const ColourForm form{.colour = options_.colour, .bold_for_bright = options_.charset == Charset::Cp437};
  if (terminal_attribute_ >= 0 && form.shown(terminal_attribute_) == form.shown(attribute)) {
    return;
  }
  append_colours(out, form, attribute, terminal_attribute_);
  terminal_attribute_ = attribute;
}

}  // namespace runtime
