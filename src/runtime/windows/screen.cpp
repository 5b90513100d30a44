// The console's cells, written from the model.
#include "runtime/windows/screen.h"

#include <algorithm>
#include <vector>

#include "runtime/cp437.h"

namespace runtime::windows {

namespace {

constexpr SHORT page_columns = runtime::Screen::columns;
constexpr SHORT page_rows = runtime::Screen::rows;

// Foreground and background, without the blink bit.
constexpr WORD colour_bits = 0x7F;

}  // namespace

CHAR_INFO console_cell(const runtime::Cell& cell) {
  CHAR_INFO shown{};
  // Every glyph of code page 437 lies in the basic plane: one UTF-16 unit.
  shown.Char.UnicodeChar = static_cast<WCHAR>(runtime::cp437_code_point(cell.character));
  shown.Attributes = static_cast<WORD>(cell.attribute & colour_bits);
  return shown;
}

VisibleArea visible_area(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const SMALL_RECT& window = info.srWindow;
  const int window_columns = window.Right - window.Left + 1;
  const int window_rows = window.Bottom - window.Top + 1;
  const int buffer_columns = info.dwSize.X - window.Left;
  const int buffer_rows = info.dwSize.Y - window.Top;
  VisibleArea area;
  area.left = window.Left;
  area.top = window.Top;
  area.columns = static_cast<SHORT>(
      std::clamp(std::min({window_columns, buffer_columns, int{page_columns}}), 0, int{page_columns}));
  area.rows = static_cast<SHORT>(std::clamp(std::min({window_rows, buffer_rows, int{page_rows}}), 0, int{page_rows}));
  return area;
}

ConsoleScreen::ConsoleScreen(const WinApi& api) : api_(api) { output_ = api_.get_std_handle(STD_OUTPUT_HANDLE); }

ConsoleScreen::~ConsoleScreen() { abandon(); }

void ConsoleScreen::abandon() {
  if (!taken_) {
    return;
  }
  taken_ = false;
  drawn_ = false;
  if (cursor_known_) {
    api_.set_console_cursor_info(output_, &cursor_found_);
  }
  api_.set_console_text_attribute(output_, attributes_found_);
}

void ConsoleScreen::show(const runtime::Screen& screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (api_.get_console_screen_buffer_info(output_, &info) == 0) {
    // A console that has gone: nothing can be drawn.
    return;
  }
  if (!taken_) {
    taken_ = true;
    attributes_found_ = info.wAttributes;
    cursor_known_ = api_.get_console_cursor_info(output_, &cursor_found_) != 0;
    if (cursor_known_) {
      CONSOLE_CURSOR_INFO hidden = cursor_found_;
      hidden.bVisible = FALSE;
      api_.set_console_cursor_info(output_, &hidden);
    }
  }
  const VisibleArea area = visible_area(info);
  const bool redraw = !drawn_ || area != area_;
  if (redraw || screen.clear_count() != clears_) {
    clears_ = screen.clear_count();
    if (clears_ > 0) {
      blank_beyond_page(info, area, screen.last_clear_attribute());
    }
  }
  area_ = area;
  drawn_ = true;
  if (area.columns > 0 && area.rows > 0) {
    // The band of rows from the first to the last that changed, in one call.
    int first = -1;
    int last = -1;
    for (int row = 1; row <= area.rows; ++row) {
      for (int column = 1; column <= area.columns; ++column) {
        const std::size_t at = static_cast<std::size_t>((row - 1) * page_columns + (column - 1));
        if (redraw || !(shown_[at] == screen.cell(row, column))) {
          first = first < 0 ? row : first;
          last = row;
          break;
        }
      }
    }
    if (first > 0) {
      std::vector<CHAR_INFO> cells(static_cast<std::size_t>((last - first + 1) * area.columns));
      for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= area.columns; ++column) {
          const runtime::Cell& cell = screen.cell(row, column);
          cells[static_cast<std::size_t>((row - first) * area.columns + (column - 1))] = console_cell(cell);
          shown_[static_cast<std::size_t>((row - 1) * page_columns + (column - 1))] = cell;
        }
      }
      SMALL_RECT target{.Left = area.left,
                        .Top = static_cast<SHORT>(area.top + first - 1),
                        .Right = static_cast<SHORT>(area.left + area.columns - 1),
                        .Bottom = static_cast<SHORT>(area.top + last - 1)};
      api_.write_console_output(output_, cells.data(), COORD{area.columns, static_cast<SHORT>(last - first + 1)},
                                COORD{0, 0}, &target);
    }
  }
  if (redraw) {
    cursor_ = COORD{-1, -1};
  }
  place_cursor(screen, area);
}

void ConsoleScreen::blank_beyond_page(const CONSOLE_SCREEN_BUFFER_INFO& info, const VisibleArea& area,
                                      std::uint8_t attribute) {
  const SMALL_RECT& window = info.srWindow;
  const WORD colours = static_cast<WORD>(attribute & colour_bits);
  for (int y = window.Top; y <= window.Bottom && y < info.dwSize.Y; ++y) {
    const bool page_row = y < area.top + area.rows;
    const int from = page_row ? area.left + area.columns : window.Left;
    const int to = std::min<int>(window.Right, info.dwSize.X - 1);
    if (from > to) {
      continue;
    }
    const COORD start{static_cast<SHORT>(from), static_cast<SHORT>(y)};
    const auto length = static_cast<DWORD>(to - from + 1);
    DWORD done = 0;
    api_.fill_console_output_character(output_, L' ', length, start, &done);
    api_.fill_console_output_attribute(output_, colours, length, start, &done);
  }
}

void ConsoleScreen::place_cursor(const runtime::Screen& screen, const VisibleArea& area) {
  if (area.columns <= 0 || area.rows <= 0) {
    return;
  }
  // Column 81 (just after the last column was written) shows on column 80;
  // a cursor beyond a smaller window waits at its edge.
  const int column = std::min({screen.cursor_column(), int{page_columns}, int{area.columns}});
  const int row = std::min(screen.cursor_row(), int{area.rows});
  const COORD place{static_cast<SHORT>(area.left + column - 1), static_cast<SHORT>(area.top + row - 1)};
  if (place.X != cursor_.X || place.Y != cursor_.Y) {
    api_.set_console_cursor_position(output_, place);
    cursor_ = place;
  }
}

void ConsoleScreen::release(const runtime::Screen& screen) {
  if (!taken_) {
    return;
  }
  show(screen);
  cursor_ = COORD{-1, -1};
  place_cursor(screen, area_);
  if (cursor_known_) {
    api_.set_console_cursor_info(output_, &cursor_found_);
  }
  api_.set_console_text_attribute(output_, attributes_found_);
  taken_ = false;
  drawn_ = false;
}

}  // namespace runtime::windows
