// The 80x25 PC text screen as pure data: cells of character byte and
// attribute byte, the cursor, the wrap at the right edge and the scroll of
// the text window (rows 1 to 24). Row 25 lies outside the window and never
// scrolls. Rows and columns are counted from 1, as on the PC.
//
// The renderer compares this model with what the terminal shows; the tests
// read it directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace runtime {

struct Cell {
  std::uint8_t character = 0x20;
  std::uint8_t attribute = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

class Screen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int window_bottom = 24;
  static constexpr std::size_t cell_count = std::size_t{rows} * columns;

  [[nodiscard]] const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
  [[nodiscard]] int cursor_row() const { return cursor_row_; }
  // 1 to 81: 81 only right after a character was written into column 80.
  [[nodiscard]] int cursor_column() const { return cursor_column_; }
  // How many times the text window has scrolled; the renderer follows it.
  [[nodiscard]] std::uint64_t scroll_count() const { return scroll_count_; }
  // How many times the screen has been cleared, and in which attribute last;
  // the renderer clears the terminal in one go instead of cell by cell.
  [[nodiscard]] std::uint64_t clear_count() const { return clear_count_; }
  [[nodiscard]] std::uint8_t last_clear_attribute() const { return last_clear_attribute_; }

  // Blanks all 2000 cells with the attribute and homes the cursor.
  void clear(std::uint8_t attribute);
  // Moves the cursor; the caller has checked the limits.
  void place(int row, int column);
  // Writes one character at the cursor and moves the cursor right, making a
  // line end first when the cursor stands in column 81.
  void put(std::uint8_t character, std::uint8_t attribute);
  // Column 1 of the next row; on row 24 or 25 rows 1 to 24 scroll up by one,
  // the new row 24 blank in the attribute, and the cursor goes to row 24.
  void line_end(std::uint8_t attribute);
  // Column 1 of the same row (a carriage return on standard output).
  void carriage_return() { cursor_column_ = 1; }

 private:
  static constexpr std::size_t index(int row, int column) {
    const int offset = (row - 1) * columns + (column - 1);
    return static_cast<std::size_t>(offset);
  }

  std::array<Cell, cell_count> cells_{};
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  std::uint64_t scroll_count_ = 0;
  std::uint64_t clear_count_ = 0;
  std::uint8_t last_clear_attribute_ = 0x07;
};

}  // namespace runtime
