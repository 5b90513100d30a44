// The screen model's writing, wrap and scroll.
#include "runtime/screen.h"

#include <algorithm>

namespace runtime {

void Screen::clear(std::uint8_t attribute) {
  cells_.fill(Cell{0x20, attribute});
  cursor_row_ = 1;
  cursor_column_ = 1;
  ++clear_count_;
  last_clear_attribute_ = attribute;
}

void Screen::place(int row, int column) {
  cursor_row_ = row;
  cursor_column_ = column;
}

void Screen::put(std::uint8_t character, std::uint8_t attribute) {
  if (cursor_column_ > columns) {
    line_end(attribute);
  }
  cells_[index(cursor_row_, cursor_column_)] = Cell{character, attribute};
  ++cursor_column_;
}

void Screen::line_end(std::uint8_t attribute) {
  cursor_column_ = 1;
  if (cursor_row_ < window_bottom) {
    ++cursor_row_;
    return;
  }
  // Rows 1 to 24 move up by one; row 25 stays as it is.
  auto window_end = cells_.begin() + static_cast<std::ptrdiff_t>(index(window_bottom + 1, 1));
  std::copy(cells_.begin() + columns, window_end, cells_.begin());
  std::fill(window_end - columns, window_end, Cell{0x20, attribute});
  cursor_row_ = window_bottom;
  ++scroll_count_;
}

}  // namespace runtime
