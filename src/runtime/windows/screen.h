// The console screen on Windows: the screen device that writes the 80x25
// model into the console as cells (WriteConsoleOutputW), each with its
// character and attribute, from the top-left corner of the visible window.
//
// Cells are the one way that works on every Windows console and on Wine's,
// which keeps virtual-terminal sequences as literal characters. A cell's
// attribute is the model's own: the sixteen colours are the console's in PC
// order, so nothing is mapped; only the blink bit is dropped, since a
// console cell's bit 7 is a bright background instead (the page uses
// none). The glyphs of code page 437 are written as their Unicode
// characters, whatever the console's code page.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform.h"
#include "runtime/screen.h"
#include "runtime/windows/win_api.h"

namespace runtime::windows {

// The console cell that shows a model cell.
[[nodiscard]] CHAR_INFO console_cell(const runtime::Cell& cell);

// The part of the 80x25 page that the console can show: from the top-left
// corner of its visible window, at most 80 columns and 25 rows, less where
// the window or the screen buffer is smaller.
struct VisibleArea {
  SHORT left = 0;
  SHORT top = 0;
  SHORT columns = 0;
  SHORT rows = 0;

  friend bool operator==(const VisibleArea&, const VisibleArea&) = default;
};
[[nodiscard]] VisibleArea visible_area(const CONSOLE_SCREEN_BUFFER_INFO& info);

class ConsoleScreen final : public runtime::ScreenDevice {
 public:
  explicit ConsoleScreen(const WinApi& api = WinApi{});
  // Gives the screen back if it is still taken.
  ~ConsoleScreen() override;
  ConsoleScreen(const ConsoleScreen&) = delete;
  ConsoleScreen& operator=(const ConsoleScreen&) = delete;

  // The first call notes the cursor's shape and the console's attributes as
  // found and hides the cursor; every call writes the rows that changed
  // (all of them when the window has moved or changed size) and places the
  // cursor where the model has it. A window larger than the page is blanked
  // beyond it whenever the model has been cleared.
  void show(const runtime::Screen& screen) override;
  // The cursor where the model has it, shown again in its shape as found;
  // the attributes as found. The page stays on the screen.
  void release(const runtime::Screen& screen) override;
  // Gives the screen back without the model, when the run can't go on (a
  // crash): the cursor's shape and the attributes as found; the cursor stays
  // where it is. Also done when the device is destroyed while taken.
  void abandon();

 private:
  void place_cursor(const runtime::Screen& screen, const VisibleArea& area);
  // Blanks what the window shows beyond the 80x25 page, as a clear of the
  // whole screen would on a PC.
  void blank_beyond_page(const CONSOLE_SCREEN_BUFFER_INFO& info, const VisibleArea& area, std::uint8_t attribute);

  WinApi api_;
  HANDLE output_ = INVALID_HANDLE_VALUE;
  bool taken_ = false;
  CONSOLE_CURSOR_INFO cursor_found_{};
  bool cursor_known_ = false;
  WORD attributes_found_ = 0x07;
  VisibleArea area_{};
  bool drawn_ = false;
  std::array<runtime::Cell, runtime::Screen::cell_count> shown_{};
  COORD cursor_{-1, -1};
  std::uint64_t clears_ = 0;
};

}  // namespace runtime::windows
