// Turns the screen model into ANSI/VT output for a terminal, sending only
// what changed since the last update.
//
// The renderer keeps its own copy of what the terminal shows. An update
// compares the model with it and appends the bytes that make the terminal
// match: a clear of the model becomes one erase of the whole screen in the
// clear's colours, a scroll of the text window becomes a scroll of the
// terminal's scroll region (rows 1 to 24), and every other change is sent
// as the changed cells' glyphs (code page 437 as UTF-8) in their colours.
// The renderer never asks the terminal anything: an answer would land in
// the keyboard's type-ahead.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runtime/screen.h"

namespace runtime {

class AnsiRenderer {
 public:
  // Appends the bytes that bring the terminal to the model. The first update
  // takes the terminal over: the cursor is hidden and the scroll region set
  // to rows 1 to 24.
  void update(const Screen& screen, std::string& out);

  // Appends the bytes that give the terminal back: the scroll region reset,
  // the cursor where the model has it, colours reset, the cursor shown. The
  // page stays on the screen. Nothing when the terminal was never taken.
  void release(const Screen& screen, std::string& out) const;

  [[nodiscard]] bool taken() const { return taken_; }

 private:
  // Scrolls the terminal's rows 1 to 24 up by `count` (1 to 24) and follows
  // it in the copy; the rows that come in are unknown.
  void scroll_window(int count, std::string& out);
  // Brings the terminal's cursor to the cell, in as few bytes as it can.
  void move_to(const Screen& screen, int row, int column, std::string& out);
  // Switches the terminal to the attribute's colours unless it shows them.
  void set_colours(std::uint8_t attribute, std::string& out);

  // The terminal's cells; a cell marked unknown is always sent.
  std::array<Cell, Screen::cell_count> shown_{};
  std::array<bool, Screen::cell_count> known_{};
  bool taken_ = false;
  std::uint64_t clears_seen_ = 0;
  std::uint64_t scrolls_seen_ = 0;
  int terminal_row_ = 0;  // 0: the terminal's cursor position is unknown
  int terminal_column_ = 0;
  int terminal_attribute_ = -1;  // -1: the terminal's colours are unknown
};

}  // namespace runtime
